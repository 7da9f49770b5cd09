#!/usr/bin/env bash
# Builds and runs the fuzz targets one after another, each for KELVANE_FUZZ_SECONDS (default 60)
# on every core (nproc, so a 2-core machine keeps the same wall time):
#   insertion_fuzz, config_fuzz  libFuzzer over the plain C++ (fuzz/CMakeLists.txt, clang), in
#                                libFuzzer's jobs mode: nproc processes side by side, sharing
#                                the target's folder of new inputs;
#   modules_fuzz                 atheris over both modules' public functions, the modules built
#                                with clang, ASan and coverage (build-fuzz/modules): nproc
#                                independent workers, each with its own output folder, whose new
#                                inputs are gathered into one folder afterwards.
# Each starts from its committed corpus fuzz/corpus/<target>/, which a run never modifies: new
# inputs go to build-fuzz/corpus/<target>/. A crash, a timeout or running out of memory fails the
# run and leaves its input in build-fuzz/artifacts/. The summary gives the executions per target
# and in total.
# KELVANE_FUZZ_TARGETS="insertion_fuzz ..." runs only those; KELVANE_FUZZ_WORKERS overrides nproc;
# KELVANE_FUZZ_BUILD names the build folder (default build-fuzz).
#
# fuzz/run.sh --merge   (not run by CI) builds, then folds the inputs of the last run that add
# coverage (build-fuzz/corpus/<target>/) into the committed corpora fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
PY="${KELVANE_VENV:-.venv}/bin/python"
OUT="${KELVANE_FUZZ_BUILD:-build-fuzz}"
SECS="${KELVANE_FUZZ_SECONDS:-60}"
TARGETS="${KELVANE_FUZZ_TARGETS:-insertion_fuzz config_fuzz modules_fuzz}"
JOBS="$(nproc)"
WORKERS="${KELVANE_FUZZ_WORKERS:-$JOBS}"
CXX_FUZZ="${KELVANE_FUZZ_CXX:-clang++}"
# Run alone, it installs clang and libFuzzer (the test command has done so: KELVANE_SET_UP=1).
[ "${KELVANE_SET_UP:-0}" = 1 ] || bash scripts/setup.sh fuzzing
MODE=run
case "${1:-}" in
  "") ;;
  --merge) MODE=merge ;;
  *) echo "usage: fuzz/run.sh [--merge]" >&2; exit 2 ;;
esac

echo "== fuzz build ($OUT)"
cmake -S fuzz -B "$OUT/native" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" >/dev/null
cmake --build "$OUT/native" -j "$JOBS"
# The modules for atheris: coverage for the fuzzer and ASan; the runtime comes from atheris's
# preloaded asan_with_fuzzer.so, so the modules are not linked against one.
cmake -S . -B "$OUT/modules" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
  -DPython_EXECUTABLE="$PWD/$PY" -Dpybind11_DIR="$("$PY" -m pybind11 --cmakedir)" >/dev/null
cmake --build "$OUT/modules" -j "$JOBS"

SITE="$("$PY" -c 'import atheris, os; print(os.path.dirname(os.path.dirname(atheris.__file__)))')"
# The atheris target under the preloaded ASan runtime. -merge re-runs the script itself as a child
# process (through its #! line), hence the virtual environment first on PATH.
MODULES_FUZZ=(env PATH="$(cd "$(dirname "$PY")" && pwd):$PATH" LD_PRELOAD="$SITE/asan_with_fuzzer.so"
  ASAN_OPTIONS="detect_leaks=0:halt_on_error=1" KELVANE_BUILD_DIR="$OUT/modules" "$PY" fuzz/modules_fuzz.py)
modules_fuzz() { "${MODULES_FUZZ[@]}" "$@"; }
# The atheris processes' scratch files (fuzz/modules_fuzz.py), removed however the run ends.
trap 'rm -rf "$OUT/modules/scratch"' EXIT
abs() { (cd "$1" && pwd); }
native_fuzz() {
  local t="$1"; shift
  local dict=(); [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  "$OUT/native/$t" "${dict[@]}" "$@"
}

if [ "$MODE" = merge ]; then
  for t in $TARGETS; do
    new="$OUT/corpus/$t"
    if [ -z "$(ls -A "$new" 2>/dev/null)" ]; then echo "== $t: nothing new in $new"; continue; fi
    before="$(ls "fuzz/corpus/$t" | wc -l)"
    echo "== $t: merging $new into fuzz/corpus/$t"
    log="$OUT/$t.merge.log"
    if [ "$t" = modules_fuzz ]; then
      modules_fuzz -merge=1 "fuzz/corpus/$t" "$new" -timeout=20 -rss_limit_mb=4096 >"$log" 2>&1
    else
      native_fuzz "$t" -merge=1 "fuzz/corpus/$t" "$new" -timeout=10 -max_len=4096 >"$log" 2>&1
    fi || { tail -40 "$log"; exit 1; }
    echo "$t: $(( $(ls "fuzz/corpus/$t" | wc -l) - before )) inputs added"
  done
  exit 0
fi

# The executions the logs report: the sum over their processes of the final stats, or of the
# last "#N ..." line for a process stopped before it printed them.
executions() {
  local f n sum=0
  for f in "$@"; do
    n="$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$f" | grep -oE '[0-9]+$' | tail -1 || true)"
    [ -n "$n" ] || n="$(grep -oE '^#[0-9]+' "$f" | tail -1 | tr -d '#' || true)"
    sum=$((sum + ${n:-0}))
  done
  echo "$sum"
}
# Crash, timeout and memory reports in the logs.
findings() {
  cat "$@" | grep -cE '^==[0-9]+== ?ERROR|^SUMMARY: |deadly signal|Uncaught Python exception' || true
}

mkdir -p "$OUT/artifacts"
summary=()
total=0
failed=0
for t in $TARGETS; do
  seed="fuzz/corpus/$t"
  work="$OUT/corpus/$t"
  mkdir -p "$seed" "$work"
  log="$OUT/$t.log"
  logs=()              # the logs searched for findings
  counted=()           # the logs whose stats give the executions
  start=$SECONDS
  echo "== $t for ${SECS}s on $WORKERS processes"
  set +e
  if [ "$t" = modules_fuzz ]; then
    # Each worker replays the whole corpus (committed and earlier runs') before it fuzzes, so
    # that whatever it writes to its own folder adds coverage to all of it. Some inputs are long
    # sessions: the replay takes a good part of the time. -max_total_time counts from the
    # worker's start, but libFuzzer looks at it only once the replay is done: on a machine too
    # slow for that, `timeout` stops the worker (exit 124, or 137 if it must kill it; not a
    # finding) a little past the target's time.
    rm -rf "$work.workers"
    pids=()
    logs=()
    for i in $(seq 1 "$WORKERS"); do
      mkdir -p "$work.workers/$i"
      timeout -s INT -k 10 $((SECS + 15)) "${MODULES_FUZZ[@]}" "$work.workers/$i" "$work" "$seed" \
        -max_total_time="$SECS" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$OUT/artifacts/$t-" \
        -print_final_stats=1 >"$OUT/$t.$i.log" 2>&1 &
      pids+=($!)
      logs+=("$OUT/$t.$i.log")
    done
    counted=("${logs[@]}")
    rc=0
    for p in "${pids[@]}"; do
      wait "$p" && continue
      code=$?
      if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
        echo "(a worker was stopped at the time limit)"
      else
        rc=$code
      fi
    done
    # The workers' new inputs join this run's folder (by name, which is their content's SHA-1);
    # `fuzz/run.sh --merge` keeps those of them that add coverage to the committed corpus.
    find "$work.workers" -type f -exec cp -n -t "$work" {} +
  else
    # libFuzzer's jobs mode: WORKERS processes fuzzing side by side for the whole time, each
    # writing its new inputs to the shared first folder and reloading the others' from it; each
    # one logs to fuzz-<job>.log in the current folder. A finding in any fails the run.
    jobs_dir="$OUT/jobs/$t"
    rm -rf "$jobs_dir" && mkdir -p "$jobs_dir"
    dict=(); [ -f "fuzz/$t.dict" ] && dict=(-dict="$PWD/fuzz/$t.dict")
    cmd=("$(abs "$OUT/native")/$t" -jobs="$WORKERS" -workers="$WORKERS" "$(abs "$work")" "$(abs "$seed")"
      "${dict[@]}" -max_total_time="$SECS" -timeout=10 -max_len=4096
      -artifact_prefix="$(abs "$OUT/artifacts")/$t-" -print_final_stats=1)
    (cd "$jobs_dir" && exec "${cmd[@]}") >"$log" 2>&1
    rc=$?
    counted=("$jobs_dir"/fuzz-*.log)
    logs=("$log" "${counted[@]}")
  fi
  set -e
  runs="$(executions "${counted[@]}")"
  crashes="$(findings "${logs[@]}")"
  [[ "$runs" =~ ^[0-9]+$ ]] && total=$((total + runs))
  summary+=("$t: ${runs} executions on $WORKERS processes in $((SECONDS - start))s, exit $rc, crash reports $crashes")
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    for l in "${logs[@]}"; do
      if [ "$rc" -ne 0 ] || grep -qE 'ERROR|deadly signal|Uncaught Python exception' "$l"; then
        echo "--- $l"; tail -60 "$l"
      fi
    done
  fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
echo "total: $total executions"
exit "$failed"
