"""run --precision on the basic form, whose chance of the goal exact.py gives exactly: over many
repetitions (seeds), the sessions each took and the share of final intervals that hold the exact
chance (target: at least 95%, with the share's Wilson interval); beside it, the sessions a count
fixed in advance would need for the same ±P.

The basic form: base unit 1, balance 100, goal 10, max loss 50, static 1&3, no reset, no waiting,
the default table (its maximum no stake reaches). Each repetition plays in one worker process;
the repetitions run side by side on --workers processes. At ±0.5 a repetition takes about 85,000
sessions (some 20 s on one core); 100 of them on 8 cores, about five minutes.

Run: KELVANE_BUILD_DIR=build python bench/precision_bench.py [--precision 0.5]
     [--repetitions 100] [--workers N] [--first-seed 1000]"""
import argparse
import multiprocessing
import os
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "simhost"))

from kelvane_lab.commands import grid as lab_grid  # noqa: E402
from kelvane_lab.commands.run import play_precise  # noqa: E402
from kelvane_lab.engines import host  # noqa: E402
from kelvane_lab.play import pool as play  # noqa: E402
from kelvane_lab.play.player import Player  # noqa: E402
from kelvane_lab.stats import exact, precision  # noqa: E402
from kelvane_lab.stats.intervals import wilson  # noqa: E402

MONEY = dict(base_unit=1, balance=100, goal=10, max_loss=50)
POINT = dict(lab_grid.DEFAULTS, mode="static 1&3", reset=0, wait=0, **MONEY)
REQUIRED_COVERAGE = 0.95


def one_repetition(task):
    """(seed, sessions taken, final interval)."""
    seed, half_width, truth = task
    kelvane = host.kelvane_module(os.environ.get("KELVANE_BUILD_DIR"))
    config = lab_grid.lab_config(POINT, sessions=precision.MAX_SESSIONS, seed=seed,
                                 sample_paths=0)
    with Player(kelvane=kelvane) as player:
        _, _, found = play_precise(player, config, half_width, "goal")
    return seed, found["sessions"], found["interval"]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--precision", type=float, default=0.5)
    parser.add_argument("--repetitions", type=int, default=100)
    parser.add_argument("--workers", type=int, default=play.default_workers())
    parser.add_argument("--first-seed", type=int, default=1000)
    args = parser.parse_args(argv)
    truth = exact.exact_goal_chance(MONEY["base_unit"], MONEY["balance"], MONEY["goal"],
                                    MONEY["max_loss"])
    fixed = precision.sessions_for_share(truth, args.precision / 100)
    print(f"basic form (base unit 1, balance 100, goal 10, max loss 50, static 1&3): exact chance "
          f"of the goal {100 * truth:.4f}%; --precision {args.precision:g}, "
          f"{args.repetitions} repetitions on {args.workers} workers")
    print(f"  a count fixed in advance for ±{args.precision:g} points at the exact chance: "
          f"{fixed:,} sessions")
    tasks = [(args.first_seed + r, args.precision, truth) for r in range(args.repetitions)]
    started = time.perf_counter()
    context = multiprocessing.get_context("spawn")
    with context.Pool(args.workers) as pool:
        done = list(pool.imap_unordered(one_repetition, tasks))
    elapsed = time.perf_counter() - started
    done.sort()
    held = sum(1 for _, _, (low, high) in done if low <= 100 * truth <= high)
    taken = [n for _, n, _ in done]
    widths = [(high - low) / 2 for _, _, (low, high) in done]
    n = len(done)
    low, high = wilson(held, n)
    print(f"  sessions taken: median {statistics.median(taken):,.0f}, range {min(taken):,} - "
          f"{max(taken):,} ({statistics.median(taken) / fixed:.2f} x the fixed count); final "
          f"half widths {min(widths):.3f} - {max(widths):.3f} points")
    print(f"  final intervals holding the exact chance: {held} of {n} = {100 * held / n:.1f}% "
          f"(95% Wilson interval {100 * low:.1f}% - {100 * high:.1f}%); target at least "
          f"{100 * REQUIRED_COVERAGE:.0f}%")
    rate = sum(taken) / elapsed / max(1, min(args.workers, n))
    print(f"  {sum(taken):,} sessions in {elapsed:.0f} s ({rate:,.0f} sessions/s a worker)")
    ok = held / n >= REQUIRED_COVERAGE
    print("  coverage: " + ("met" if ok else "NOT MET"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
