#!/usr/bin/env bash
# The demonstration on the host's own platform, with the cross-built modules (scripts/build-windows.sh):
#   scripts/demo-windows.sh [--seed N] [--real-time] [--out DIR]
#       simhost/demo.py on the official CPython 3.12 for Windows x64, under Wine, with the wheel;
#       records, e-mail file and charts in out/demo-windows/ unless --out says otherwise
#   scripts/demo-windows.sh --frozen [--seed N] [--real-time] [--out DIR]
#       the same demonstration inside the frozen stand-in host (simhost/frozen/, as the host ships:
#       one folder, the two .pyd of the zip in its _internal folder); the host's folder goes to
#       DIR/host, its records etc. to DIR (default out/demo-windows-frozen/), the form is read
#       from the Wine prefix's APPDATA
set -euo pipefail
cd "$(dirname "$0")/.."
frozen=0
args=()
for a in "$@"; do
  if [ "$a" = --frozen ]; then frozen=1; else args+=("$a"); fi
done
bash scripts/build-windows.sh
source scripts/windows/common.sh
unset KELVANE_BUILD_DIR PYTHONPATH PYTHONSTARTUP PYTHONHOME
# The Windows programs keep their temporary files and matplotlib's cache inside the prefix.
unset TMPDIR MPLCONFIGDIR
finish() { wine_stop; }
trap finish EXIT

out=out/demo-windows
[ $frozen = 0 ] || out=out/demo-windows-frozen
host_args=()
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --out) out="${args[i + 1]:?--out needs a folder}"; i=$((i + 1)) ;;
    --out=*) out="${args[i]#--out=}" ;;
    *) host_args+=("${args[i]}") ;;
  esac
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# How to try the patched page from this machine's bash: Unix paths, quoted for the shell.
try_line() {  # APPDATA PAGE_FOLDER
  printf '  to try it: APPDATA=%q %q %q --page %q\n' "$1" "$PWD/$PY" "$PWD/simhost/panel/server.py" "$2"
}

if [ $frozen = 0 ]; then
  source scripts/windows/interpreter.sh
  # The demonstration prints Windows paths (Z:\...); the way to try the page is said here instead.
  MPLBACKEND=Agg "$WINE_RUN" "$TESTPY/python.exe" simhost/demo.py --out "$(win_path "$out")" \
    --no-try-line "${host_args[@]}"
  try_line "$out/appdata" "$out/panel"
  echo "  then open http://127.0.0.1:8765/index.html, choose Kelvane and submit the form: it is saved as"
  echo "  $out/appdata/Zentaro_Roulette/form_data.txt, which Kelvane_Strategy reads when called with number 0."
  exit
fi

source scripts/windows/frozen-host.sh
export LC_ALL=C.UTF-8 LANG=C.UTF-8
freeze_python_ready
frozen_host_ready "$WIN/frozen"
echo "== copying the frozen stand-in host ($(du -sm "$WIN/frozen/host" | cut -f1) MB: host.exe and its _internal folder)"
echo "   from $WIN/frozen/host to $out/host, where it runs and patches its own page"
rm -rf "$out/host" && cp -r "$WIN/frozen/host" "$out/host"
# Standard input from /dev/null: a frozen exe with closed standard handles hangs under Wine.
timeout 600 "$WINE_RUN" "$out/host/host.exe" --out "$(win_path "$out")" "${host_args[@]}" </dev/null
appdata="$("$PY" -c 'import json, sys; from pathlib import Path; sys.path.insert(0, "simhost/frozen")
from check_run import unix_path
print(unix_path(json.load(open(sys.argv[1]))["appdata"], Path(sys.argv[2])))' "$out/host.json" "$WINEPREFIX")"
echo
echo "=== Control panel"
echo "  the host patched its own page when it loaded Add_strategy_Kelvane: $out/host/_internal/index.html"
try_line "$appdata" "$out/host/_internal"
echo "  then open http://127.0.0.1:8765/index.html, choose Kelvane and submit the form: it is saved as"
echo "  $appdata/Zentaro_Roulette/form_data.txt, which the host's next session reads (number 0)."
