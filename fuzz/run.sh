#!/usr/bin/env bash
# Builds and runs the fuzz targets, each for KELVANE_FUZZ_SECONDS (default 60):
#   insertion_fuzz, config_fuzz  libFuzzer over the plain C++ (fuzz/CMakeLists.txt, clang);
#   modules_fuzz                 atheris over both modules' public functions, the modules built
#                                with clang, ASan and coverage (build-fuzz/modules).
# Each starts from its committed corpus fuzz/corpus/<target>/ (never modified here; new inputs go
# to build-fuzz/corpus/<target>/). A crash fails the run and leaves its input in build-fuzz/artifacts/.
# KELVANE_FUZZ_TARGETS="insertion_fuzz ..." runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
PY="${KELVANE_VENV:-.venv}/bin/python"
OUT="${KELVANE_FUZZ_BUILD:-build-fuzz}"
SECS="${KELVANE_FUZZ_SECONDS:-60}"
TARGETS="${KELVANE_FUZZ_TARGETS:-insertion_fuzz config_fuzz modules_fuzz}"
JOBS="$(nproc)"
CXX_FUZZ="${KELVANE_FUZZ_CXX:-clang++}"

echo "== fuzz build ($OUT)"
cmake -S fuzz -B "$OUT/native" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" >/dev/null
cmake --build "$OUT/native" -j "$JOBS"
# The modules for atheris: coverage for the fuzzer and ASan; the runtime comes from atheris's
# preloaded asan_with_fuzzer.so, so the modules are not linked against one.
cmake -S . -B "$OUT/modules" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
  -DPython_EXECUTABLE="$PWD/$PY" -Dpybind11_DIR="$("$PY" -m pybind11 --cmakedir)" >/dev/null
cmake --build "$OUT/modules" -j "$JOBS"

mkdir -p "$OUT/artifacts"
summary=()
failed=0
for t in $TARGETS; do
  seed="fuzz/corpus/$t"
  work="$OUT/corpus/$t"
  mkdir -p "$seed" "$work"
  log="$OUT/$t.log"
  echo "== $t for ${SECS}s"
  set +e
  if [ "$t" = modules_fuzz ]; then
    site="$("$PY" -c 'import atheris, os; print(os.path.dirname(os.path.dirname(atheris.__file__)))')"
    LD_PRELOAD="$site/asan_with_fuzzer.so" ASAN_OPTIONS="detect_leaks=0:halt_on_error=1" \
      KELVANE_BUILD_DIR="$OUT/modules" "$PY" fuzz/modules_fuzz.py "$work" "$seed" \
      -max_total_time="$SECS" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$OUT/artifacts/$t-" \
      -print_final_stats=1 >"$log" 2>&1
  else
    dict=(); [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
    "$OUT/native/$t" "$work" "$seed" "${dict[@]}" -max_total_time="$SECS" -timeout=10 -max_len=4096 \
      -artifact_prefix="$OUT/artifacts/$t-" -print_final_stats=1 >"$log" 2>&1
  fi
  rc=$?
  set -e
  runs="$(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)"
  crashes="$(grep -cE '^==[0-9]+== ?ERROR|^SUMMARY: |deadly signal|Uncaught Python exception' "$log" || true)"
  summary+=("$t: ${runs:-?} executions, exit $rc, crash reports $crashes")
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    tail -60 "$log"
  fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
