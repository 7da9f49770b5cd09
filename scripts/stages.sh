# Sourced by scripts/test.sh: runs the test command's stages and times them.
#   stage NAME COMMAND...         runs COMMAND (a function or a program) with `set -e` in a
#                                 subshell, prints its time as it ends and stops the run when it fails
#   stage_skipped NAME REASON     records a stage left out
# When the run ends, however it ends, a table gives each stage's time and result, the total and
# the disk the tree's builds and environments take.
STAGE_NAMES=()
STAGE_TIMES=()
STAGE_RESULTS=()
STAGES_STARTED=$SECONDS

stage_clock() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

stage() {
  local name="$1" started=$SECONDS rc
  shift
  echo "== stage: $name"
  set +e
  ( set -e; "$@" )
  rc=$?
  set -e
  local took=$((SECONDS - started))
  STAGE_NAMES+=("$name")
  STAGE_TIMES+=("$(stage_clock "$took")")
  if [ "$rc" -eq 0 ]; then
    STAGE_RESULTS+=(passed)
    echo "== stage: $name passed in $(stage_clock "$took")"
  else
    STAGE_RESULTS+=("failed (exit $rc)")
    echo "== stage: $name FAILED (exit $rc) after $(stage_clock "$took")" >&2
    exit "$rc"
  fi
}

stage_skipped() {
  STAGE_NAMES+=("$1")
  STAGE_TIMES+=("-")
  STAGE_RESULTS+=("left out: $2")
  echo "== stage: $1 left out ($2)"
}

stages_summary() {
  local rc=$? i
  [ ${#STAGE_NAMES[@]} -gt 0 ] || return "$rc"
  echo
  echo "== test command summary ($(nproc) cores)"
  printf '  %-32s %8s  %s\n' stage time result
  for i in "${!STAGE_NAMES[@]}"; do
    printf '  %-32s %8s  %s\n' "${STAGE_NAMES[$i]}" "${STAGE_TIMES[$i]}" "${STAGE_RESULTS[$i]}"
  done
  printf '  %-32s %8s  %s\n' total "$(stage_clock $((SECONDS - STAGES_STARTED)))" \
    "$([ "$rc" -eq 0 ] && echo passed || echo "failed (exit $rc)")"
  local folders=() f
  for f in .venv .venv-3.13 build build-asan build-fuzz build-win dist; do [ -e "$f" ] && folders+=("$f"); done
  [ ${#folders[@]} -eq 0 ] || echo "  disk: $(du -sch "${folders[@]}" | tail -1 | cut -f1) in ${folders[*]}"
  return "$rc"
}
trap stages_summary EXIT
