#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine for the commands, installing only what is missing:
#   scripts/setup.sh                  the build tools (cmake, make, g++) and a Python 3.12 virtual
#                                     environment under .venv with the Python packages
#                                     (requirements-dev.txt): what the demo needs
#   scripts/setup.sh PART...          the same, and the Debian packages of the named parts:
#       googletest   GoogleTest, for the C++ suites (ctest)
#       browser      Chromium, which the control-page test drives through Playwright
#       fuzzing      clang and its libFuzzer runtime, for the fuzz targets
# Debian packages come from apt-get, as root or through sudo, without their recommended packages (each
# named here is enough for its use); apt-get may upgrade installed packages that they need in a newer
# version (README, "Setting up"). The modules themselves are built and
# installed by the commands that use them (scripts/demo.sh, scripts/test.sh) or by `pip install .`.
set -euo pipefail
cd "$(dirname "$0")/.."

need_apt=()
command -v cmake >/dev/null || need_apt+=(cmake)
# CMake's generator here is Makefiles; make is only a recommendation of cmake's, which apt leaves out.
command -v make >/dev/null || need_apt+=(make)
command -v g++ >/dev/null || need_apt+=(g++)
for part in "$@"; do
  case "$part" in
    googletest) [ -f /usr/include/gtest/gtest.h ] || need_apt+=(libgtest-dev) ;;
    browser) command -v chromium >/dev/null || need_apt+=(chromium) ;;
    fuzzing)
      command -v clang++ >/dev/null || need_apt+=(clang)
      ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
        || need_apt+=(libclang-rt-14-dev) ;;
    *) echo "setup.sh: unknown part '$part' (googletest, browser or fuzzing)" >&2; exit 2 ;;
  esac
done
if [ ${#need_apt[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    echo "setup.sh: these Debian packages are missing and installing them needs root:" >&2
    echo "  apt-get install ${need_apt[*]}" >&2
    echo "(run that as root, or this command as root or with sudo installed)" >&2
    exit 1
  fi
  echo "== installing Debian packages: ${need_apt[*]}"
  . scripts/apt-get.sh
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${need_apt[@]}"
fi

# The host runs Python 3.12, which Debian 12 does not ship (it has 3.11): pyenv's, when there is one.
. scripts/find-python.sh
py312="$(find_python 3.12)"
if [ -z "$py312" ]; then
  cat >&2 <<'EOF'
setup.sh: Python 3.12 not found. The commands need a CPython 3.12 (the host's version); Debian 12
ships 3.11. Get it with pyenv (a prerequisite: https://github.com/pyenv/pyenv#installation), which
builds it from source; its build dependencies come from apt-get, which needs root (sudo, or as root):
  sudo apt-get install build-essential libssl-dev zlib1g-dev libbz2-dev libreadline-dev \
    libsqlite3-dev libncursesw5-dev xz-utils tk-dev libxml2-dev libxmlsec1-dev libffi-dev liblzma-dev
  pyenv install 3.12      # the test command also uses 3.13 when pyenv has it: pyenv install 3.13
(or put a python3.12 on the PATH). Then run the command again.
EOF
  exit 1
fi

VENV="${KELVANE_VENV:-.venv}"
[ -x "$VENV/bin/python" ] || "$py312" -m venv "$VENV"
"$VENV/bin/python" -m pip install -q --upgrade pip
"$VENV/bin/python" -m pip install -q -r requirements-dev.txt
