#!/usr/bin/env bash
# Prepares a fresh Debian machine: system packages and a Python 3.12 virtual environment under
# .venv with the build and test tools. The modules themselves are built and installed into it by
# the commands that use them (scripts/demo.sh, scripts/test.sh) or by `pip install .`.
set -euo pipefail
cd "$(dirname "$0")/.."

need_apt=()
[ -f /usr/include/gtest/gtest.h ] || need_apt+=(libgtest-dev)
command -v cmake >/dev/null || need_apt+=(cmake)
command -v g++ >/dev/null || need_apt+=(g++)
command -v chromium >/dev/null || need_apt+=(chromium)
command -v clang++ >/dev/null || need_apt+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need_apt+=(libclang-rt-14-dev)
if [ ${#need_apt[@]} -gt 0 ]; then
  . scripts/apt-get.sh
  apt_get update -qq
  apt_get install -y -qq "${need_apt[@]}"
fi

# The host runs Python 3.12; use pyenv's when there is one.
. scripts/find-python.sh
py312="$(find_python 3.12)"
[ -n "$py312" ] || { echo "Python 3.12 not found (install it with pyenv)" >&2; exit 1; }

VENV="${KELVANE_VENV:-.venv}"
[ -x "$VENV/bin/python" ] || "$py312" -m venv "$VENV"
"$VENV/bin/python" -m pip install -q --upgrade pip
"$VENV/bin/python" -m pip install -q -r requirements-dev.txt
