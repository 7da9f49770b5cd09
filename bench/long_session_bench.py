"""One live session of 100,000 spins on the simulated table: does it stay flat?

The session is an ultimate one watching 7 modes with wait_n 10 and the live graph on, with a goal it
cannot reach, a loss limit it cannot pass and table maxima it never meets; the table ends it from
the host side at the 100,001st turn of the wheel (SessionOver, raised by the table). The clock never
sleeps. The host is simhost's simulated table with its own records bounded (the wheel history it
shows, its settlements) and a live graph that holds the series the strategy hands it, as a live
plot does, instead of simhost's recording graph, which copies both lists at every update: so the
process grows by what the strategy keeps, and the host's CPU per spin stays the same all session.

Two figures, each against its target:
  * CPU per spin (strategy and host calls, time.process_time) over the last 10,000 spins against
    the first 10,000 after a warm-up of 1000 spins (the history at its 1000-result cap), each the
    least of its ten stretches of 1000 spins (the figure least moved by other load): within 1.2x;
  * the process's memory growth from spin 1000 to the last against what the graph series
    themselves gained (the two lists and their elements, each object once): no more, but for the
    measure's own grain. Twice: the resident set against the series in the allocator's 16-byte
    size classes (grain: one 1 MiB arena); and the interpreter's traced allocations (tracemalloc,
    in a second session of the same length so that its cost stays out of the CPU figure) against
    the series by sys.getsizeof, the sizes tracemalloc sees (grain: 64 KiB of one-time blocks).
Run: KELVANE_BUILD_DIR=build-x python bench/long_session_bench.py [--spins N] [--no-tracemalloc]"""
import argparse
import collections
import ctypes
import gc
import linecache
import os
import sys
import time
import tracemalloc
import types
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "simhost"), str(ROOT)] + (
    [str(Path(os.environ["KELVANE_BUILD_DIR"]).resolve() / "strategy")] if "KELVANE_BUILD_DIR" in os.environ else [])
import Graphory  # noqa: E402,F401  (the host modules the strategy imports)
import Kelvane  # noqa: E402
import Orvanta  # noqa: E402,F401
from simhost import backend  # noqa: E402
from simhost.table import Table  # noqa: E402

WARMUP, WINDOW, STRETCH = 1000, 10_000, 1000
CPU_TARGET = 1.2
# What a growth figure may exceed the series by without growing with the session: for the resident
# set, one of the interpreter's 1 MiB arenas (it takes memory from the system by the arena); for the
# traced bytes, the few one-time allocations that fall between the two snapshots.
RSS_SLACK, TRACED_SLACK = 2 ** 20, 64 * 2 ** 10
MODES = ["static12", "static13", "static23", "ftw", "plague", "slut", "rarest"]
NUMBER = ["dozens", None, "ultimate", 0, 10, 3, "black", MODES]
PAGE = os.sysconf("SC_PAGE_SIZE")


class SessionOver(Exception):
    """The table's way of ending the session after its last spin."""


class BoundedTable(Table):
    """The simulated table keeping only what the strategy can read back of its history, and no
    settlements; it ends the session when the wheel would turn once more than `spins`, and calls
    `at_spin(n)` after the n-th turn."""

    def __init__(self, spins, at_spin, **kw):
        super().__init__(**kw)
        self.history = collections.deque(self.history, maxlen=1000)
        self.settlements = collections.deque(maxlen=1)
        self.refusals = 0
        self._last = spins
        self._at_spin = at_spin

    def spin(self):
        if self.spins >= self._last:
            raise SessionOver
        n = super().spin()
        self._at_spin(self.spins)
        return n

    def _refuse(self, action, reason):
        self.refusals += 1


class HeldGraph:
    """A live graph that shows the latest series it was handed: it holds those two lists."""

    def __init__(self, *args):
        self.xs, self.ys = [], []
        self.updates = 0

    def update_graph(self, label, xs, ys, stake):
        self.xs, self.ys = xs, ys
        self.updates += 1

    def keep_alive(self):
        pass

    def run(self):
        pass


class BenchHost(backend.SimulatedHost):
    def __init__(self, spins, at_spin):
        big = 10 ** 9
        super().__init__(seed=1, balance=big, maxima=(big,) * 7)
        self.table = BoundedTable(spins, at_spin, seed=1, balance=big, chips=self.table.chips,
                                  maxima=self.table.maxima)
        self.graph = None

    def LiveGraph(self, title, label, icon_path, initial_balance):
        self.graph = HeldGraph(title, label, icon_path, initial_balance)
        return self.graph


class _MallInfo2(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks",
                                               "fsmblks", "uordblks", "fordblks", "keepcost")]


def heap_in_use():
    """Bytes the C library's malloc has handed out (C++ and interpreter alike); None where unknown."""
    try:
        f = ctypes.CDLL(None).mallinfo2
    except (OSError, AttributeError):
        return None
    f.restype = _MallInfo2
    info = f()
    return info.uordblks + info.hblkhd


def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def figures():
    sys._clear_type_cache()
    gc.collect()
    return {"rss": rss(), "heap": heap_in_use(),
            "traced": tracemalloc.get_traced_memory()[0] if tracemalloc.is_tracing() else None}


def series_bytes(*lists, granule=1):
    """The lists and their elements, each object counted once (small ints are shared by all), each
    rounded up to `granule` bytes: 1 for what tracemalloc sees, 16 for what the interpreter's
    allocator hands out (its size classes go by 16 bytes)."""
    seen = set()
    total = 0
    for lst in lists:
        for o in (lst, *lst):
            if id(o) not in seen:
                seen.add(id(o))
                total += -(-sys.getsizeof(o) // granule) * granule
    return total


def session(spins, trace):
    """Runs one session; returns the CPU marks by spin, the figures before and at the end, the
    series size and the host."""
    marks = dict.fromkeys([*range(WARMUP, WARMUP + WINDOW + 1, STRETCH), *range(WARMUP + WINDOW, spins, WINDOW),
                           *range(spins - WINDOW, spins + 1, STRETCH)])
    taken = {}

    def at_spin(n):
        if n in marks:
            marks[n] = time.process_time()
        if n in (WARMUP, spins):
            # After the warm-up (the session's one-time allocations made) and after the last spin.
            key = "warm" if n == WARMUP else "end"
            xs, ys = host.graph.xs, host.graph.ys
            taken[key] = dict(figures(), series=series_bytes(xs, ys), held=series_bytes(xs, ys, granule=16),
                              points=len(xs), snapshot=tracemalloc.take_snapshot() if trace else None)
            if n == WARMUP:
                marks[n] = time.process_time()   # the figures' own cost stays out of the CPU windows
                taken["points"] = len(host.graph.xs)

    host = BenchHost(spins, at_spin)
    backend.install(host)
    Kelvane.time = types.SimpleNamespace(time=lambda: 0.0, sleep=lambda s: None)
    out = sys.stdout
    if trace:
        tracemalloc.start()
    sys.stdout = open(os.devnull, "w")
    try:
        Kelvane.Kelvane_Strategy("C", "T", "EUR", 0.1, 10 ** 9, 10 ** 9, 10 ** 9, NUMBER, "", None, True)
        raise RuntimeError("the session ended before its last spin")
    except SessionOver:
        pass
    finally:
        sys.stdout.close()
        sys.stdout = out
        if trace:
            tracemalloc.stop()
    return marks, taken, host


def mib(n):
    return f"{n / 2 ** 20:.2f} MiB"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--spins", type=int, default=100_000)
    ap.add_argument("--no-tracemalloc", action="store_true", help="skip the second, traced session")
    a = ap.parse_args()
    if a.spins < WARMUP + 2 * WINDOW:
        ap.error(f"--spins must be at least {WARMUP + 2 * WINDOW}")

    t0 = time.perf_counter()
    marks, taken, host = session(a.spins, trace=False)
    def per_spin(a, b):
        return (marks[b] - marks[a]) / (b - a) * 1e6

    def window(start):
        # The least of its ten stretches of 1000 spins: other load on the machine only ever adds
        # to a stretch's CPU time (cache and core sharing), and a window is over in a second or two.
        return min(per_spin(a, a + STRETCH) for a in range(start, start + WINDOW, STRETCH))

    first, last = window(WARMUP), window(a.spins - WINDOW)
    ratio = last / first
    tens = [WARMUP, *range(WARMUP + WINDOW, a.spins, WINDOW), a.spins]
    print("CPU per spin by stretch of 10,000: " + ", ".join(
        f"{per_spin(x, y):.0f}" for x, y in zip(tens, tens[1:])) + " us")
    warm, end = taken["warm"], taken["end"]
    grown_rss = end["rss"] - warm["rss"]
    series, held = end["series"] - warm["series"], end["held"] - warm["held"]
    print(f"session: {a.spins} spins in {time.perf_counter() - t0:.1f} s, {end['points']} graph points, "
          f"{host.graph.updates} graph updates, {host.table.refusals} refused clicks")
    print(f"CPU per spin (least 1000-spin stretch), spins {WARMUP + 1}-{WARMUP + WINDOW}: {first:.1f} us; "
          f"spins {a.spins - WINDOW + 1}-{a.spins}: {last:.1f} us; ratio {ratio:.3f} (target <= {CPU_TARGET})")
    print(f"from spin {WARMUP} to spin {a.spins}: the graph series grew {mib(series)} by sys.getsizeof, "
          f"{mib(held)} in the allocator's 16-byte classes ({held / (end['points'] - warm['points']):.1f} "
          f"bytes a point)")
    print(f"resident set growth: {mib(grown_rss)} ({grown_rss / held:.2f}x the series held)")
    if warm["heap"] is not None:
        print(f"  C heap in use (C++ and the interpreter's larger blocks) grew {mib(end['heap'] - warm['heap'])}")
    checks = [("CPU ratio", ratio, CPU_TARGET, f"{ratio:.3f}", f"{CPU_TARGET}"),
              ("resident set growth", grown_rss, held + RSS_SLACK, mib(grown_rss), f"series {mib(held)} + 1 MiB")]
    if not a.no_tracemalloc:
        _, traced_run, _ = session(a.spins, trace=True)
        tw, te = traced_run["warm"], traced_run["end"]
        traced, tseries = te["traced"] - tw["traced"], te["series"] - tw["series"]
        print(f"traced session: the interpreter's allocations grew {mib(traced)} "
              f"({traced / tseries:.3f}x the series by sys.getsizeof); largest growth by line:")
        for stat in te["snapshot"].compare_to(tw["snapshot"], "lineno")[:4]:
            where = str(stat.traceback)
            frame = stat.traceback[0]
            if frame.filename == __file__ and "Kelvane_Strategy(" in linecache.getline(frame.filename, frame.lineno):
                where += "  (made within the Kelvane_Strategy call, by the strategy)"
            print(f"  {stat.size_diff / 2 ** 10:+10.1f} KiB {stat.count_diff:+8d} blocks  {where}")
        checks.append(("traced growth", traced, tseries + TRACED_SLACK, mib(traced), f"series {mib(tseries)} + 64 KiB"))
    ok = all(v <= limit for _, v, limit, _, _ in checks)
    print(f"verdict: {'PASS' if ok else 'FAIL'} (" + "; ".join(
        f"{name} {vt} {'<=' if v <= limit else '>'} {lt}" for name, v, limit, vt, lt in checks) + ")")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
