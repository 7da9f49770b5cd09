# Sourced by scripts/windows/common.sh and scripts/leftovers.sh: wine_server_dir PREFIX prints the
# folder where the Wine server of PREFIX keeps its socket and lock, named after the prefix's device
# and inode in hex (server-DEV-INODE), or nothing when there is none. Debian's Wine 8 makes it in a
# folder of the prefix's own, /tmp/wine-XXXXXX, whose name it records in PREFIX/wineserver (and
# makes again under that name when it is gone); Wine's own builds use /tmp/.wine-UID, shared by all
# of the user's prefixes. Wine leaves the folder behind when its server exits.
wine_server_dir() {
  local prefix="$1" id name base
  [ -d "$prefix" ] || return 0
  id="server-$(stat -c %D "$prefix")-$(printf %x "$(stat -c %i "$prefix")")"
  if [ -f "$prefix/wineserver" ]; then
    name="$(cat "$prefix/wineserver")"
    case "$name" in "" | . | .. | */*) return 0 ;; esac
    for base in "${TMPDIR:-/tmp}" /tmp; do
      [ -d "$base/$name/$id" ] && { printf '%s\n' "$base/$name/$id"; return 0; }
    done
  elif [ -d "/tmp/.wine-$(id -u)/$id" ]; then
    printf '%s\n' "/tmp/.wine-$(id -u)/$id"
  fi
  return 0   # none is no error (callers run under set -e)
}
