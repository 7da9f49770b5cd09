"""The lab's selection (kelvane-lab select) against its promise and against what it saves.

1. A grid whose truth is known: 36 basic-form configurations (static 1&2, reset 0, wait 0, the
   default table, whose maxima no stake reaches and whose chips make every stake), base units
   0.5, 0.7, 0.9, 2, goals 2, 4, 6 and loss limits 80, 100, 120 from a balance of 300, whose
   chances of the goal exact.py gives (best 95.94%, two others within 0.5 points). The procedure
   alone (lab/kelvane_lab/stats/selection.py, stages of 250) on 0/1 outcomes drawn with those chances,
   over many repetitions: independent draws (no help from pairing) and draws on common random
   numbers (session j wins in every configuration whose chance is above the same uniform u_j, the
   strongest pairing there is; equal chances then play alike and are one row, as the lab merges
   them). The rate of choosing within D = 1 point of the best, with its 95% Wilson interval, the
   sessions, and a flat sweep with the same promise (selection.flat_sessions with the true
   largest paired variance to the best).
2. sim-tools' KN++ as it ships (first stage 20, each configuration's own variance, no pairing),
   on the independent draws of the same grid: its rate and sessions.
3. The real lab: kelvane-lab select on the same grid for several seeds: rate and sessions.
4. The README's grid (64 configurations) and a grid of 512: the sessions against the flat sweep's
   (computed by the command) and against KN++ (sim-tools, independent draws with the selection's
   figures as the truth), the wall time on 15 cores and on 2 (taskset), and sessions per second
   per core against a flat sweep's on the same cores.

5. A grid whose best leads the next by 2.5 points (best 94.04%): KN++ as sim-tools ships it
   against the selection, on the same kind of draws.

Run: KELVANE_BUILD_DIR=build PYTHONPATH=lab python bench/selection_bench.py [--parts 12345]
     [--repetitions 400] [--kn-repetitions 100] [--lab-repetitions 20]"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

from kelvane_lab.stats.exact import exact_goal_chance
from kelvane_lab.stats.intervals import wilson
from kelvane_lab.stats.selection import Selection, flat_sessions

WITHIN, CONFIDENCE, STAGE, BUDGET = 0.01, 0.95, 250, 100_000
TRUTH = {"base_unit": [0.5, 0.7, 0.9, 2], "goal": [2, 4, 6], "max_loss": [80, 100, 120]}
BALANCE = 300
README_GRID = ["--base-unit", "0.5,1,every chip", "--mode", "ftw,plague,ultimate",
               "--ultimate", "ftw,plague;ftw,rarest", "--wait", "0,2"]
GRID_512 = ["--mode", "ftw,plague,slut,reverse slut,rarest,static 1&2,static 1&3,static 2&3",
            "--family", "dozens,columns", "--reset", "0,3", "--base-unit", "0.5,1",
            "--goal", "5,10,15,20", "--max-loss", "50,80"]
KN_ROWS = 100      # sim-tools' KN++ screens every pair in Python after every session: not beyond


def truth():
    points = [(b, g, m) for b in TRUTH["base_unit"] for g in TRUTH["goal"]
              for m in TRUTH["max_loss"]]
    return points, np.array([exact_goal_chance(b, BALANCE, g, m) for b, g, m in points])


def rate_text(hits, n):
    low, high = wilson(hits, n)
    return f"{hits}/{n} = {100 * hits / n:.1f}% (95% interval {100 * low:.1f}-{100 * high:.1f}%)"


# --- 1. the procedure alone -----------------------------------------------------------------------
def select_draws(chances, seed, common):
    rng = np.random.default_rng(seed)
    selection = Selection(len(chances), WITHIN, CONFIDENCE, BUDGET, spread=1.0)
    while not selection.done:
        alive = chances[selection.survivors]
        n = min(STAGE, BUDGET - (selection.sessions_each if selection.stage else 0))
        if common:
            draws = rng.random((n, 1)) < alive
        else:
            draws = rng.random((n, len(alive))) < alive
        selection.feed(draws.astype(float))
    return selection.leader(), int(selection.sessions.sum()), selection


def flat_total(chances, common):
    best = int(np.argmax(chances))
    p, q = chances[best], np.delete(chances, best)
    variance = (np.abs(p - q) - (p - q) ** 2) if common else p * (1 - p) + q * (1 - q)
    each = flat_sessions(WITHIN, CONFIDENCE, len(chances), float(variance.max()))
    return each, each * len(chances)


def part_procedure(repetitions):
    points, chances = truth()
    best = chances.max()
    print(f"1. The procedure alone on the truth-known grid: {len(points)} configurations, best "
          f"{100 * best:.2f}%, within 0.5 points of it: "
          f"{int(np.sum(best - chances <= 0.005)) - 1} others, within 1 point (a good choice): "
          f"{int(np.sum(best - chances <= WITHIN))} in all")
    out = {}
    for common in (False, True):
        if common:      # equal chances play alike on common numbers: one row each, as the lab
            chances_here = np.array(sorted(set(chances.tolist()), reverse=True))
        else:
            chances_here = chances
        started = time.perf_counter()
        hits, sessions, budget_out = 0, [], 0
        for seed in range(repetitions):
            leader, total, selection = select_draws(chances_here, seed, common)
            hits += chances_here[leader] >= best - WITHIN
            sessions.append(total)
            budget_out += selection.chosen() is None
        each, flat = flat_total(chances_here, common)
        name = "common random numbers" if common else "independent draws"
        mean = statistics.mean(sessions)
        print(f"   {name} ({len(chances_here)} rows): within 1 point of the best in "
              f"{rate_text(hits, repetitions)}; sessions median {statistics.median(sessions):,.0f}"
              f", mean {mean:,.0f} (budget reached {budget_out} times); flat sweep with the "
              f"same promise {each:,} x {len(chances_here)} = {flat:,} (ratio {mean / flat:.3f}); "
              f"{time.perf_counter() - started:.1f} s")
        out[name] = {"hits": hits, "n": repetitions, "median": statistics.median(sessions),
                     "mean": mean, "flat": flat}
    return out


# --- 2. sim-tools' KN++ ---------------------------------------------------------------------------
class Bernoulli:
    """The simulation model sim-tools' procedures ask for: simulate(design) reports one 0/1
    outcome to the observers."""

    def __init__(self, chances, seed):
        self.chances, self.rng, self.observers, self.sessions = chances, np.random.default_rng(
            seed), [], 0

    def register_observer(self, observer):
        self.observers.append(observer)

    def simulate(self, design):
        self.sessions += 1
        outcome = float(self.rng.random() < self.chances[design])
        for observer in self.observers:
            observer.feedback(self, design, outcome)


def kn_plus_plus(chances, repetitions, best=None, seconds=None):
    from sim_tools.ovs.indifference_zone import KNPlusPlus
    best = chances.max() if best is None else best
    hits, sessions, started = 0, [], time.perf_counter()
    for seed in range(repetitions):
        model = Bernoulli(chances, 10_000 + seed)
        chosen = KNPlusPlus(model, len(chances), WITHIN, alpha=1 - CONFIDENCE, n_0=20).solve()
        hits += len(chosen) == 1 and chances[chosen[0]] >= best - WITHIN
        sessions.append(model.sessions)
        if seconds and time.perf_counter() - started > seconds:
            break
    return hits, len(sessions), sessions


def kn_plus_plus_fast(chances, seed):
    """sim-tools' KN++ (n_0 20) step for step with numpy over the designs: the same draws from
    the same stream (one uniform a design, in the designs' order, each round), the same running
    means and variances, the same unclipped distance and screening against the designs in at
    the round's start. (chosen designs, sessions); checked against sim-tools in check_fast()."""
    from sim_tools.ovs.indifference_zone import KNPlusPlus
    rng = np.random.default_rng(seed)
    k = len(chances)
    sums, alive, rounds, sessions = np.zeros(k), np.arange(k), 0, 0
    plus = KNPlusPlus(Bernoulli(chances, 0), k, WITHIN, alpha=1 - CONFIDENCE, n_0=20)

    def replicate():
        nonlocal rounds, sessions
        sums[alive] += rng.random(len(alive)) < chances[alive]
        rounds += 1
        sessions += len(alive)

    def h2():
        plus._n = rounds
        return 2 * plus._calculate_eta() * (rounds - 1)
    for _ in range(20):
        replicate()
    h_squared = h2()
    while len(alive) > 1:
        means = sums[alive] / rounds
        variances = (sums[alive] - rounds * means ** 2) / (rounds - 1)     # x^2 = x for 0/1
        w = WITHIN / (2 * rounds) * (h_squared * (variances[:, None] + variances[None, :])
                                     / WITHIN ** 2 - rounds)
        out = means[:, None] < means[None, :] - w
        np.fill_diagonal(out, False)
        alive = alive[~out.any(axis=1)]
        replicate()
        h_squared = h2()
    return alive, sessions


def check_fast(chances, seeds=5):
    """kn_plus_plus_fast chooses what sim-tools chooses, after as many sessions."""
    from sim_tools.ovs.indifference_zone import KNPlusPlus
    for seed in range(seeds):
        model = Bernoulli(chances, seed)
        chosen = KNPlusPlus(model, len(chances), WITHIN, alpha=1 - CONFIDENCE, n_0=20).solve()
        fast, sessions = kn_plus_plus_fast(chances, seed)
        assert list(chosen) == list(fast) and model.sessions == sessions, (seed, chosen, fast)


def part_kn(repetitions):
    _, chances = truth()
    started = time.perf_counter()
    hits, n, sessions = kn_plus_plus(chances, repetitions)
    print(f"2. sim-tools KN++ as it ships (n_0 20, own variances, no pairing), independent draws "
          f"of the same grid: within 1 point in {rate_text(hits, n)}; sessions median "
          f"{statistics.median(sessions):,.0f}, mean {statistics.mean(sessions):,.0f}; "
          f"{time.perf_counter() - started:.0f} s")
    return {"hits": hits, "n": n, "median": statistics.median(sessions),
            "mean": statistics.mean(sessions)}


# --- 3. and 4. the lab itself ---------------------------------------------------------------------
def select(args, workers, cores=None, out=None, command="select"):
    out = out or Path(tempfile.mkdtemp()) / "select"
    line = [sys.executable, "-m", "kelvane_lab", command, *args, "--workers", str(workers),
            "--out", str(out), "--no-progress", "--no-png"]
    if cores:
        line = ["taskset", "-c", cores] + line
    started = time.perf_counter()
    done = subprocess.run(line, capture_output=True, text=True)
    wall = time.perf_counter() - started
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(line)} ended {done.returncode}: {done.stderr}")
    return json.loads(out.with_suffix(".json").read_text()), wall


def truth_args(seed):
    return ["--seed", str(seed), "--base-unit", "0.5,0.7,0.9,2", "--goal", "2,4,6",
            "--max-loss", "80,100,120", "--balance", str(BALANCE), "--mode", "static 1&2"]


def part_lab(repetitions, workers):
    _, chances = truth()
    best = chances.max()
    hits, sessions, started = 0, [], time.perf_counter()
    for seed in range(1, repetitions + 1):
        saved, _ = select(truth_args(seed), workers)
        top = saved["rows"][0]["configurations"][0]
        chance = exact_goal_chance(top["base_unit"], BALANCE, top["goal"], top["max_loss"])
        hits += chance >= best - WITHIN
        sessions.append(saved["selection"]["total_sessions"])
        flat = saved["selection"]["flat_sweep"]["total"]
    print(f"3. kelvane-lab select on the truth-known grid, seeds 1-{repetitions}: within 1 point "
          f"in {rate_text(hits, repetitions)}; sessions median "
          f"{statistics.median(sessions):,.0f}, mean {statistics.mean(sessions):,.0f} (flat "
          f"sweep with the same promise, as the last run computed it: {flat:,}); "
          f"{time.perf_counter() - started:.0f} s")
    return {"hits": hits, "n": repetitions, "median": statistics.median(sessions)}


GRIDS = {"readme": ("README grid", README_GRID, 2000), "512": ("512-configuration grid", GRID_512,
                                                                500)}


def part_grids(kn_seconds, grids, on):
    results = {}
    for key in grids:
        name, grid, flat_each = GRIDS[key]
        print(f"4. {name}:")
        for workers, cores in [(w, c) for w, c in ((15, None), (2, "0,1")) if w in on]:
            saved, wall = select(["--seed", "1", *grid], workers, cores)
            info = saved["selection"]
            played = info["total_sessions"]
            flat = info["flat_sweep"]
            sweep, sweep_wall = select(["--seed", "1", "--sessions", str(flat_each), "--yes",
                                        *grid], workers, cores, command="sweep")
            swept = sweep["run"]["configurations"] * sweep["run"]["sessions"]
            # Each command's own clock, from its first chunk sent to its last one in (worker
            # processes started included); the process's start and the report left out.
            print(f"   on {workers} cores{' (taskset ' + cores + ')' if cores else ''}: "
                  f"{info['guarantee']}; {played:,} sessions in {info['elapsed']:.0f} s "
                  f"({wall:.0f} s with the start and the report; "
                  f"{played / (info['elapsed'] * workers):,.0f} sessions/s/core; a flat sweep "
                  f"of {flat_each:,} sessions each, {swept:,} in {sweep['run']['elapsed']:.0f} s: "
                  f"{swept / (sweep['run']['elapsed'] * workers):,.0f}); "
                  f"{info['stages']} stages, {info['bookkeeping_seconds']:.2f} s between them in "
                  f"the parent; flat sweep with the same promise "
                  f"{flat['per_configuration']:,} x {info['rows']} = {flat['total']:,} "
                  f"(ratio {flat['ratio']:.3f})")
            results[(name, workers)] = (saved, wall)
        if (name, 15) not in results:
            continue
        saved, _ = results[(name, 15)]
        rows = saved["rows"]
        chances = np.array([row["value"] / 100 for row in rows])
        ours = [select_draws(chances, 10_000 + seed, common=False) for seed in range(10)]
        print(f"   the selection's procedure on the same independent draws: within 1 point in "
              f"{sum(chances[c] >= chances.max() - WITHIN for c, _, _ in ours)}/10; sessions "
              f"median {statistics.median(n for _, n, _ in ours):,.0f}")
        if len(rows) > KN_ROWS:
            _, truth_chances = truth()
            check_fast(truth_chances)
            started = time.perf_counter()
            runs = [kn_plus_plus_fast(chances, 10_000 + seed) for seed in range(10)]
            hits = sum(len(c) == 1 and chances[c[0]] >= chances.max() - WITHIN for c, _ in runs)
            sessions = [n for _, n in runs]
            print(f"   KN++ as sim-tools ships it, step for step in numpy (its own code screens "
                  f"every pair in Python; the same choices and sessions as sim-tools on the "
                  f"truth-known grid, 5 seeds): 10 repetitions in "
                  f"{time.perf_counter() - started:.0f} s, within 1 point in {hits}/10; sessions "
                  f"median {statistics.median(sessions):,.0f} against the selection's "
                  f"{saved['selection']['total_sessions']:,}")
            continue
        started = time.perf_counter()
        hits, n, sessions = kn_plus_plus(chances, 10, seconds=kn_seconds)
        print(f"   sim-tools KN++ (n_0 20, independent draws, the selection's figures taken as "
              f"the truth): {n} repetitions in {time.perf_counter() - started:.0f} s, within 1 "
              f"point in {hits}/{n}; sessions median {statistics.median(sessions):,.0f} against "
              f"the selection's {saved['selection']['total_sessions']:,}")
    return results


# 36 basic-form configurations (balance 200) whose best, 94.04%, leads the next by 2.5 points.
APART = {"base_unit": [0.5, 1, 2], "goal": [4, 6, 8], "max_loss": [30, 40, 50, 80]}


def part_apart(repetitions, kn_repetitions):
    chances = np.array([exact_goal_chance(b, 200, g, m) for b in APART["base_unit"]
                        for g in APART["goal"] for m in APART["max_loss"]])
    best = chances.max()
    print(f"5. A best ahead of the rest: {len(chances)} basic-form configurations, best "
          f"{100 * best:.2f}%, next {100 * np.sort(chances)[-2]:.2f}%:")
    check_fast(chances)
    runs = [kn_plus_plus_fast(chances, seed) for seed in range(kn_repetitions)]
    hits = sum(len(c) == 1 and chances[c[0]] >= best - WITHIN for c, _ in runs)
    print(f"   KN++ as sim-tools ships it (numpy, the same as sim-tools' own on 5 seeds), "
          f"independent draws: within 1 point in {rate_text(hits, kn_repetitions)}; sessions "
          f"median {statistics.median(n for _, n in runs):,.0f}")
    for common in (False, True):
        here = np.array(sorted(set(chances.tolist()), reverse=True)) if common else chances
        ours = [select_draws(here, seed, common) for seed in range(repetitions)]
        hits = sum(here[c] >= best - WITHIN for c, _, _ in ours)
        print(f"   the selection, {'common random numbers' if common else 'independent draws'}"
              f": within 1 point in {rate_text(hits, repetitions)}; sessions median "
              f"{statistics.median(n for _, n, _ in ours):,.0f}; flat sweep with the same "
              f"promise {flat_total(here, common)[1]:,}")


def main():
    sys.stdout.reconfigure(line_buffering=True)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--parts", default="12345")
    parser.add_argument("--repetitions", type=int, default=400)
    parser.add_argument("--kn-repetitions", type=int, default=100)
    parser.add_argument("--lab-repetitions", type=int, default=20)
    parser.add_argument("--workers", type=int, default=15)
    parser.add_argument("--grids", default="readme,512", help="of part 4: readme, 512")
    parser.add_argument("--on", default="15,2", help="of part 4: on 15 cores, on 2 (taskset)")
    parser.add_argument("--kn-seconds", type=float, default=600,
                        help="stop KN++ on the large grids after this long")
    args = parser.parse_args()
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    if "1" in args.parts:
        part_procedure(args.repetitions)
    if "2" in args.parts:
        part_kn(args.kn_repetitions)
    if "3" in args.parts:
        part_lab(args.lab_repetitions, args.workers)
    if "4" in args.parts:
        part_grids(args.kn_seconds, args.grids.split(","),
                   [int(n) for n in args.on.split(",")])
    if "5" in args.parts:
        part_apart(args.repetitions, args.kn_repetitions)


if __name__ == "__main__":
    main()
