#!/usr/bin/env bash
# The frozen-host stage of the test command: the modules inside a frozen program, as the host
# really is. The stand-in host (simhost/frozen/) is frozen with PyInstaller under Wine, as one
# folder and as one file, with the two .pyd of the zip put in as INSTALL.txt says, and run:
#   one-folder   the installer's patch under the real sys._MEIPASS, a live session on the
#                simulated table with the form under APPDATA, the offline functions
#   beside-exe   the two .pyd beside host.exe instead: not found, as INSTALL.txt says
#   one-file     the same run as one-folder, from a folder unpacked for this start only (removed at exit)
#   bare         one file without the demonstration: nothing of the host's own code imports Orvanta,
#                Graphory or Wheelsim, so the strategy loads only if INSTALL.txt's line names them
#   no console   the windowed exe started as from the desktop (sys.stdout None), the same run
#   three at once  three one-folder exes started together on one bundle: each block once, no lock
# simhost/frozen/check_run.py checks each run. The freeze is kept in build-win/frozen until its
# inputs change; the runs use copies in a temporary folder there, removed at the end.
# KELVANE_SKIP_FROZEN=1 leaves the stage out.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KELVANE_SKIP_FROZEN:-0}" = 1 ]; then
  echo "== frozen-host stage skipped (KELVANE_SKIP_FROZEN=1)"
  exit 0
fi
started=$(date +%s)
bash scripts/build-windows.sh
source scripts/windows/common.sh
source scripts/windows/frozen-host.sh
unset KELVANE_BUILD_DIR PYTHONPATH PYTHONSTARTUP PYTHONHOME
# The Windows programs keep their temporary files and matplotlib's cache inside the prefix.
unset TMPDIR MPLCONFIGDIR
export LC_ALL=C.UTF-8 LANG=C.UTF-8
RUN_SECONDS=120   # a run takes 3 to 6 s under Wine

freeze_python_ready
FROZEN="$WIN/frozen"
frozen_host_ready "$FROZEN"

RUNS="$(mktemp -d "$WIN/frozen-runs.XXXXXX")"
children=()
finish() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wine_stop
  rm -rf "$RUNS"
}
trap finish EXIT

check() { "$PY" simhost/frozen/check_run.py "$@" --prefix "$WINEPREFIX" --pristine "$FROZEN/host/_internal"; }
# A frozen exe whose standard handles are closed hangs under Wine: input is /dev/null, output a pipe.
run_host() {  # EXE OUT [host options]
  local exe="$1" out="$2"; shift 2
  mkdir -p "$out"
  timeout "$RUN_SECONDS" "$WINE_RUN" "$exe" --out "$(win_path "$out")" "$@" </dev/null 2>&1 | cat >"$out/stdout.txt"
}

echo "== the frozen stand-in host, as one folder, one file (whole and bare), without a console, and three at once"
status=0
cp -r "$FROZEN/host" "$RUNS/one-folder"
run_host "$RUNS/one-folder/host.exe" "$RUNS/one-folder-run" || status=1
check "$RUNS/one-folder-run" --bundle "$RUNS/one-folder/_internal" || status=1

# Beside host.exe instead: not on a frozen program's import path.
cp -r "$FROZEN/host" "$RUNS/beside-exe"
mv "$RUNS/beside-exe/_internal/"*.cp312-win_amd64.pyd "$RUNS/beside-exe/"
run_host "$RUNS/beside-exe/host.exe" "$RUNS/beside-exe-run" --load-only || true
check "$RUNS/beside-exe-run" --not-found || status=1

run_host "$FROZEN/host-onefile.exe" "$RUNS/one-file-run" || status=1
check "$RUNS/one-file-run" --unpacked || status=1
run_host "$FROZEN/host-bare.exe" "$RUNS/bare-run" --no-demo || status=1
check "$RUNS/bare-run" --no-demo --unpacked --built-apart || status=1

# As from the desktop: `start /unix` gives the windowed exe no standard handles at all.
cp -r "$FROZEN/host" "$RUNS/no-console"
mkdir -p "$RUNS/no-console-run"
timeout "$RUN_SECONDS" "$KELVANE_WINE" start /wait /unix "$RUNS/no-console/host-windowed.exe" \
  --out "$(win_path "$RUNS/no-console-run")" </dev/null 2>&1 | cat >"$RUNS/no-console-run/stdout.txt" || status=1
check "$RUNS/no-console-run" --no-console --bundle "$RUNS/no-console/_internal" || status=1

# Three hosts on one bundle, released together once all three are up (each says so with a file
# in its output folder, then waits for the start file).
cp -r "$FROZEN/host" "$RUNS/three"
start_file="$RUNS/three/start"
for i in 1 2 3; do
  run_host "$RUNS/three/host.exe" "$RUNS/three-run-$i" --load-only --wait-for "$(win_path "$start_file")" &
  children+=($!)
done
up=0
for _ in $(seq 600); do
  up=0
  for i in 1 2 3; do [ -f "$RUNS/three-run-$i/waiting" ] && up=$((up + 1)); done
  [ "$up" = 3 ] && break
  sleep 0.1
done
[ "$up" = 3 ] || { echo "  three at once: only $up of the three hosts came up within a minute"; status=1; }
touch "$start_file"
for pid in "${children[@]}"; do wait "$pid" || status=1; done
children=()
rm -f "$start_file"
for i in 1 2 3; do check "$RUNS/three-run-$i" --load-only --together --bundle "$RUNS/three/_internal" || status=1; done

echo "== frozen-host stage: $(( $(date +%s) - started )) s"
exit $status
