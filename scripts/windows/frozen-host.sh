# Sourced after scripts/windows/common.sh, once scripts/build-windows.sh has made the zip: freezes
# the stand-in host (simhost/frozen/freeze.py) with PyInstaller under Wine.
#   freeze_python_ready   the interpreter PyInstaller runs on, $FREEZEPY/python.exe: a copy of the
#                         embeddable build with the Windows wheels of
#                         scripts/windows/freeze-requirements.txt in its Lib\site-packages
#   freeze_host DIR       DIR/host/ (one folder, the zip's two .pyd copied into host/_internal as
#                         INSTALL.txt says; host.exe and host-windowed.exe) and DIR/host-onefile.exe
#                         (built by the one-file command of the zip's INSTALL.txt, as written there,
#                         with the stand-in's own options added)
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
  pip_windows download "${pip[@]}" -d "$CACHE/freeze-wheels" -r "$FREEZE_REQS" || die "could not download the Windows wheels of $FREEZE_REQS"
  rm -rf "$FREEZEPY.tmp" && cp -r "$PYWIN/cp312" "$FREEZEPY.tmp"
  rm -f "$FREEZEPY.tmp/_wmi.pyd"   # PyInstaller asks platform, which asks WMI: it fails under Wine
  pip_windows install "${pip[@]}" --no-index --find-links "$CACHE/freeze-wheels" \
    --target "$FREEZEPY.tmp/Lib/site-packages" -r "$FREEZE_REQS" || die "could not install the Windows wheels of $FREEZE_REQS"
  printf '%s\r\n' python312.zip . 'Lib\site-packages' "import site" >"$FREEZEPY.tmp/python312._pth"
  echo "$stamp" >"$FREEZEPY.tmp/.stamp"
  rm -rf "$FREEZEPY" && mv "$FREEZEPY.tmp" "$FREEZEPY"
}

# PyInstaller under Wine, in folder DIR, logging to LOG: PYINSTALLER DIR LOG ARGS...
pyinstaller_in() {
  local dir="$1" log="$2"; shift 2
  (cd "$dir" && timeout 600 "$WINE_RUN" "$FREEZEPY/python.exe" -m PyInstaller --noconfirm --log-level WARN "$@" \
    </dev/null >"$log" 2>&1) \
    || { grep -v 'api-ms-win' "$log" | tail -30 >&2; die "PyInstaller could not freeze the stand-in host (log: $log)"; }
}

freeze_host() {
  local dir="$1" plugins onefile_args=()
  [ -f "$PLUGIN_ZIP" ] || die "$PLUGIN_ZIP is missing (scripts/build-windows.sh makes it)"
  rm -rf "$dir" && mkdir -p "$dir"
  plugins="$dir/plugins"
  "$PY" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.extractall(sys.argv[2], [n for n in z.namelist() if n.endswith(".pyd") or n == "INSTALL.txt"])' \
    "$PLUGIN_ZIP" "$plugins"
  echo "== freezing the stand-in host with PyInstaller ($dir)"
  # The log's couple of hundred "Library not found: api-ms-win-*" warnings are harmless: Windows has those DLLs.
  mkdir -p "$dir/work"
  cp simhost/frozen/freeze.py "$dir/work/host.spec"   # the name PyInstaller knows its build files by
  FROZEN_HOST_SOURCE="$(win_path "$PWD")" pyinstaller_in "$dir" "$dir/freeze.log" \
    --distpath "$(win_path "$dir")" --workpath "$(win_path "$dir/work")" "$(win_path "$dir/work/host.spec")"

  # One file: INSTALL.txt's command, run where it says (beside the two .pyd and host.py), with the
  # stand-in's own options before its last word, host.py: its name, page files and import path.
  mapfile -t onefile_args < <("$PY" scripts/windows/pack.py --onefile-command "$plugins/INSTALL.txt")
  [ "${onefile_args[-1]}" = host.py ] || die "INSTALL.txt's one-file command does not end with host.py"
  cp simhost/frozen/host.py "$plugins/host.py"
  # No --specpath: PyInstaller reads relative paths from the folder where it writes its build file.
  local own=(--name host-onefile --distpath "$(win_path "$dir")" --workpath "$(win_path "$dir/work-onefile")"
             --paths "$(win_path "$PWD/simhost")" --paths "$(win_path "$PWD")")
  local data
  for data in simhost/panel/index.html simhost/panel/scripts.js simhost/sample_form_data.json; do
    own+=(--add-data "$(win_path "$PWD/$data"):.")
  done
  for data in tkinter simhost.panel numpy.array_api pydoc_data; do own+=(--exclude-module "$data"); done
  echo "   one file: pyinstaller ${onefile_args[*]:0:${#onefile_args[@]}-1} <the stand-in's own options> host.py"
  pyinstaller_in "$plugins" "$dir/freeze-onefile.log" "${onefile_args[@]:0:${#onefile_args[@]}-1}" "${own[@]}" host.py
  [ -f "$dir/host/host.exe" ] && [ -f "$dir/host-onefile.exe" ] || die "PyInstaller made no host.exe (log: $dir/freeze.log)"
  # Into a one-folder host: its bundle folder, _internal (sys._MEIPASS), as INSTALL.txt says.
  cp "$plugins"/*.pyd "$dir/host/_internal/"
  rm -rf "$dir/work" "$dir/work-onefile"
}

frozen_host_ready() {
  local dir="$1" stamp
  stamp="$(cat "$PLUGIN_ZIP" "$FREEZEPY/.stamp" scripts/windows/runtime-imports.txt scripts/windows/frozen-host.sh \
    $(find simhost -name '*.py' -o -name '*.json' -o -name '*.html' -o -name '*.js' | LC_ALL=C sort) \
    | sha256sum | cut -c1-16)"
  if [ "$(cat "$dir/.stamp" 2>/dev/null)" != "$stamp" ]; then
    freeze_host "$dir"
    echo "$stamp" >"$dir/.stamp"
  fi
}
