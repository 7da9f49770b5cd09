# Sourced by scripts/test.sh: checks that a run leaves nothing new in the user's home folder or
# the system's temporary folder. The run keeps its own files in its own folders (TMPDIR, matplotlib's
# MPLCONFIGDIR, the browser's profile and XDG folders, the Wine prefix under build-win/), so
# anything new there is a fault.
#   leftovers_start DIR   lists what is there now into DIR, a folder of the run's own: $HOME three
#                         levels deep, the temporary folder ($TMPDIR, else /tmp) and /tmp two
#                         levels deep (Wine's server folders, /tmp/.wine-UID/server-*, are always
#                         under /tmp)
#   leftovers_check       lists what is new since then
# Only entries owned by this user count. Left out: the checkout itself and pip's cache (the user's
# own package cache, which pip fills by design). Other programs of the same user may write there
# during the run, and a listing cannot tell whose an entry is, so what is new is listed and fails
# the check only where nothing else runs: in CI (CI set, as CI services do) or with
# KELVANE_LEFTOVERS=fail; elsewhere it is a warning (KELVANE_LEFTOVERS=warn forces that).
# Wine's server folder of this tree's own prefix is named after the prefix's device and inode
# (scripts/windows/server-dir.sh), so it is told apart: this run's for certain.
LEFTOVERS_DIR=""
LEFTOVERS_TMP=""

# The folders left out: the checkout and pip's cache.
leftovers_kept() { printf '%s\n' "$ROOT" "${PIP_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/pip}"; }

leftovers_list() {
  local uid prune=() p
  uid="$(id -u)"
  while IFS= read -r p; do prune+=(-path "$p" -o); done < <(leftovers_kept)
  {
    find "$HOME" -mindepth 1 -maxdepth 3 -xdev \( "${prune[@]}" -false \) -prune -o -user "$uid" -print
    for t in "$LEFTOVERS_TMP" /tmp; do
      find "$t" -mindepth 1 -maxdepth 2 -xdev \( "${prune[@]}" -false \) -prune -o -user "$uid" -print
    done
  } 2>/dev/null | LC_ALL=C sort -u
}

leftovers_start() {
  LEFTOVERS_TMP="${TMPDIR:-/tmp}"
  LEFTOVERS_TMP="${LEFTOVERS_TMP%/}"
  LEFTOVERS_DIR="$1"
  rm -rf "$LEFTOVERS_DIR" && mkdir -p "$LEFTOVERS_DIR"
  leftovers_list >"$LEFTOVERS_DIR/before"
}

source "$(dirname "${BASH_SOURCE[0]}")/windows/server-dir.sh"

leftovers_check() {
  local new ours mode="${KELVANE_LEFTOVERS:-}"
  [ -n "$mode" ] || { [ -n "${CI:-}" ] && [ "${CI:-}" != false ] && [ "${CI:-}" != 0 ] && mode=fail || mode=warn; }
  leftovers_list >"$LEFTOVERS_DIR/after"
  # New entries, each shown once: the topmost new folder stands for what it holds. A folder made
  # only to hold a left-out one (~/.cache for pip's cache on a fresh home) does not count.
  leftovers_kept >"$LEFTOVERS_DIR/kept"
  new="$(LC_ALL=C comm -13 "$LEFTOVERS_DIR/before" "$LEFTOVERS_DIR/after" | awk -v kept="$LEFTOVERS_DIR/kept" '
    BEGIN { while ((getline k < kept) > 0) keep[++n] = k }
    { for (i = 1; i <= n; i++) if (index(keep[i], $0 "/") == 1) next }
    top != "" && index($0, top "/") == 1 { next }
    { print; top = $0 }')"
  rm -rf "$LEFTOVERS_DIR"
  if [ -z "$new" ]; then
    echo "== nothing new in $HOME or ${LEFTOVERS_TMP}$([ "$LEFTOVERS_TMP" = /tmp ] || echo " or /tmp")"
    return 0
  fi
  local win="${KELVANE_WIN_BUILD:-build-win}"
  case "$win" in /*) ;; *) win="$ROOT/$win" ;; esac
  ours="$(wine_server_dir "$win/prefix")"
  echo "== new in the home folder or the temporary folder since the run started:"
  while IFS= read -r entry; do
    if [ -n "$ours" ] && { [ "$entry" = "$ours" ] || [ "$entry" = "$(dirname "$ours")" ]; }; then
      echo "  $entry   (this tree's Wine server folder: left by this run)"
    else
      echo "  $entry"
    fi
  done <<<"$new"
  if [ "$mode" = fail ]; then
    echo "the run left these behind (or another program made them meanwhile)" >&2
    return 1
  fi
  echo "  (a warning here, as other programs may have made them meanwhile; CI=true or"
  echo "   KELVANE_LEFTOVERS=fail makes it fail)"
}
