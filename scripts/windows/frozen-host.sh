# Sourced after scripts/windows/common.sh, once scripts/build-windows.sh has made the zip: freezes
# the stand-in host (simhost/frozen/freeze.py) with PyInstaller under Wine.
#   freeze_python_ready   the interpreter PyInstaller runs on, $FREEZEPY/python.exe: a copy of the
#                         embeddable build with the Windows wheels of
#                         scripts/windows/freeze-requirements.txt in its Lib\site-packages
#   freeze_host DIR       DIR/host/ (one folder, the zip's two .pyd copied into host/_internal as
#                         INSTALL.txt says; host.exe and host-windowed.exe), DIR/host-onefile.exe
#                         and DIR/host-bare.exe (the same without the demonstration, so that nothing
#                         of its own imports the host's modules), both built by the cmd.exe one-file
#                         command of the zip's INSTALL.txt, run as written there, with the
#                         stand-in's own options added; the PowerShell form is checked to say the same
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

# INSTALL.txt's PowerShell lines, which Wine cannot run (its powershell.exe is a stub): read as
# PowerShell reads them, they must hand PyInstaller the very words of the cmd.exe lines.
onefile_check_powershell() {
  local dir="$1" here words_cmd words_ps
  here="$(win_path "$dir")"
  words_cmd="$("$PY" scripts/windows/pack.py --onefile-command "$dir/INSTALL.txt" --shell cmd --folder "$here")" \
    || die "INSTALL.txt's cmd.exe one-file command cannot be read"
  words_ps="$("$PY" scripts/windows/pack.py --onefile-command "$dir/INSTALL.txt" --shell powershell --folder "$here")" \
    || die "INSTALL.txt's PowerShell one-file command cannot be read"
  [ "$words_cmd" = "$words_ps" ] || die "INSTALL.txt's PowerShell one-file command says other than its cmd.exe one:
$(diff <(echo "$words_cmd") <(echo "$words_ps"))"
  echo "   one file, PowerShell: the same $(wc -l <<<"$words_ps") arguments as the cmd.exe lines (read, not run: Wine has no PowerShell)"
}

# INSTALL.txt's one-file command for cmd.exe, as a batch file of its lines with one more line of
# OWN options before the last (host.py), run by Wine's cmd in DIR with the freeze interpreter
# first on the PATH (as `python`): onefile_freeze DIR LOG OWN...
onefile_freeze() {
  local dir="$1" log="$2" own="" word lines; shift 2
  for word in "$@"; do own+=" \"$word\""; done
  mapfile -t lines < <("$PY" scripts/windows/pack.py --onefile-command "$dir/INSTALL.txt" --shell cmd --lines)
  [ "$(echo "${lines[-1]}" | xargs)" = host.py ] || die "INSTALL.txt's one-file command does not end with host.py"
  { printf '%s\r\n' "${lines[@]:0:${#lines[@]}-1}"; printf '     %s ^\r\n' "$own"; printf '%s\r\n' "${lines[-1]}"; } >"$dir/onefile.bat"
  (cd "$dir" && WINEPATH="$(win_path "$FREEZEPY")" timeout 600 "$WINE_RUN" cmd /c onefile.bat </dev/null >"$log" 2>&1) \
    || { grep -v 'api-ms-win' "$log" | tail -30 >&2; die "INSTALL.txt's one-file command could not freeze the stand-in host (log: $log)"; }
}

freeze_host() {
  local dir="$1" plugins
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

  # One file: INSTALL.txt's cmd.exe lines, run as written by Wine's cmd where it says (beside the two
  # .pyd and host.py), with the stand-in's own options before the last line, host.py: twice, as the
  # whole stand-in and without its demonstration (a host whose code imports none of its own modules).
  cp simhost/frozen/host.py "$plugins/host.py"
  onefile_check_powershell "$plugins"
  local own=(--noconfirm --log-level WARN --distpath "$(win_path "$dir")"
             --paths "$(win_path "$PWD/simhost")" --paths "$(win_path "$PWD")") data
  for data in simhost/panel/index.html simhost/panel/scripts.js simhost/sample_form_data.json; do
    own+=(--add-data "$(win_path "$PWD/$data"):.")
  done
  for data in tkinter simhost.panel numpy.array_api pydoc_data; do own+=(--exclude-module "$data"); done
  echo "   one file: INSTALL.txt's cmd.exe lines, then <the stand-in's own options> host.py"
  # --specpath elsewhere: the lines must not lean on relative paths.
  onefile_freeze "$plugins" "$dir/freeze-onefile.log" "${own[@]}" --name host-onefile \
    --workpath "$(win_path "$dir/work-onefile")" --specpath "$(win_path "$dir/work-onefile")"
  onefile_freeze "$plugins" "$dir/freeze-bare.log" "${own[@]}" --name host-bare --exclude-module demo \
    --workpath "$(win_path "$dir/work-bare")" --specpath "$(win_path "$dir/work-bare")"
  [ -f "$dir/host/host.exe" ] && [ -f "$dir/host-onefile.exe" ] && [ -f "$dir/host-bare.exe" ] \
    || die "PyInstaller made no host.exe (logs: $dir/freeze*.log)"
  # Into a one-folder host: its bundle folder, _internal (sys._MEIPASS), as INSTALL.txt says.
  cp "$plugins"/*.pyd "$dir/host/_internal/"
  rm -rf "$dir/work" "$dir/work-onefile" "$dir/work-bare"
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
