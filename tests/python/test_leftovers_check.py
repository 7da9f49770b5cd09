"""scripts/leftovers.sh, the test command's last stage: what is new in the home folder and the
temporary folder since the run started, on a home and a TMPDIR of the test's own. (/tmp itself is
listed too, for Wine's server folders; other programs write there, so only the test's own lines
are asserted.)"""
from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.posix_only("a bash script")

# Between the two listings, what a careless run leaves: a browser's crash reports, GLib's cache
# (in a ~/.cache made for it), a temporary file; and what is left out: pip's cache, the checkout.
MAKE = """
mkdir -p "$HOME/.config/chromium/Crash Reports/pending" "$HOME/.cache/pip/http" "$HOME/.cache/dconf"
touch "$TMPDIR/tmpabc" "$ROOT/new-in-checkout"
"""


@pytest.mark.parametrize("ci, status", [("", 0), ("true", 1)])
def test_new_entries_are_listed_and_fail_only_in_ci(tmp_path, ci, status):
    home, tmp, checkout = tmp_path / "home", tmp_path / "tmp", tmp_path / "home" / "src" / "kelvane"
    for folder in (home / ".config", tmp, checkout):
        folder.mkdir(parents=True)
    env = dict(os.environ, HOME=str(home), TMPDIR=str(tmp), ROOT=str(checkout), CI=ci)
    # The caller's own settings stay out, and the sanitizer runtime the reliability stage preloads:
    # the script's tools (awk) are not ours to check.
    for name in ("KELVANE_LEFTOVERS", "PIP_CACHE_DIR", "XDG_CACHE_HOME", "LD_PRELOAD"):
        env.pop(name, None)
    script = (f'. {ROOT}/scripts/leftovers.sh && leftovers_start "$ROOT/build/leftovers" && '
              f'{MAKE} leftovers_check')
    done = subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == status, done.stderr
    listed = [line.strip() for line in done.stdout.splitlines()
              if line.strip().startswith(str(tmp_path))]
    assert listed == [f"{home}/.cache/dconf", f"{home}/.config/chromium", f"{tmp}/tmpabc"]
    assert ("makes it fail" in done.stdout) == (status == 0)
