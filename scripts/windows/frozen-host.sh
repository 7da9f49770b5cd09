# Sourced after scripts/windows/common.sh, once scripts/build-windows.sh has made the zip: freezes
# the stand-in host (simhost/frozen/freeze.py) with PyInstaller under Wine.
#   freeze_python_ready   the interpreter PyInstaller runs on, $FREEZEPY/python.exe: a copy of the
#                         embeddable build with the Windows wheels of
#                         scripts/windows/freeze-requirements.txt in its Lib\site-packages
#   freeze_host DIR       DIR/host/ (one folder, the zip's two .pyd copied into host/_internal as
#                         INSTALL.txt says; host.exe and host-windowed.exe) and DIR/host-onefile.exe
#                         (the two .pyd built in)
#   frozen_host_ready DIR freeze_host DIR, unless DIR was frozen from the same inputs
FREEZEPY="$WIN/freeze-python"
FREEZE_REQS=scripts/windows/freeze-requirements.txt
PLUGIN_ZIP="dist/kelvane-$(kelvane_version)-win_amd64.zip"
# No menu entries or file associations in the user's home from the programs this prefix runs.
case "$WINEDLLOVERRIDES" in *winemenubuilder*) ;; *) export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" ;; esac

win_path() { printf 'Z:%s' "$1" | tr / '\\'; }

freeze_python_ready() {
  local stamp
  stamp="$(sha256sum "$FREEZE_REQS" | cut -c1-16)"
  [ "$(cat "$FREEZEPY/.stamp" 2>/dev/null)" = "$stamp" ] && return 0
  echo "== PyInstaller on Windows CPython 3.12 ($FREEZE_REQS)"
  local pip=(-q --platform win_amd64 --python-version 3.12 --only-binary=:all:)
  mkdir -p "$CACHE/freeze-wheels"
  "$PY" -m pip download "${pip[@]}" -d "$CACHE/freeze-wheels" -r "$FREEZE_REQS" 2>&1 \
    | { grep -v '^WARNING: Location' || true; } || die "could not download the Windows wheels of $FREEZE_REQS"
  rm -rf "$FREEZEPY.tmp" && cp -r "$PYWIN/cp312" "$FREEZEPY.tmp"
  rm -f "$FREEZEPY.tmp/_wmi.pyd"   # PyInstaller asks platform, which asks WMI: it fails under Wine
  "$PY" -m pip install "${pip[@]}" --no-index --find-links "$CACHE/freeze-wheels" \
    --target "$FREEZEPY.tmp/Lib/site-packages" -r "$FREEZE_REQS" 2>&1 \
    | { grep -v '^WARNING: Location' || true; } || die "could not install the Windows wheels of $FREEZE_REQS"
  printf '%s\r\n' python312.zip . 'Lib\site-packages' "import site" >"$FREEZEPY.tmp/python312._pth"
  echo "$stamp" >"$FREEZEPY.tmp/.stamp"
  rm -rf "$FREEZEPY" && mv "$FREEZEPY.tmp" "$FREEZEPY"
}

freeze_host() {
  local dir="$1" plugins
  [ -f "$PLUGIN_ZIP" ] || die "$PLUGIN_ZIP is missing (scripts/build-windows.sh makes it)"
  rm -rf "$dir" && mkdir -p "$dir"
  plugins="$dir/plugins"
  "$PY" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.extractall(sys.argv[2], [n for n in z.namelist() if n.endswith(".pyd")])' \
    "$PLUGIN_ZIP" "$plugins"
  echo "== freezing the stand-in host with PyInstaller ($dir)"
  # The log's couple of hundred "Library not found: api-ms-win-*" warnings are harmless: Windows has those DLLs.
  mkdir -p "$dir/work"
  cp simhost/frozen/freeze.py "$dir/work/host.spec"   # the name PyInstaller knows its build files by
  FROZEN_HOST_SOURCE="$(win_path "$PWD")" FROZEN_HOST_BUILT_IN="$(win_path "$plugins")" \
    timeout 600 "$WINE_RUN" "$FREEZEPY/python.exe" -m PyInstaller --noconfirm --log-level WARN \
    --distpath "$(win_path "$dir")" --workpath "$(win_path "$dir/work")" "$(win_path "$dir/work/host.spec")" \
    </dev/null >"$dir/freeze.log" 2>&1 \
    || { grep -v 'api-ms-win' "$dir/freeze.log" | tail -30 >&2; die "PyInstaller could not freeze the stand-in host (log: $dir/freeze.log)"; }
  [ -f "$dir/host/host.exe" ] && [ -f "$dir/host-onefile.exe" ] || die "PyInstaller made no host.exe (log: $dir/freeze.log)"
  # Into a one-folder host: its bundle folder, _internal (sys._MEIPASS), as INSTALL.txt says.
  cp "$plugins"/*.pyd "$dir/host/_internal/"
  rm -rf "$dir/work"
}

frozen_host_ready() {
  local dir="$1" stamp
  stamp="$(cat "$PLUGIN_ZIP" "$FREEZEPY/.stamp" scripts/windows/runtime-imports.txt \
    $(find simhost -name '*.py' -o -name '*.json' -o -name '*.html' -o -name '*.js' | LC_ALL=C sort) \
    | sha256sum | cut -c1-16)"
  if [ "$(cat "$dir/.stamp" 2>/dev/null)" != "$stamp" ]; then
    freeze_host "$dir"
    echo "$stamp" >"$dir/.stamp"
  fi
}
