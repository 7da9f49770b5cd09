# Sourced by scripts/setup.sh and scripts/build-windows.sh: apt_get ARGS... runs apt-get ARGS (through
# sudo when not root, non-interactively) once no other process holds the package manager's locks. On a
# fresh cloud machine an unattended upgrade often holds them for minutes: each call waits up to
# KELVANE_APT_WAIT seconds (600) in all, then fails, naming the process that holds the lock.
# apt-get's own DPkg::Lock::Timeout covers an upgrade that takes the dpkg lock just after the check.
APT_LOCKS="${KELVANE_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}"

# "PID (NAME)" of a process holding a lock on file $1 (an fcntl or a flock lock, as /proc/locks lists
# them by device and inode), or nothing.
apt_lock_holder() {
  local id pid
  id="$(stat -L -c '%Hd %Ld %i' "$1" 2>/dev/null)" || return 0
  # shellcheck disable=SC2086
  id="$(printf '%02x:%02x:%s' $id)"
  # A waiter's line has "->" before its type; only holders count.
  pid="$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks 2>/dev/null)"
  [ -n "$pid" ] || return 0
  printf '%s (%s)' "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null || echo "not visible here")"
}

# The first of APT_LOCKS held by another process, as "LOCK, held by PID (NAME)", or nothing.
apt_lock_busy() {
  local lock holder
  for lock in $APT_LOCKS; do
    holder="$(apt_lock_holder "$lock")"
    if [ -n "$holder" ]; then printf '%s, held by %s' "$lock" "$holder"; return; fi
  done
}

apt_get() {
  local wait="${KELVANE_APT_WAIT:-600}" waited=0 busy sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  while busy="$(apt_lock_busy)"; [ -n "$busy" ]; do
    if [ "$waited" -ge "$wait" ]; then
      echo "apt-get $1: the package manager is still busy after ${wait}s: $busy" >&2
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "== waiting up to ${wait}s for the package manager: $busy"
    sleep 1
    waited=$((waited + 1))
  done
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$((wait - waited))" "$@" && return
  local rc=$?
  busy="$(apt_lock_busy)"
  [ -z "$busy" ] || echo "apt-get $1 failed while the package manager was busy: $busy" >&2
  return "$rc"
}
