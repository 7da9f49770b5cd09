"""Kelvane_Percentage(1, 100, 10, 50) against two references, on the stand-in's spin_wheel:
  floor    - the same number of spin_wheel calls in a bare Python loop (the cost of the spins alone);
  baseline - the plain-Python simulator of offline_baseline.py on the same spins.
Prints the times and both ratios (target: module / floor <= 1.10).

Run: KELVANE_BUILD_DIR=build-<name> .venv/bin/python bench/offline_bench.py [repeats] [money]
(money: the four arguments comma-separated, e.g. 0.1,100,1,72.8; default 1,100,10,50)"""
import contextlib
import io
import itertools
import os
import random
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "simhost"))
sys.path.insert(0, str(ROOT / "bench"))
if os.environ.get("KELVANE_BUILD_DIR"):
    sys.path.insert(0, str((ROOT / os.environ["KELVANE_BUILD_DIR"] / "strategy").resolve()))

import Kelvane  # noqa: E402
from offline_baseline import make_baseline  # noqa: E402

ARGS = (1, 100, 10, 50)
SEED = 20240601


def wheel():
    """The stand-in's wheel when it offers seed(); otherwise a random-based one of our own."""
    w = Kelvane.Wheelsim
    if hasattr(w, "spin_wheel") and hasattr(w, "seed"):
        return w, w.seed
    rng = random.Random()

    def seed(n):
        rng.seed(n)
        w.spin_wheel = lambda: rng.randint(0, 36)
    return w, seed


def best_times(repeats, runs):
    """Best time of each run over `repeats` rounds, the runs interleaved so that drift in the
    machine's speed touches them alike."""
    best = [float("inf")] * len(runs)
    for _ in range(repeats):
        for k, run in enumerate(runs):
            t0 = time.perf_counter()
            run()
            best[k] = min(best[k], time.perf_counter() - t0)
    return best


def main():
    global ARGS
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 21
    if len(sys.argv) > 2:
        ARGS = tuple(int(x) if x.lstrip("-").isdigit() else float(x) for x in sys.argv[2].split(","))
    w, seed = wheel()
    _, baseline_percentage = make_baseline(w)
    quiet = contextlib.redirect_stdout(io.StringIO())

    # How many spins one estimate takes on this seed, and that both renderings agree on them.
    seed(SEED)
    source = w.spin_wheel
    spins = itertools.count()
    w.spin_wheel = lambda: (next(spins), source())[1]
    with quiet:
        ours = Kelvane.Kelvane_Percentage(*ARGS, "bench")
    n_spins = next(spins)
    seed(SEED)
    with quiet:
        theirs = baseline_percentage(*ARGS, "bench")
    assert ours == theirs, (ours, theirs)

    def module_run():
        seed(SEED)
        with quiet:
            Kelvane.Kelvane_Percentage(*ARGS, "bench")

    def floor_run():
        seed(SEED)
        spin = w.spin_wheel
        for _ in itertools.repeat(None, n_spins):
            spin()

    def baseline_run():
        seed(SEED)
        with quiet:
            baseline_percentage(*ARGS, "bench")

    t_module, t_floor = best_times(repeats, [module_run, floor_run])
    (t_baseline,) = best_times(max(1, repeats // 4), [baseline_run])
    print(f"Kelvane_Percentage{ARGS}: {ours} ({n_spins} spins, spin_wheel from {w.__name__})")
    print(f"module   {t_module * 1e3:8.2f} ms  {t_module / n_spins * 1e9:6.1f} ns/spin")
    print(f"floor    {t_floor * 1e3:8.2f} ms  {t_floor / n_spins * 1e9:6.1f} ns/spin")
    print(f"baseline {t_baseline * 1e3:8.2f} ms  {t_baseline / n_spins * 1e9:6.1f} ns/spin")
    print(f"module / floor    = {t_module / t_floor:.3f}  (target <= 1.10)")
    print(f"module / baseline = {t_module / t_baseline:.3f}")


if __name__ == "__main__":
    main()
