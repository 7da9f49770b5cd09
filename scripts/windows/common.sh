# Shared by scripts/build-windows.sh, test-windows.sh and demo-windows.sh (sourced, from the
# repository's root): where the Windows build lives and how Windows programs are run.
PY="${KELVANE_VENV:-.venv}/bin/python"
WIN="${KELVANE_WIN_BUILD:-build-win}"
mkdir -p "$WIN"
WIN="$(cd "$WIN" && pwd)"
CACHE="$WIN/cache"
# The interpreter the modules are built for and its build kit (headers, import library).
PYWIN="$WIN/python"
# Wine's own prefix for this tree, never the user's ~/.wine.
export WINEPREFIX="$WIN/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"  # no Mono/Gecko prompt, no menus in ~/.local, ~/.config
export KELVANE_WINE="${KELVANE_WINE:-wine}"
WINE_RUN="$PWD/cmake/windows/wine-run"

die() { echo "$(basename "$0"): $*" >&2; exit 1; }

# The package version, from pyproject.toml.
kelvane_version() { "$PY" -c 'import tomllib; print(tomllib.load(open("pyproject.toml", "rb"))["project"]["version"])'; }

source scripts/windows/server-dir.sh

# pip for the Windows wheels (downloaded, and installed with --target): run against an empty
# environment of its own, build-win/pip-env, so that its check of installed packages does not read
# the Linux venv's and report conflicts between the two (pandas there needs numpy 2; the Windows
# folders hold 1.26). Without the notes about this machine's unused local package folders; pip's
# status is kept.
pip_windows() {
  local env="$WIN/pip-env"
  [ -x "$env/bin/python" ] || "$("$PY" -c 'import sys; print(sys._base_executable)')" -m venv --without-pip "$env"
  "$PY" -m pip --python "$env/bin/python" "$@" 2>&1 \
    | { grep -v -e '^WARNING: Location' -e 'Target directory .* already exists' || true; }
}

# Stops this prefix's Wine server and removes the folder of its socket (scripts/windows/server-dir.sh),
# which Wine leaves under /tmp. It is removed only when no process works in it (a running server
# has it as its working folder: another command on this prefix may have started one meanwhile);
# its parent goes too when nothing else is left in it.
wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local dir cwd
  dir="$(wine_server_dir "$WINEPREFIX")"
  [ -n "$dir" ] || return 0
  for cwd in /proc/[0-9]*/cwd; do
    [ "$(readlink "$cwd" 2>/dev/null)" != "$dir" ] || return 0
  done
  rm -rf "$dir"
  rmdir "$(dirname "$dir")" 2>/dev/null || true
}

# Starts a new prefix once, so the first real run does not pay for it (or time out in it).
wine_prefix_ready() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== new Wine prefix $WINEPREFIX"
    "$KELVANE_WINE" wineboot --init </dev/null >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
}
