#!/usr/bin/env bash
# The demonstration on the host's own platform: simhost/demo.py on the official CPython 3.12 for
# Windows x64, under Wine, with the cross-built wheel (scripts/build-windows.sh). Its records,
# e-mail file and charts go to out/demo-windows/ unless --out says otherwise; the other options
# are demo.py's own (--seed N, --real-time).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh
source scripts/windows/common.sh
source scripts/windows/interpreter.sh
unset KELVANE_BUILD_DIR PYTHONPATH PYTHONSTARTUP PYTHONHOME
args=("$@")
case " $* " in *" --out "* | *" --out="*) ;; *) args=(--out out/demo-windows "${args[@]}") ;; esac
set +e
MPLBACKEND=Agg "$WINE_RUN" "$TESTPY/python.exe" simhost/demo.py "${args[@]}"
status=$?
set -e
wineserver -k 2>/dev/null || true
exit $status
