"""Several hosts starting at once on the same page files: each load of Add_strategy_Kelvane runs in its
own interpreter, all released together, while this process samples both files. Every sample must be a
whole file (the original or one with some of its blocks in), and afterwards each file is fully patched
with each block once, and nothing else is left in the folder."""
from __future__ import annotations

import itertools
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

from installer_fixtures import copy_panel, installer_in_this_process, load_installer, panel  # noqa: F401

ROUNDS = 12
LOADS = max(2, min(4, os.cpu_count() or 2))
WALL_BUDGET = 6.0  # seconds for all rounds together; a slow machine runs fewer rounds
PAGE_FILES = ("index.html", "scripts.js")

# Each child waits, busy, for the start file, so that the loads begin within microseconds of each other.
_CHILD = """
import os, sys
folder, start = sys.argv[1], sys.argv[2]
sys._MEIPASS = folder
while not os.path.exists(start):
    pass
import Add_strategy_Kelvane
"""


def _steps():
    A = installer_in_this_process()
    return {
        "index.html": [
            lambda p: A.add_code_after_line(p, A.code1, '<option value="Vellumor">Vellumor</option> '),
            lambda p: A.add_code_after_two_lines(p, A.code2, ' ' * 40 + (
                '<input type="number" id="brellin_center_input" name="brellin_center" '
                'placeholder="Your lucky number" min="1" max="36">')),
        ],
        "scripts.js": [
            lambda p: A.add_code_after_line(p, A.code3, "toggleTesselOptions();"),
            lambda p: A.add_code_after_three_lines(p, A.code4, 'brellinInput.value = "";', 3),
        ],
    }


def whole_states(work: Path) -> dict[str, dict[bytes, str]]:
    """For each page file, every whole text it may hold: the original and each subset of its blocks
    inserted in the run's order, as bytes, mapped to a name for messages."""
    original = copy_panel(work / "original")
    states: dict[str, dict[bytes, str]] = {}
    for name, steps in _steps().items():
        states[name] = {}
        for k in range(len(steps) + 1):
            for subset in itertools.combinations(range(len(steps)), k):
                p = work / f"{name}.{'-'.join(map(str, subset)) or 'none'}"
                shutil.copyfile(original / name, p)
                for i in subset:
                    steps[i](str(p))
                states[name][p.read_bytes()] = "+".join(f"block{i + 1}" for i in subset) or "original"
    return states


def _child_env() -> dict[str, str]:
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    env.pop("PYTHONSTARTUP", None)
    return env


def _sample(folder: Path, states, seen: dict[str, set[str]], refused: list[int]) -> list[str]:
    faults = []
    for name in PAGE_FILES:
        try:
            data = (folder / name).read_bytes()
        except (PermissionError, FileNotFoundError):
            # Windows: opening a file at the instant it is replaced can be refused; never a torn file.
            refused[0] += 1
            continue
        state = states[name].get(data)
        if state is None:
            faults.append(f"{name}: a torn or unknown file of {len(data)} bytes")
        else:
            seen[name].add(state)
    return faults


def test_concurrent_loads_never_tear_a_file_and_leave_each_block_once(tmp_path):
    states = whole_states(tmp_path / "states")
    patched = {name: next(b for b, s in states[name].items() if s == "block1+block2") for name in PAGE_FILES}
    env = _child_env()
    seen: dict[str, set[str]] = {name: set() for name in PAGE_FILES}
    refused, samples, rounds = [0], 0, 0
    deadline = time.monotonic() + WALL_BUDGET
    while rounds < ROUNDS and (rounds == 0 or time.monotonic() < deadline):
        folder = copy_panel(tmp_path / f"round{rounds}" / "panel")
        start = folder.parent / "start"
        children = [subprocess.Popen([sys.executable, "-c", _CHILD, str(folder), str(start)], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    for _ in range(LOADS)]
        try:
            start.touch()
            faults: list[str] = []
            while any(c.poll() is None for c in children):
                faults += _sample(folder, states, seen, refused)
                samples += 1
            outputs = [c.communicate(timeout=600) for c in children]
        finally:
            for c in children:
                if c.poll() is None:
                    c.kill()
        assert faults == [], (rounds, faults[:5])
        for c, (out, err) in zip(children, outputs):
            assert c.returncode == 0 and out == "" and err == "", (rounds, out, err)
        for name in PAGE_FILES:
            assert (folder / name).read_bytes() == patched[name], (rounds, name, states[name].get(
                (folder / name).read_bytes(), "a torn or unknown file"))
        assert sorted(p.name for p in folder.iterdir()) == sorted(PAGE_FILES), rounds
        rounds += 1
    print(json.dumps({"rounds": rounds, "loads_per_round": LOADS, "samples": samples,
                      "refused_reads": refused[0], "states_seen": {k: sorted(v) for k, v in seen.items()}}))


# ---- the lock and the refused replace, one load at a time --------------------------------------

# The child's clock, from `start` on: time.sleep moves time.time on instead of sleeping, and is recorded.
_FAKE_CLOCK = """
import time
_now = [{start!r}]
slept = []
def _sleep(s):
    slept.append(s); _now[0] += s
time.sleep = _sleep
time.time = lambda: _now[0]
"""
_REPORT = "print('@@' + json.dumps({'slept': slept}))"
LOCK = ".Add_strategy_Kelvane.lock"


def _slept(done) -> list[float]:
    return json.loads(done.stdout.rsplit("@@", 1)[1])["slept"]


def _fully_patched(folder: Path, states) -> bool:
    return all(states[n].get((folder / n).read_bytes()) == "block1+block2" for n in PAGE_FILES)


@pytest.fixture(scope="module")
def states(tmp_path_factory):
    return whole_states(tmp_path_factory.mktemp("states"))


_REFUSE_LOCK = """
import os
_open = os.open
def _refusing(path, *args, **kwargs):
    if os.path.basename(path) == LOCK:
        raise PermissionError(13, "Permission denied")
    return _open(path, *args, **kwargs)
os.open = _refusing
""".replace("LOCK", repr(LOCK))

# Removing the lock is refused `times` times (-1: for good), as Windows does while another process
# has it open.
_REFUSE_REMOVAL = """
import os
_unlink, refusals = os.unlink, [{times}]
def _refusing(path, *args, **kwargs):
    if os.path.basename(path) == LOCK and refusals[0] != 0:
        refusals[0] -= 1
        raise PermissionError(13, "Access is denied")
    return _unlink(path, *args, **kwargs)
os.unlink = _refusing
""".replace("LOCK", repr(LOCK))


@pytest.mark.parametrize("age, before, waits, left", [
    (3600.0, "", (0.0, 0.0), []),      # left by a crashed process long ago: removed at once
    (-3600.0, "", (0.0, 0.0), []),     # dated an hour ahead by a wrong clock: no run of now, removed too
    (0.0, "", (10.0, 10.1), []),       # made by a start that never ends: waited for until it counts as stale
    (None, _REFUSE_LOCK, (0.09, 0.091), []),  # a folder that takes no lock: a moment, then unlocked
    (3600.0, _REFUSE_REMOVAL.format(times=3), (0.03, 0.031), []),  # its removal refused for a moment
    # made by a start that never ends and, once stale, refused removal for good: 20 s in all, then unlocked
    (0.0, _REFUSE_REMOVAL.format(times=-1), (20.0, 20.02), [LOCK]),
])
def test_a_lock_left_behind_or_refused_delays_a_start_at_most_briefly(panel, states, age, before, waits, left):
    now = time.time()
    if age is not None:
        lock = panel / LOCK
        lock.touch()
        os.utime(lock, (now - age, now - age))
    done = load_installer(panel, before=_FAKE_CLOCK.format(start=now) + before, after=_REPORT)
    assert done.returncode == 0 and done.lines == [], done.stderr
    slept = _slept(done)
    assert waits[0] <= sum(slept) <= waits[1] and set(slept) <= {0.01}
    assert _fully_patched(panel, states)
    assert sorted(p.name for p in panel.iterdir()) == sorted(PAGE_FILES + tuple(left))


@pytest.mark.parametrize("times, left", [
    (3, []),         # another start let go of it: removed, so the next start does not wait
    (-1, [LOCK]),    # held open all along: left to go stale, and the run ends as usual
])
def test_a_refused_removal_of_the_runs_own_lock_is_tried_again_for_a_moment(panel, states, times, left):
    done = load_installer(panel, before=_FAKE_CLOCK.format(start=time.time()) + _REFUSE_REMOVAL.format(times=times),
                          after=_REPORT)
    assert done.returncode == 0 and done.lines == [], done.stderr
    assert _fully_patched(panel, states)
    assert sorted(p.name for p in panel.iterdir()) == sorted(PAGE_FILES + tuple(left))
    slept = _slept(done)
    assert set(slept) <= {0.01} and len(slept) == (3 if times == 3 else 19)


_REFUSE_REPLACE = """
import os
_replace, refusals = os.replace, [{times}]
def _refusing(src, dst):
    if os.path.basename(dst) == "index.html" and refusals[0] != 0:
        refusals[0] -= 1
        raise PermissionError(13, "Access is denied")
    return _replace(src, dst)
os.replace = _refusing
"""


@pytest.mark.parametrize("times, lines, html_state", [
    (3, [], "block1+block2"),                                         # the host let go of it
    (-1, ["An error occurred: [Errno 13] Access is denied"] * 2, "original"),  # held open all along
])
def test_a_refused_replace_is_tried_again_for_a_moment(panel, states, times, lines, html_state):
    done = load_installer(panel, before=_FAKE_CLOCK.format(start=time.time()) + _REFUSE_REPLACE.format(times=times),
                          after=_REPORT)
    assert done.returncode == 0 and done.lines == lines, done.stderr
    assert states["index.html"][(panel / "index.html").read_bytes()] == html_state
    assert states["scripts.js"][(panel / "scripts.js").read_bytes()] == "block1+block2"
    assert sorted(p.name for p in panel.iterdir()) == sorted(PAGE_FILES)  # temporary files removed
    slept = _slept(done)
    assert set(slept) <= {0.01} and len(slept) == (3 if times == 3 else 2 * 49)
