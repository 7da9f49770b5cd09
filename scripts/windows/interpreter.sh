# Sourced after scripts/windows/common.sh, once scripts/build-windows.sh has made the wheel: sets
# up the Windows interpreter that the tests and the demo run under Wine, $TESTPY/python.exe.
# It is a copy of the embeddable build in build-win/test-python whose python312._pth names
# build-win/test-site: the Windows wheels of scripts/windows/test-requirements.txt, our wheel
# (installed as pip would on Windows) and scripts/windows/sitecustomize.py, which closes Wine 8's
# gaps. Its _wmi.pyd is removed: WMI fails under Wine, and platform then reads the registry.
VERSION="$(kelvane_version)"
WHEEL="dist/kelvane-$VERSION-cp312-cp312-win_amd64.whl"
TESTPY="$WIN/test-python"
SITE="$WIN/test-site"
REQS=scripts/windows/test-requirements.txt
pip_win=(-q --platform win_amd64 --python-version 3.12 --only-binary=:all:)

# The wheels the suite needs, downloaded once; the test site is made again when its inputs change.
stamp="$(cat "$REQS" scripts/windows/sitecustomize.py | sha256sum | cut -c1-16)"
if [ "$(cat "$SITE/.stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "== Windows wheels for the tests ($REQS)"
  mkdir -p "$CACHE/wheels"
  pip_windows download "${pip_win[@]}" -d "$CACHE/wheels" -r "$REQS" \
    || die "could not download the Windows wheels of $REQS from PyPI"
  rm -rf "$SITE.tmp"
  pip_windows install "${pip_win[@]}" --no-index --find-links "$CACHE/wheels" --target "$SITE.tmp" -r "$REQS" \
    || die "could not install the Windows wheels of $REQS into $SITE.tmp"
  cp scripts/windows/sitecustomize.py "$SITE.tmp/"
  echo "$stamp" >"$SITE.tmp/.stamp"
  rm -rf "$SITE" && mv "$SITE.tmp" "$SITE"
fi
pip_windows install "${pip_win[@]}" --no-deps --upgrade --target "$SITE" "$WHEEL" || die "could not install $WHEEL"
[ -f "$SITE/Kelvane.cp312-win_amd64.pyd" ] || die "$WHEEL did not install into $SITE"
[ -f "$SITE/kelvane_lab/_native.cp312-win_amd64.pyd" ] || die "$WHEEL holds no kelvane_lab/_native (the lab's native table)"

win_path() { printf 'Z:%s' "$1" | tr / '\\'; }
if [ ! -f "$TESTPY/.complete" ]; then
  rm -rf "$TESTPY" && cp -r "$PYWIN/cp312" "$TESTPY"
  rm -f "$TESTPY/_wmi.pyd"
  printf '%s\r\n' python312.zip . "$(win_path "$SITE")" "import site" >"$TESTPY/python312._pth"
  touch "$TESTPY/.complete"
fi

# Wine's code page follows the Unix locale: pin it to the one the Windows tests expect (cp1252).
export LC_ALL=C.UTF-8 LANG=C.UTF-8
