#!/usr/bin/env bash
# The demonstration: both modules against the stand-in host on a simulated table. It needs the
# build tools and the Python packages only (scripts/setup.sh without parts).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
PY="${KELVANE_VENV:-.venv}/bin/python"
"$PY" -m pip install -q --no-build-isolation .
# matplotlib's configuration and font cache stay in the tree, not in ~/.config or ~/.cache.
export MPLCONFIGDIR="${MPLCONFIGDIR:-$PWD/build/cache/matplotlib}"
mkdir -p "$MPLCONFIGDIR"
exec "$PY" simhost/demo.py "$@"
