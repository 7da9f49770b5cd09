"""scripts/apt-get.sh, the set-up scripts' apt-get: it waits, bounded, while another process holds the
package manager's lock, then names that process. Run on a lock file of the test's own (never the
machine's), with apt-get, sudo and sleep replaced on the PATH: the stand-in sleep only records."""
from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.posix_only("a bash script, and /proc/locks")

# Stand-ins: apt-get records its arguments; sleep records each call and, on the call that
# RELEASE_AT names, removes the lock file (a new one at that path is free); sudo runs its command.
_STUBS = {
    "apt-get": 'echo "$*" >> "$LOG.apt"\n',
    "sleep": 'echo "$1" >> "$LOG.sleep"\n'
             '[ "$(wc -l < "$LOG.sleep")" != "${RELEASE_AT:-0}" ] || rm -f "$LOCK"\n',
    "sudo": 'exec "$@"\n',
}


def _run(tmp_path: Path, lock: Path, *, wait: int, release_at: int = 0):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir(exist_ok=True)
    for name, body in _STUBS.items():
        (bin_dir / name).write_text("#!/bin/sh\n" + body)
        (bin_dir / name).chmod(0o755)
    log = tmp_path / "log"
    env = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}", LOG=str(log), LOCK=str(lock),
               RELEASE_AT=str(release_at), KELVANE_APT_WAIT=str(wait),
               KELVANE_APT_LOCKS=f"{tmp_path / 'no-such-lock'} {lock}")
    done = subprocess.run(["bash", "-c", '. scripts/apt-get.sh && apt_get install -y gtest'],
                          cwd=ROOT, env=env, capture_output=True, text=True, timeout=600)

    def lines(suffix):
        path = Path(f"{log}.{suffix}")
        return path.read_text().splitlines() if path.exists() else []
    return done, lines("apt"), lines("sleep")


@pytest.fixture
def held_lock(tmp_path):
    """A lock file held, as dpkg holds its lock, by another process: (path, "PID (NAME)")."""
    lock = tmp_path / "lock"
    lock.touch()
    holder = subprocess.Popen([sys.executable, "-c", "import fcntl, sys\nf = open(sys.argv[1], 'w')\n"
                               "fcntl.lockf(f, fcntl.LOCK_EX)\nprint(flush=True)\nsys.stdin.read()", str(lock)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        holder.stdout.readline()   # it holds the lock now
        name = Path(f"/proc/{holder.pid}/comm").read_text().strip()
        yield lock, f"{holder.pid} ({name})"
    finally:
        holder.stdin.close()
        holder.wait(timeout=600)


def test_a_free_package_manager_is_used_at_once(tmp_path):
    lock = tmp_path / "lock"
    lock.touch()
    done, apt, slept = _run(tmp_path, lock, wait=600)
    assert done.returncode == 0 and done.stdout == done.stderr == "", done.stderr
    assert apt == ["-o DPkg::Lock::Timeout=600 install -y gtest"] and slept == []


def test_a_busy_package_manager_is_waited_for_then_used(tmp_path, held_lock):
    lock, holder = held_lock
    done, apt, slept = _run(tmp_path, lock, wait=600, release_at=3)
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"== waiting up to 600s for the package manager: {lock}, held by {holder}\n"
    assert slept == ["1"] * 3 and apt == ["-o DPkg::Lock::Timeout=597 install -y gtest"]


def test_a_package_manager_busy_past_the_wait_fails_naming_the_holder(tmp_path, held_lock):
    lock, holder = held_lock
    done, apt, slept = _run(tmp_path, lock, wait=5)
    assert done.returncode == 1 and apt == [] and slept == ["1"] * 5
    assert done.stderr == f"apt-get install: the package manager is still busy after 5s: {lock}, held by {holder}\n"
