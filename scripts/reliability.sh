#!/usr/bin/env bash
# The reliability stage of the test command:
#   1. both modules and the GoogleTest suites built with AddressSanitizer + UndefinedBehaviorSanitizer
#      (build-asan); ctest runs with leak detection on;
#   2. the whole pytest suite on the host's Python against that build, the sanitizer runtimes
#      preloaded into the (uninstrumented) interpreter;
#   3. the fuzz targets (fuzz/run.sh), each for KELVANE_FUZZ_SECONDS (default 60).
# Any sanitizer report, in this process or in a child the tests start, fails the stage.
# KELVANE_RELIABILITY_SKIP_FUZZ=1 leaves step 3 out.
set -euo pipefail
cd "$(dirname "$0")/.."
PY="${KELVANE_VENV:-.venv}/bin/python"
BUILD="${KELVANE_ASAN_BUILD:-build-asan}"
JOBS="$(nproc)"
# Run alone, it installs what it needs (the test command has done so: KELVANE_SET_UP=1).
if [ "${KELVANE_SET_UP:-0}" != 1 ]; then
  parts=(googletest)
  [ "${KELVANE_RELIABILITY_SKIP_FUZZ:-0}" = 1 ] || parts+=(fuzzing)
  bash scripts/setup.sh "${parts[@]}"
fi
REPORTS="$PWD/$BUILD/sanitizer-reports"

echo "== sanitizer build ($BUILD)"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANE_SANITIZE=ON -DKELVANE_TESTS=ON \
  -DKELVANE_BENCH=OFF -DPython_EXECUTABLE="$PWD/$PY" -Dpybind11_DIR="$("$PY" -m pybind11 --cmakedir)" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

rm -rf "$REPORTS" && mkdir -p "$REPORTS"
# Every ASan report also goes to a file named after its process, so a crash inside a child
# process that a test only sees as a failed exit is still counted. UBSan ignores log_path when it
# shares the process with ASan, so its reports are found in the captured output instead (and any
# of them aborts its process: the build does not recover from them).
common_asan="abort_on_error=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
LOG="$PWD/$BUILD/reliability.log"
: >"$LOG"

echo "== GoogleTest under ASan+UBSan, leak detection on"
# The embedded-interpreter tests start and finalise CPython, which by design does not free every
# object it made; what the interpreter allocates is left to tests/python/test_leaks.py.
SUPP="$PWD/$BUILD/lsan-python.supp"
printf '%s\n' 'leak:_PyObject_Malloc' 'leak:_PyObject_Realloc' 'leak:PyMem_RawMalloc' \
  'leak:PyMem_RawRealloc' 'leak:PyMem_RawCalloc' 'leak:_PyMem_RawMalloc' 'leak:_PyObject_Calloc' \
  'leak:Py_InitializeFromConfig' 'leak:_PyUnicode_' 'leak:libpython3' >"$SUPP"
set +e
ASAN_OPTIONS="$common_asan:detect_leaks=1:log_path=$REPORTS/asan-ctest" LSAN_OPTIONS="suppressions=$SUPP:print_suppressions=0" \
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" 2>&1 | tee -a "$LOG"
ctest_status=${PIPESTATUS[0]}
set -e

echo "== pytest under ASan+UBSan ($("$PY" -V))"
ASAN_LIB="$(g++ -print-file-name=libasan.so)"
UBSAN_LIB="$(g++ -print-file-name=libubsan.so)"
[ -f "$ASAN_LIB" ] && [ -f "$UBSAN_LIB" ] || { echo "sanitizer runtimes not found" >&2; exit 1; }
# The interpreter itself is not instrumented and keeps objects alive to its exit by design, so
# leak detection is off for it. PYTHONMALLOC=malloc hands every Python allocation to ASan, so
# a freed object the modules still use is reported instead of hidden inside pymalloc's pools.
# verify_asan_link_order=0: the runtime is preloaded, not linked into the interpreter.
# The browser tests are left out: they run only the pages' script in Chromium, which cannot
# start with the sanitizer runtime preloaded (the lab report page's other tests stay in).
PAGE_TESTS=tests/python/test_lab_report_page.py
set +e
LD_PRELOAD="$ASAN_LIB $UBSAN_LIB" PYTHONMALLOC=malloc KELVANE_BUILD_DIR="$BUILD" \
  ASAN_OPTIONS="$common_asan:detect_leaks=0:verify_asan_link_order=0:log_path=$REPORTS/asan-py" \
  "$PY" -m pytest -q -p no:cacheprovider tests/python \
  --ignore=tests/python/test_installer_browser.py \
  --deselect="$PAGE_TESTS::test_each_commands_page_shows_its_json_and_fetches_nothing" \
  --deselect="$PAGE_TESTS::test_a_long_table_sorts_by_the_column_clicked" 2>&1 | tee -a "$LOG"
status=${PIPESTATUS[0]}
set -e

pattern='runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer'
files="$( (grep -lE "$pattern" "$REPORTS"/* 2>/dev/null || true) | wc -l)"
inline="$(grep -cE "$pattern" "$LOG" || true)"
echo "== sanitizer reports: $((files + inline))"
if [ "$files" -ne 0 ] || [ "$inline" -ne 0 ]; then
  for f in $(grep -lE "$pattern" "$REPORTS"/* 2>/dev/null || true); do echo "--- $f"; head -60 "$f"; done
  grep -E -A20 "$pattern" "$LOG" | head -80
  exit 1
fi
[ "$ctest_status" -eq 0 ] || { echo "GoogleTest failed under the sanitizers" >&2; exit 1; }
[ "$status" -eq 0 ] || { echo "pytest failed under the sanitizers" >&2; exit 1; }

if [ "${KELVANE_RELIABILITY_SKIP_FUZZ:-0}" != 1 ]; then
  bash fuzz/run.sh
fi
