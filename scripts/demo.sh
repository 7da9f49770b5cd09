#!/usr/bin/env bash
# The demonstration: both modules against the stand-in host on a simulated table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
PY="${KELVANE_VENV:-.venv}/bin/python"
"$PY" -m pip install -q --no-build-isolation .
exec "$PY" simhost/demo.py "$@"
