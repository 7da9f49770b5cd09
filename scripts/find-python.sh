# Sourced by the scripts: find_python X.Y prints the newest pyenv CPython X.Y (else python X.Y on
# the PATH), or nothing when there is none.
find_python() {
  local found="" d
  if command -v pyenv >/dev/null; then
    for d in "$(pyenv root)"/versions/"$1"*; do [ -x "$d/bin/python3" ] && found="$d/bin/python3"; done
  fi
  [ -n "$found" ] || found="$(command -v "python$1" || true)"
  printf '%s' "$found"
}
