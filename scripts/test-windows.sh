#!/usr/bin/env bash
# The Windows stage of the test command: the whole pytest suite on the official CPython 3.12 for
# Windows x64, under Wine, against the wheel that scripts/build-windows.sh makes (installed into
# the test interpreter's own folder, as pip would on Windows).
# The test interpreter is set up by scripts/windows/interpreter.sh.
# KELVANE_SKIP_WINDOWS=1 leaves the stage out; extra arguments go to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KELVANE_SKIP_WINDOWS:-0}" = 1 ]; then
  echo "== Windows stage skipped (KELVANE_SKIP_WINDOWS=1)"
  exit 0
fi
started=$(date +%s)
bash scripts/build-windows.sh
source scripts/windows/common.sh
source scripts/windows/interpreter.sh

unset KELVANE_BUILD_DIR PYTHONPATH PYTHONSTARTUP PYTHONHOME
# The Windows programs keep their temporary files and matplotlib's cache inside the prefix.
unset TMPDIR MPLCONFIGDIR
# pytest-xdist workers: each interpreter takes a few seconds to start under Wine, and the longest
# tests (the leak checks, half a minute each) bound the run, so more than 8 gain nothing.
workers=$(( $(nproc) < 8 ? $(nproc) : 8 ))
[ "$workers" -ge 2 ] || workers=0
echo "== pytest on Windows CPython 3.12 under Wine ($workers workers)"
set +e
"$WINE_RUN" "$TESTPY/python.exe" -m pytest -q -p no:cacheprovider -rs -n "$workers" "$@"
status=$?
set -e
wine_stop
echo "== Windows stage: $(( $(date +%s) - started )) s"
exit $status
