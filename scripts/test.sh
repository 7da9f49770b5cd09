#!/usr/bin/env bash
# Builds both modules and runs every test: GoogleTest through ctest, then pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
PY="${KELVANE_VENV:-.venv}/bin/python"
BUILD="${KELVANE_BUILD:-build}"
JOBS="$(nproc)"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=ON -DKELVANE_BENCH=ON \
  -DPython_EXECUTABLE="$PWD/$PY" -Dpybind11_DIR="$("$PY" -m pybind11 --cmakedir)" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# pytest imports the modules from a wheel-style install into the venv.
"$PY" -m pip install -q --no-build-isolation . 
"$PY" -m pytest -q
