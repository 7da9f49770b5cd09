"""No reference or memory leaks: each public function and whole live sessions run many times in
this one process, error paths included (host exceptions, bad forms, missing files), while the
interpreter's object count, its allocated blocks, tracemalloc's traced memory and the process's
RSS stay flat, and the objects the host passed in keep their reference counts.

A leak grows a figure in every stretch of runs; noise does not. So each action runs a warm-up,
then two equal stretches, and a figure counts as leaking only when it grows in both by more than
its allowance. KELVANE_LEAK_ROUNDS sets a stretch's length for the sessions (default 200); the
figures per 1000 runs are printed (pytest -s shows them)."""
import contextlib
import ctypes
import gc
import io
import json
import os
import sys
import tracemalloc

import pytest

import Kelvane
import Wheelsim
from simhost.scripted import ScriptedHost, install
from installer_fixtures import installer_in_this_process

# Under the sanitizers ASan's quarantine holds freed memory back, so RSS says nothing there,
# and every run is slower.
UNDER_ASAN = "asan" in os.environ.get("LD_PRELOAD", "")
ROUNDS = int(os.environ.get("KELVANE_LEAK_ROUNDS", "100" if UNDER_ASAN else "200"))

# Growth allowed over one stretch, whatever its length: a leak of one object or one block per
# run exceeds these from 100 runs on, a C++ leak of 1 KiB per run (heap) from 100 runs on.
ALLOWANCE = {"objects": 60, "blocks": 60, "traced": 64 * 1024, "heap": 96 * 1024, "rss": 2 * 1024 * 1024}


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
                 "fordblks", "keepcost")]


def _heap_in_use():
    """Bytes the C library's malloc has handed out and not had back (C++ and interpreter alike):
    exact, unlike RSS. None where the C library cannot tell (or ASan's allocator stands in)."""
    if UNDER_ASAN:
        return None
    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except (OSError, AttributeError, TypeError):   # TypeError: no process handle on Windows
        return None
    mallinfo2.restype = _MallInfo2
    info = mallinfo2()
    return info.uordblks + info.hblkhd


def _fresh(text):
    """A string object of our own (not interned, not shared with the code), for refcounting."""
    return "".join(list(text))


def _figures():
    # The interpreter's method cache keeps up to 4096 attribute names alive (each lookup by a new
    # name object fills a slot): bounded, but it would read as growth.
    sys._clear_type_cache()
    gc.collect()
    gc.collect()
    return {"objects": len(gc.get_objects()), "blocks": sys.getallocatedblocks(),
            "traced": tracemalloc.get_traced_memory()[0], "rss": _rss(), "heap": _heap_in_use()}


class _MemoryCounters(ctypes.Structure):
    _fields_ = [("cb", ctypes.c_uint32), ("PageFaultCount", ctypes.c_uint32)] + [
        (name, ctypes.c_size_t) for name in
        ("PeakWorkingSetSize", "WorkingSetSize", "QuotaPeakPagedPoolUsage", "QuotaPagedPoolUsage",
         "QuotaPeakNonPagedPoolUsage", "QuotaNonPagedPoolUsage", "PagefileUsage", "PeakPagefileUsage")]


def _rss():
    """The process's resident memory: its working set on Windows, /proc's count elsewhere."""
    if os.name == "nt":
        counters = _MemoryCounters(cb=ctypes.sizeof(_MemoryCounters))
        kernel32 = ctypes.WinDLL("kernel32")
        kernel32.GetCurrentProcess.restype = ctypes.c_void_p
        if not kernel32.K32GetProcessMemoryInfo(ctypes.c_void_p(kernel32.GetCurrentProcess()),
                                                ctypes.byref(counters), counters.cb):
            raise ctypes.WinError()
        return counters.WorkingSetSize
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def _stretches(action, rounds, warmup, traced):
    """Figures after a warm-up and after each of two stretches of `rounds` runs."""
    if traced:
        tracemalloc.start()
    try:
        for _ in range(warmup):
            action()
        marks = [_figures()]
        for _ in range(2):
            for _ in range(rounds):
                action()
            marks.append(_figures())
    finally:
        tracemalloc.stop()
    return {k: [None if marks[i][k] is None else marks[i + 1][k] - marks[i][k] for i in range(2)]
            for k in marks[0]}


def assert_flat(action, rounds, warmup=None, label="", rss=True):
    """Runs action() for a warm-up and two stretches of `rounds`, first under tracemalloc, then
    without it for the heap and RSS (tracemalloc's own tables grow as it meets new tracebacks);
    fails on steady growth of any figure."""
    warmup = warmup if warmup is not None else max(10, rounds // 4)
    growth = _stretches(action, rounds, warmup, traced=True)
    del growth["rss"], growth["heap"]
    if rss and not UNDER_ASAN:
        untraced = _stretches(action, rounds, warmup, traced=False)
        growth["rss"] = untraced["rss"]
        if None not in untraced["heap"]:
            growth["heap"] = untraced["heap"]
    per_1000 = {k: round(sum(growth[k]) * 1000 / (2 * rounds)) for k in ALLOWANCE if k in growth}
    print(f"\n[leaks] {label}: growth per 1000 runs {per_1000}")
    leaking = {k: growth[k] for k in ALLOWANCE if k in growth and min(growth[k]) > ALLOWANCE[k]}
    assert not leaking, f"{label}: steady growth over {rounds} runs per stretch: {leaking}"


@pytest.fixture
def appdata(tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    return tmp_path / "Zentaro_Roulette" / "form_data.txt"


# --- live sessions -------------------------------------------------------------------------------

class Version:
    """The host's version value: handed on unchanged, never copied."""


CASINO, TABLE, CURRENCY, TO = _fresh("Casino_Leak"), _fresh("Table 9"), _fresh("EUR"), _fresh("p@x.org")
VERSION = Version()
CHIPS = [float(v) / 10 for v in (1, 5, 10, 20, 50, 100)]   # fresh float objects
BASE, BALANCE, GOAL, LOSS = float("1.0"), float("100.0"), float("5.0"), float("40.0")

NUMBERS = [
    ["dozens", [], "ftw"],
    ["columns", "1,2,3", "plague", 2, 0, 0, None, []],
    ["dozens", [], "ultimate", 0, 2, 2, "6ds", ["slut", "rarest", "static 1&3"]],
    ["columns", [], "reverse slut", 3, 1, 1, "black", "ftw, plague"],
    ["dozens", [], "rarest", "x", None, "none", 7, None],
]


class Boom(Exception):
    pass


def _session(i, appdata_file):
    """One session of a rotating kind; checks its outcome (None, or the expected error)."""
    host = ScriptedHost(seed=i, chips=CHIPS)
    kind = i % 8
    expected = None
    number = NUMBERS[i % len(NUMBERS)]
    if kind == 5:       # the host fails mid-session: its own exception object comes out
        expected = Boom("table gone")
        host.on("can_I_bet", *[True] * (3 + i % 5), expected)
    elif kind == 6:     # options from the form-data file
        number = 0
        appdata_file.parent.mkdir(parents=True, exist_ok=True)
        if i % 3 == 0:
            appdata_file.write_text('{"klv_family": "columns", "klv_option": "slut", "reset": "2"}')
        elif i % 3 == 1:
            appdata_file.write_text("{not json")
            expected = ValueError
        else:
            appdata_file.write_text('{"steps": "1,2,abc"}')
            expected = ValueError
    elif kind == 7:     # a result the host cannot read, and a live graph that fails on run()
        host.on("result_check", None, "x", 3.5)
        host.fail("LiveGraph.run", Boom("no window"))
        expected = Boom
    install(Kelvane, host)
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            result = Kelvane.Kelvane_Strategy(CASINO, TABLE, CURRENCY, BASE, BALANCE, GOAL, LOSS, number,
                                              TO, VERSION, kind in (3, 7))
        assert expected is None, f"session {i} should have raised {expected!r}"
        assert result is None
    except Exception as e:
        if expected is None:
            raise
        if isinstance(expected, BaseException):
            assert e is expected
        else:
            assert isinstance(e, expected), e
    finally:
        host.uninstall()


def test_live_sessions_leak_nothing_and_keep_the_hosts_references(appdata):
    watched = [CASINO, TABLE, CURRENCY, TO, VERSION, BASE, BALANCE, GOAL, LOSS, *CHIPS, *NUMBERS]
    gc.collect()
    before = [sys.getrefcount(o) for o in watched]
    counter = iter(range(10**9))
    assert_flat(lambda: _session(next(counter), appdata), ROUNDS, label="live sessions")
    gc.collect()
    after = [sys.getrefcount(o) for o in watched]
    changed = [(repr(o), b, a) for o, b, a in zip(watched, before, after) if a != b]
    assert not changed, f"reference counts changed (object, before, after): {changed}"


# --- the form-data functions ---------------------------------------------------------------------

FORMS = [
    {},
    {"kelvane_type": "Columns", "steps": "[1, 2, 4]", "mode": "  Slut ", "reset": "2.9", "klv_wait": "3",
     "x": "0", "wait_action": "black", "selected_modes": ["ftw", "plague"]},
    {"steps": "1;2;3", "kelvane_reset_losses": "abc", "reset": -3, "wait": None, "X": "none",
     "klv_ultimate": "ftw, ,rarest", "mode": None},
    {"steps": [2, "3"], "wait_n": "inf", "wait_after": 4, "type": 7, "reset": [1]},
]
BAD_FORMS = [({"steps": "1,2,abc"}, ValueError), ({"steps": None}, ValueError), ([], TypeError),
             ("form", TypeError), (None, TypeError), ({"steps": [1, "x"]}, ValueError)]


def test_process_kelvane_data_leaks_nothing():
    refs = [sys.getrefcount(f) for f in FORMS]

    def action():
        for form in FORMS:
            assert len(Kelvane.process_kelvane_data(form)) == 8
        for form, error in BAD_FORMS:
            with pytest.raises(error):
                Kelvane.process_kelvane_data(form)

    assert_flat(action, 300, label="process_kelvane_data (10 forms)")
    assert [sys.getrefcount(f) for f in FORMS] == refs


def test_read_data_from_file_leaks_nothing(tmp_path):
    good, empty, bad = tmp_path / "good.txt", tmp_path / "empty.txt", tmp_path / "bad.txt"
    good.write_text(json.dumps(FORMS[1]))
    empty.write_text("")
    bad.write_text("  ")

    def action():
        assert Kelvane.read_data_from_file(str(good)) == FORMS[1]
        assert Kelvane.read_data_from_file(str(empty)) is None
        with pytest.raises(ValueError):
            Kelvane.read_data_from_file(str(bad))
        with pytest.raises(FileNotFoundError):
            Kelvane.read_data_from_file(str(tmp_path / "missing.txt"))
        if os.name == "nt":   # a folder's size is 0 there: the empty-file path
            assert Kelvane.read_data_from_file(str(tmp_path)) is None
        else:
            with pytest.raises(IsADirectoryError):
                Kelvane.read_data_from_file(str(tmp_path))

    assert_flat(action, 300, label="read_data_from_file (5 files)")


# --- offline analysis ----------------------------------------------------------------------------

@pytest.fixture
def wheel():
    """Spins from the stand-in wheel's own fast source; a table with two chips."""
    host = install(Kelvane, ScriptedHost(chips=CHIPS[2:4]), wheel=False)
    Wheelsim.seed(7)
    yield host
    Wheelsim.reset()
    host.uninstall()


def test_simulator_leaks_nothing(wheel):
    original = Wheelsim.spin_wheel

    def broken_wheel():
        raise Boom("wheel")

    def action():
        assert Kelvane.Kelvane_Simulator(BASE, BALANCE, 10, 50) in ("yes", "no")
        Wheelsim.spin_wheel = broken_wheel
        try:
            with pytest.raises(Boom):
                Kelvane.Kelvane_Simulator(1, 100, 10, 50)
        finally:
            Wheelsim.spin_wheel = original

    assert_flat(action, 300, label="Kelvane_Simulator")


def test_percentage_and_optimal_base_unit_leak_nothing(wheel):
    user = _fresh("user")
    refs = [sys.getrefcount(o) for o in (user, CASINO, *CHIPS)]

    # Each call runs 10000 simulated sessions (the optimal base unit one per chip), so a leak
    # inside a simulation shows in a few calls; leaks per call are the simulator test's part.
    def action():
        wheel.calls.clear()
        with contextlib.redirect_stdout(io.StringIO()):
            assert 0.0 <= Kelvane.Kelvane_Percentage(BASE, BALANCE, 2, 50, user) <= 100.0
            best = Kelvane.Kelvane_Optimal_Base_Unit(CASINO, TABLE, CURRENCY, 100, 2, 50, user)
        assert any(best[0] is chip for chip in CHIPS)     # the host's own object comes back

    assert_flat(action, 3, warmup=1, label="Kelvane_Percentage + Kelvane_Optimal_Base_Unit", rss=False)
    wheel.calls.clear()
    assert [sys.getrefcount(o) for o in (user, CASINO, *CHIPS)] == refs


# --- the installer's routines --------------------------------------------------------------------


def test_insertion_routines_leak_nothing(tmp_path):
    A = installer_in_this_process()
    page = tmp_path / "page.html"
    original = "<ul>\n  <li>a</li>\n</ul>\n" * 3

    def action():
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            page.write_text(original)
            A.add_code_after_line(str(page), "\n<li>k</li>\n", "<li>a</li>")
            A.add_code_after_two_lines(str(page), "\n<li>k</li>\n", "<ul>")
            A.add_code_after_three_lines(str(page), "<li>k</li>", "<ul>", 2)
            A.add_code_after_line(str(page), "x", "absent anchor")
            A.add_code_after_three_lines(str(tmp_path / "missing.js"), "x", "y")
            A.add_code_after_two_lines(str(page), 5, "<ul>")
        assert page.read_text().count("<li>k</li>") == 3
        assert out.getvalue().count("An error occurred: ") == 2

    assert_flat(action, 150, label="insertion routines (6 calls)")
