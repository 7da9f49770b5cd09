#!/usr/bin/env bash
# Builds both modules and runs every test, stage by stage, stopping at the first that fails:
#   cpp          GoogleTest through ctest, on the Release build
#   python3.12   on the host's Python 3.12: the stubs against the installed modules, then pytest
#   wheel        the repaired Linux wheel in a fresh venv (scripts/test-linux-wheel.sh)
#   python3.13   pytest again on 3.13, where pyenv has it
#   windows      the whole suite on Windows CPython 3.12 under Wine (scripts/test-windows.sh)
#   frozen       the modules inside the frozen stand-in host (scripts/test-frozen-host.sh)
#   sanitizers   ASan+UBSan build, GoogleTest and pytest under it (scripts/reliability.sh)
#   fuzzing      the fuzz targets, KELVANE_FUZZ_SECONDS (60) each on every core (fuzz/run.sh)
# then checks that the run left nothing new in the home folder or the system's temporary folder
# (scripts/leftovers.sh). Each stage prints its time as it ends; a table of them closes the run.
#   scripts/test.sh [--only STAGE[,STAGE...]]   only those stages (after the set-up)
# KELVANE_SKIP_WINDOWS=1, KELVANE_SKIP_FROZEN=1, KELVANE_SKIP_RELIABILITY=1 (sanitizers and
# fuzzing) and KELVANE_RELIABILITY_SKIP_FUZZ=1 leave stages out; PYTEST_ADDOPTS reaches every
# pytest run (e.g. PYTEST_ADDOPTS="-k placement").
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
only=""
case "${1:-}" in
  "") ;;
  --only) only=",${2:?--only needs a stage list},"; shift 2 ;;
  --only=*) only=",${1#--only=},"; shift ;;
  *) echo "usage: scripts/test.sh [--only STAGE[,STAGE...]]" >&2; exit 2 ;;
esac
for name in ${only//,/ }; do
  case " cpp python3.12 wheel python3.13 windows frozen sanitizers fuzzing " in
    *" $name "*) ;;
    *) echo "scripts/test.sh: no stage '$name' (cpp python3.12 wheel python3.13 windows frozen sanitizers fuzzing)" >&2; exit 2 ;;
  esac
done
PY="${KELVANE_VENV:-.venv}/bin/python"
BUILD="${KELVANE_BUILD:-build}"
JOBS="$(nproc)"
source scripts/leftovers.sh
source scripts/stages.sh

# The run's own folders: temporary files (pytest's, mktemp's) in build/test-run/tmp, emptied at
# each start, and matplotlib's configuration and font cache kept in build/cache/matplotlib.
leftovers_start "$ROOT/build/leftovers"
RUN="$ROOT/build/test-run"
rm -rf "$RUN" && mkdir -p "$RUN/tmp" "$ROOT/build/cache/matplotlib"
export TMPDIR="$RUN/tmp" MPLCONFIGDIR="$ROOT/build/cache/matplotlib"

want() { [ -z "$only" ] || [[ "$only" == *",$1,"* ]]; }
fuzzing_wanted() { [ "${KELVANE_SKIP_RELIABILITY:-0}" != 1 ] && [ "${KELVANE_RELIABILITY_SKIP_FUZZ:-0}" != 1 ] && want fuzzing; }

setup_parts=()
{ want cpp || want sanitizers; } && setup_parts+=(googletest)
want python3.12 && setup_parts+=(browser)
fuzzing_wanted && setup_parts+=(fuzzing)
stage set-up bash scripts/setup.sh "${setup_parts[@]}"
export KELVANE_SET_UP=1   # the stage scripts need not set up again

cpp() {
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=ON -DKELVANE_BENCH=ON \
    -DPython_EXECUTABLE="$PWD/$PY" -Dpybind11_DIR="$("$PY" -m pybind11 --cmakedir)" >/dev/null
  cmake --build "$BUILD" -j "$JOBS"
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
}

python312() {
  echo "== pytest on $("$PY" -V)"
  "$PY" -m pip install -q --no-build-isolation .
  bash scripts/stubtest.sh "$PY"
  "$PY" -m pytest -q -p no:cacheprovider
}

# The same suite on 3.13 keeps the code version-agnostic.
python313() {
  local V313=.venv-3.13
  [ -x "$V313/bin/python" ] || "$py313" -m venv "$V313"
  "$V313/bin/python" -m pip install -q -r requirements-dev.txt
  echo "== pytest on $("$V313/bin/python" -V)"
  "$V313/bin/python" -m pip install -q --no-build-isolation .
  "$V313/bin/python" -m pytest -q -p no:cacheprovider
}

# (Each stage is called as a plain command, never in a condition, so that `set -e` holds inside it.)
if want cpp; then stage "C++ build and GoogleTest" cpp; fi
if want python3.12; then stage "Python 3.12: stubs and pytest" python312; fi
# The install's build is reused: a few seconds.
if want wheel; then stage "Linux wheel" bash scripts/test-linux-wheel.sh; fi
if want python3.13; then
  . scripts/find-python.sh
  py313="$(find_python 3.13)"
  if [ -n "$py313" ]; then stage "Python 3.13: pytest" python313
  else stage_skipped "Python 3.13: pytest" "pyenv has no 3.13"; fi
fi
# The host's own platform: Windows CPython 3.12 under Wine against the cross-built wheel.
if want windows; then
  if [ "${KELVANE_SKIP_WINDOWS:-0}" = 1 ]; then stage_skipped "Windows under Wine" "KELVANE_SKIP_WINDOWS=1"
  else stage "Windows under Wine" bash scripts/test-windows.sh; fi
fi
# The modules inside a frozen host, as the host ships.
if want frozen; then
  if [ "${KELVANE_SKIP_FROZEN:-0}" = 1 ]; then stage_skipped "frozen host" "KELVANE_SKIP_FROZEN=1"
  else stage "frozen host" bash scripts/test-frozen-host.sh; fi
fi
# Reliability, once everything above has passed: both modules under ASan+UBSan, then fuzzing.
if want sanitizers; then
  if [ "${KELVANE_SKIP_RELIABILITY:-0}" = 1 ]; then stage_skipped "sanitizers" "KELVANE_SKIP_RELIABILITY=1"
  else stage "sanitizers" env KELVANE_RELIABILITY_SKIP_FUZZ=1 bash scripts/reliability.sh; fi
fi
if want fuzzing; then
  if fuzzing_wanted; then stage "fuzzing" bash fuzz/run.sh
  else stage_skipped "fuzzing" "KELVANE_SKIP_RELIABILITY=1 or KELVANE_RELIABILITY_SKIP_FUZZ=1"; fi
fi

rm -rf "$RUN"
stage "nothing left in home or temp" leftovers_check
