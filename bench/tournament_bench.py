"""The knockout tournament (kelvane-lab select --procedure tournament) against its promise at
scale, and what it plays against a flat sweep.

1. A space whose truth is known: 10,000 basic-form configurations (static 1&2, reset 0, wait 0,
   the default table) from a balance of 100: base units 0.1 .. 5.0 in steps of 0.1, goals 5 .. 100
   in steps of 5, loss limits 10 .. 100 in steps of 10. exact.py gives each one's chance of the
   goal (best 93.26%; 7 within one point of it; 2,563 distinct chances). The procedure alone
   (lab/kelvane_lab/stats/tournament.py, stages of 250) on 0/1 outcomes drawn with those chances,
   over many repetitions: on common random numbers (session j wins in every configuration whose
   chance is above the same uniform u_j: the strongest pairing, equal chances play alike) and
   independent draws. The rate of a good selection (within D = 1 point of the best) with its 95%
   Wilson interval, the sessions in all, the parent's memory, and a flat sweep with the same
   promise (selection.flat_sessions with the true largest paired variance to the best).
   With --merge, as the lab plays it: stats/alike.py first (sessions past every round), the
   tournament on the first of each group proven alike (on common random numbers, chances
   closer than the zone may be proven alike too), at 99% of the error.
2. The real lab: kelvane-lab select --procedure tournament on the same space for several seeds:
   the rate of a good selection (by the exact chances) and the sessions, wall time.

Run: KELVANE_BUILD_DIR=build PYTHONPATH=lab python bench/tournament_bench.py [--parts 12]
     [--repetitions 100] [--lab-repetitions 20] [--first-seed 0] [--workers 4] [--merge]"""
import argparse
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

from kelvane_lab.stats.exact import exact_goal_chance
from kelvane_lab.stats.intervals import wilson
from kelvane_lab.stats.alike import Alike
from kelvane_lab.stats.selection import TIE_SHARE, flat_sessions
from kelvane_lab.stats.tournament import Tournament, past_every_round

WITHIN, CONFIDENCE, STAGE, BUDGET = 0.01, 0.95, 250, 100_000
BALANCE = 100
SPACE = ["--base-unit", "0.1..5/0.1", "--goal", "5..100/5", "--max-loss", "10..100/10",
         "--balance", str(BALANCE), "--mode", "static 1&2"]


def truth():
    """The exact chances, in the order the lab's space numbers the configurations (the last
    axis turning fastest: base unit, then goal, then loss limit)."""
    units = [round(0.1 * k, 1) for k in range(1, 51)]
    return np.array([exact_goal_chance(b, BALANCE, g, m) for b in units
                     for g in range(5, 105, 5) for m in range(10, 110, 10)])


def rate_text(hits, n):
    low, high = wilson(hits, n)
    return f"{hits}/{n} = {hits / n:.1%} (95% interval {low:.1%} to {high:.1%})"


def outcomes(chances, seed, first, count, paired):
    rng = np.random.default_rng([seed, first])
    draws = rng.random(count)[:, None] if paired else rng.random((count, len(chances)))
    return draws < chances[None, :]


def one_tournament(chances, seed, paired, merge=False):
    """The tournament (after the groups playing alike, with merge) on draws with the chances;
    returns it, its entries' numbers and the sessions of finding the groups."""
    entries, alike_sessions, confidence = np.arange(len(chances)), 0, CONFIDENCE
    if merge:
        alike = Alike(len(chances), WITHIN, 1.0, TIE_SHARE * (1 - CONFIDENCE),
                      start=past_every_round(len(chances), BUDGET, STAGE), most=BUDGET)
        while not alike.done:
            first, count = alike.next_stage(STAGE)
            playing = alike.playing()
            won = outcomes(chances[playing], seed, first, count, paired)
            alike.feed([column.tobytes() for column in won.T], count)
        entries, alike_sessions = alike.firsts(), alike.total_sessions
        confidence = 1 - (1 - TIE_SHARE) * (1 - CONFIDENCE)
    t = Tournament(len(entries), WITHIN, confidence, BUDGET, spread=1.0, seed=seed)
    t.peak_bytes = t.memory_bytes()        # the first round's: the most it holds
    while not t.done:
        first, count = t.next_stage(STAGE)
        t.feed(outcomes(chances[entries[t.playing()]], seed, first, count,
                        paired).astype(float))
    return t, entries, alike_sessions


def flat_total(chances, paired):
    best = chances.argmax()
    p, q = chances[best], np.delete(chances, best)
    if paired:      # the monotone coupling: the two differ in |p - q| of the sessions
        variance = np.max(np.abs(p - q) - (p - q) ** 2)
    else:
        variance = np.max(p * (1 - p) + q * (1 - q))
    return flat_sessions(WITHIN, CONFIDENCE, len(chances), variance) * len(chances)


def part_procedure(chances, repetitions, merge=False):
    best = chances.max()
    for paired in (True, False):
        hits, sessions, seconds, memory, entered = 0, [], [], 0, []
        for seed in range(repetitions):
            started = time.perf_counter()
            t, entries, alike_sessions = one_tournament(chances, seed, paired, merge)
            seconds.append(time.perf_counter() - started)
            hits += chances[entries[t.chosen()]] >= best - WITHIN
            sessions.append(t.total_sessions + alike_sessions)
            memory = t.peak_bytes + (entries.nbytes if merge else 0)
            entered.append(len(entries))
        flat = flat_total(chances, paired)
        kind = "common random numbers" if paired else "independent draws"
        merged = f"; {np.mean(entered):,.0f} entries on average" if merge else ""
        print(f"  {kind}: good selection {rate_text(hits, repetitions)}; sessions in all: mean "
              f"{np.mean(sessions):,.0f} (min {min(sessions):,}, max {max(sessions):,}); flat "
              f"sweep with the same promise {flat:,} ({np.mean(sessions) / flat:.1%} of it); "
              f"{np.mean(seconds):.2f} s a repetition; the parent's sums {memory / 1e6:.2f} MB"
              f"{merged}", flush=True)


def part_lab(chances, repetitions, workers, first_seed=0):
    best = chances.max()
    hits, sessions, walls = 0, [], []
    with tempfile.TemporaryDirectory() as scratch:
        for seed in range(first_seed, first_seed + repetitions):
            out = Path(scratch) / f"run{seed}"
            started = time.perf_counter()
            subprocess.run([sys.executable, "-m", "kelvane_lab", "select", *SPACE,
                            "--procedure", "tournament", "--seed", str(seed), "--workers",
                            str(workers), "--no-progress", "--no-png", "--out", str(out)],
                           check=True, stdout=subprocess.DEVNULL)
            walls.append(time.perf_counter() - started)
            saved = json.loads(out.with_suffix(".json").read_text())
            chosen = saved["rows"][0]["number"]
            hits += chances[chosen] >= best - WITHIN
            sessions.append(saved["selection"]["total_sessions"])
            merged = saved["selection"].get("playing_alike")
            entered = "" if not merged else (f" ({merged['rows']:,} entries, "
                                             f"{merged['sessions']:,} of them to prove them)")
            print(f"    seed {seed}: chose #{chosen} ({100 * chances[chosen]:.2f}%), "
                  f"{sessions[-1]:,} sessions{entered}, {walls[-1]:.0f} s", flush=True)
    print(f"  the lab on {workers} workers: good selection {rate_text(hits, repetitions)}; "
          f"sessions in all: mean {np.mean(sessions):,.0f}; wall time mean "
          f"{np.mean(walls):.0f} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parts", default="12")
    parser.add_argument("--repetitions", type=int, default=100)
    parser.add_argument("--lab-repetitions", type=int, default=20)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--first-seed", type=int, default=0)
    parser.add_argument("--merge", action="store_true",
                        help="part 1 with the groups playing alike found first, as the lab")
    args = parser.parse_args()
    chances = truth()
    print(f"space: {len(chances):,} configurations, best {100 * chances.max():.2f}%, "
          f"{int((chances >= chances.max() - WITHIN).sum())} within 1 point of it, "
          f"{len(np.unique(np.round(chances, 12))):,} distinct chances")
    if "1" in args.parts:
        print("1. the procedure on draws with the exact chances")
        part_procedure(chances, args.repetitions, args.merge)
    if "2" in args.parts:
        print("2. the real lab")
        part_lab(chances, args.lab_repetitions, args.workers, args.first_seed)


if __name__ == "__main__":
    main()
