#!/usr/bin/env bash
# Builds both modules and runs every test: GoogleTest through ctest; on the host's Python 3.12 the
# stubs against the installed modules, pytest and the repaired Linux wheel; pytest again on 3.13
# where pyenv has it; the whole suite on Windows CPython 3.12 under Wine against the cross-build;
# the modules inside the frozen stand-in host; then the reliability stage (sanitizers and fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
PY="${KELVANE_VENV:-.venv}/bin/python"
BUILD="${KELVANE_BUILD:-build}"
JOBS="$(nproc)"

echo "== C++ build and GoogleTest"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=ON -DKELVANE_BENCH=ON \
  -DPython_EXECUTABLE="$PWD/$PY" -Dpybind11_DIR="$("$PY" -m pybind11 --cmakedir)" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

echo "== pytest on $("$PY" -V)"
"$PY" -m pip install -q --no-build-isolation .
bash scripts/stubtest.sh "$PY"
"$PY" -m pytest -q -p no:cacheprovider
bash scripts/test-linux-wheel.sh  # reuses the install's build: a few seconds

# The same suite on 3.13 keeps the code version-agnostic.
. scripts/find-python.sh
py313="$(find_python 3.13)"
if [ -n "$py313" ]; then
  V313=.venv-3.13
  [ -x "$V313/bin/python" ] || "$py313" -m venv "$V313"
  "$V313/bin/python" -m pip install -q -r requirements-dev.txt
  echo "== pytest on $("$V313/bin/python" -V)"
  "$V313/bin/python" -m pip install -q --no-build-isolation .
  "$V313/bin/python" -m pytest -q -p no:cacheprovider
fi

# The whole suite again on the host's own platform: Windows CPython 3.12 under Wine against the
# cross-built wheel (KELVANE_SKIP_WINDOWS=1 leaves it out).
bash scripts/test-windows.sh

# The modules inside a frozen host, as the host ships: the stand-in host frozen with PyInstaller
# under Wine (KELVANE_SKIP_FROZEN=1 leaves it out).
bash scripts/test-frozen-host.sh

# Reliability, once everything above has passed: both modules under ASan+UBSan (GoogleTest with
# leak detection, then the pytest suite), then the fuzz targets for KELVANE_FUZZ_SECONDS (60) each, on every core.
# KELVANE_SKIP_RELIABILITY=1 leaves it out.
if [ "${KELVANE_SKIP_RELIABILITY:-0}" != 1 ]; then
  bash scripts/reliability.sh
fi
