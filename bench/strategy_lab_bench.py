"""Full sessions per second in the strategy lab (kelvane-lab, the installed kelvane_lab package),
base unit 1, balance 100, goal 10, max loss 50 (a goal of 10 base units), for the basic form, the
README's example and two configured sessions (wall-clock rate in one process, the best of three
runs), on both engines side by side: the native table driving the strategy's session loop in C++
and the host engine, the real Kelvane_Strategy through the host contract on the Python table
(target: the native engine at least 10 times the host's on the basic form and the README's
example); then
a sweep of configurations played in one process and on every core, the same run, with its
speed-up against the number of cores (target: at least 0.8 x cores); the basic form's chance
of the goal against Kelvane_Percentage within their joint 95% interval; and, on the README's
sweep, what pairing the configurations on the same sessions buys (the median correlation of
paired session results, the paired interval's width against the unpaired one).

Run: KELVANE_BUILD_DIR=build-x python bench/strategy_lab_bench.py [--sessions N]
     [--sweep-sessions N] [--workers N]"""
import argparse
import math
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
# Kelvane_Percentage, compared at the end, spins the stand-in host's seedable wheel.
sys.path.insert(0, str(ROOT / "simhost"))
import Orvanta  # noqa: E402,F401  (the host modules load before the strategy, as in the host)
import Wheelsim  # noqa: E402

from kelvane_lab.commands import grid as lab_grid  # noqa: E402
from kelvane_lab.commands import run as strategy_lab  # noqa: E402
from kelvane_lab.engines import host  # noqa: E402
from kelvane_lab.engines.result import LabConfig  # noqa: E402
from kelvane_lab.play import pool as lab_parallel  # noqa: E402
from kelvane_lab.play.player import play_configs  # noqa: E402
from kelvane_lab.stats.figures import run_figures  # noqa: E402

CASES = {
    "static 1&3, no waiting": ["dozens", [1], "static 1&3", 0, 0, 0, None, []],
    "README: ultimate ftw/plague, wait 2": ["dozens", [1], "ultimate", 0, 2, 0, None,
                                            ["ftw", "plague"]],
    "ftw, reset 3": ["dozens", [1], "ftw", 3, 0, 0, None, []],
    "ultimate ftw/plague/slut, wait 2, six_ds every 3": [
        "columns", [1], "ultimate", 0, 2, 3, "six_ds", ["ftw", "plague", "slut"]],
}
REQUIRED_RATE = 1000   # sessions per second for the basic form (host engine)
REQUIRED_RATIO = 10    # native / host sessions per second, basic form and the README's example
ENGINES = ("host", "native")
REQUIRED_SPEEDUP = 0.8   # times the number of cores, for the sweep on every core
SWEEP = {"mode": ["ftw", "plague", "static 1&3", "ultimate"], "ultimate": ["ftw,plague"],
         "wait": [0, 2], "base_unit": [0.5, 1], "dummy_type": ["black"], "dummy_every": [2]}


def _burn(n):
    total = 0
    for i in range(n):
        total += i * i
    return total


def machine_speedup(workers, n=2_000_000):
    """What the machine gives right now to `workers` processes of plain interpreter work (other
    programs may be using some of its cores): the ceiling for the sweep's speed-up."""
    import multiprocessing
    started = time.perf_counter()
    for _ in range(workers):
        _burn(n)
    one = time.perf_counter() - started
    with multiprocessing.get_context("spawn").Pool(workers) as pool:
        pool.map(_burn, [1000] * workers)          # started before the clock
        started = time.perf_counter()
        pool.map(_burn, [n] * workers)
        every = time.perf_counter() - started
    return one / every


def sweep_speedup(sessions, workers):
    points = lab_grid.expand(SWEEP, (0.5, 1))
    configs = [lab_grid.lab_config(p, sessions=sessions, seed=11, sample_paths=0)
               for p in points]
    timed = {}
    for n in (1, workers):
        started = time.perf_counter()
        results, _ = play_configs(configs, workers=n)
        timed[n] = (time.perf_counter() - started, [run_figures(r) for r in results])
    played = len(configs) * sessions
    one, every = timed[1][0], timed[workers][0]
    same = timed[1][1] == timed[workers][1]
    print(f"sweep of {len(configs)} configurations x {sessions} sessions: one process "
          f"{played / one:.0f} sessions/s, {workers} workers {played / every:.0f} sessions/s")
    speedup = one / every
    verdict = "meets" if speedup >= REQUIRED_SPEEDUP * workers else "BELOW"
    print(f"  speed-up {speedup:.2f} = {speedup / workers:.2f} x {workers} cores, {verdict} the "
          f"{REQUIRED_SPEEDUP} x cores target; figures {'identical' if same else 'DIFFER'}")
    ceiling = machine_speedup(workers)
    print(f"  for comparison, plain interpreter work on {workers} processes right now: speed-up "
          f"{ceiling:.2f} (load average {os.getloadavg()[0]:.1f}); the sweep reaches "
          f"{speedup / ceiling:.2f} of it" if hasattr(os, "getloadavg") else
          f"  plain interpreter work on {workers} processes: speed-up {ceiling:.2f}")


# The README's sweep: what pairing the configurations on the same sessions buys there.
README_SWEEP = {"base_unit": [0.5, 1, "every chip"], "mode": ["ftw", "plague", "ultimate"],
                "ultimate": ["ftw,plague", "ftw,rarest"], "wait": [0, 2]}


def pairing_on_the_readme_sweep(sessions, workers):
    from kelvane_lab.stats import compare
    from kelvane_lab._simhost.table import DEFAULT_CHIPS
    points = lab_grid.expand(README_SWEEP, DEFAULT_CHIPS)
    names = lab_grid.varying(points)
    configs = [lab_grid.lab_config(p, sessions=sessions, seed=1, sample_paths=0) for p in points]
    results, _ = play_configs(configs, workers=workers)
    entries = [{"label": lab_grid.label(p, names), "configuration": p, "figures": run_figures(r),
                "sessions": r.sessions} for p, r in zip(points, results)]
    ranked = compare.rank(entries, "goal", requested=sessions)
    gain = compare.pairing_gain(ranked, "goal")
    print(f"README sweep ({len(points)} configurations x {sessions} sessions, {len(ranked)} "
          f"rows): median paired correlation with the best {gain['median_correlation']:.3f}, "
          f"paired / unpaired interval width {gain['median_width_ratio']:.3f}")


def percentage_agreement(sessions):
    from kelvane_lab.stats.intervals import Z95
    Kelvane = host.kelvane_module()
    Wheelsim.seed(20260305)
    try:
        percentage = Kelvane.Kelvane_Percentage(1, 100, 10, 50, "lab", True)
    finally:
        Wheelsim.reset()
    results, _ = play_configs(
        [LabConfig(options=CASES["static 1&3, no waiting"], sessions=sessions,
                                seed=5, maxima=(10**6,) * 7)],
        workers=lab_parallel.default_workers())
    won = results[0].figures()["shares"]["Won"]
    p = percentage / 100
    margin = 100 * Z95 * math.sqrt(p * (1 - p) / 10000)    # the percentage's own 10000 sessions
    low, high = won["ci95"][0] - margin, won["ci95"][1] + margin
    verdict = "agrees" if low <= percentage <= high else "DISAGREES"
    print(f"basic form over {sessions} sessions: goal {won['share']:.2f}% "
          f"({won['ci95'][0]:.2f}-{won['ci95'][1]:.2f}); Kelvane_Percentage {percentage:.2f}%; "
          f"{verdict} within the joint interval {low:.2f}-{high:.2f}")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--sessions", type=int, default=5000)
    p.add_argument("--sweep-sessions", type=int, default=25000, help="per configuration")
    p.add_argument("--workers", type=int, default=lab_parallel.default_workers())
    args = p.parse_args()
    basic_rate = None
    print(f"{'sessions/s in one process':50} {'host':>8} {'native':>9}  ratio")
    for k, (name, options) in enumerate(CASES.items()):
        best = {}
        for engine in ENGINES:
            for seed in (1, 2, 3):
                # The native engine is measured over ten times the sessions (a run as long).
                sessions = args.sessions * (10 if engine == "native" else 1)
                config = LabConfig(options=options, sessions=sessions, seed=seed, engine=engine)
                result = strategy_lab.run_lab(config)
                rate = result.finished / result.elapsed
                spins = sum(result.sessions.spins) / result.finished
                best[engine] = max(best.get(engine, 0.0), rate)
        ratio = best["native"] / best["host"]
        verdict = ("" if k > 1 else
                   "  meets" if ratio >= REQUIRED_RATIO else "  BELOW")
        print(f"{name:50} {best['host']:8.0f} {best['native']:9.0f}  {ratio:5.1f}{verdict}  "
              f"({spins:.1f} spins per session)")
        if basic_rate is None:
            basic_rate = best["host"]
    print(f"  the native / host target: {REQUIRED_RATIO} on the first two")
    verdict = "meets" if basic_rate >= REQUIRED_RATE else "BELOW"
    print(f"basic form, host engine: {basic_rate:.0f} sessions/s, {verdict} the "
          f"{REQUIRED_RATE}/s target")
    sweep_speedup(args.sweep_sessions, args.workers)
    percentage_agreement(50000)
    pairing_on_the_readme_sweep(2000, args.workers)


if __name__ == "__main__":
    main()
