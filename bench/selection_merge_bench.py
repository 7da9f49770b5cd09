"""The selection's merge of configurations playing alike, against its promise, on a grid where
neighbours differ in few sessions.

The grid: base unit 0.1, balance 100, goal 1, static 1&3, no waiting, loss limits 72.15, 72.25 ...
72.85 (worst first), whose chances of the goal exact.py gives: 0.34 points apart, neighbours
playing differently in about 0.5% of sessions, so two of them often play a whole first stage alike.
For each --within (0.3 and 0.5 points) and each seed, kelvane-lab select chooses; a choice is
correct when its exact chance is within D of the exact best. The rate of correct selection with its
95% Wilson interval, and the sessions played (all configurations, every member of a merged row
counted), for this checkout's lab and, with --against, for another checkout's lab folder (such as
the code before the merge kept checking: `git archive 0e0f46f lab simhost | tar -x -C /tmp/before`,
with that commit's built _native*.so copied into /tmp/before/lab/kelvane_lab, which it then plays
with: KELVANE_BUILD_DIR is not passed on to it).

Run: KELVANE_BUILD_DIR=build PYTHONPATH=lab python bench/selection_merge_bench.py [--seeds 100]
     [--against /tmp/before/lab] [--parallel 4]"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from kelvane_lab.stats.exact import exact_goal_chance
from kelvane_lab.stats.intervals import wilson

BASE_UNIT, BALANCE, GOAL = 0.1, 100, 1
LIMITS = [round(72.15 + 0.1 * k, 2) for k in range(8)]
ZONES = (0.3, 0.5)
HERE = Path(__file__).resolve().parents[1] / "lab"


def grid_args(seed, within):
    return ["select", "--seed", str(seed), "--base-unit", str(BASE_UNIT), "--balance",
            str(BALANCE), "--goal", str(GOAL), "--mode", "static 1&3", "--wait", "0",
            "--max-loss", ",".join(f"{m:g}" for m in LIMITS), "--within", str(within),
            "--workers", "1", "--no-progress", "--no-png"]


def run_one(lab, seed, within):
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "select"
        env = dict(os.environ, PYTHONPATH=str(lab))
        if lab != HERE:
            env.pop("KELVANE_BUILD_DIR", None)
        done = subprocess.run([sys.executable, "-m", "kelvane_lab", *grid_args(seed, within),
                               "--out", str(out)], capture_output=True, text=True, env=env)
        if done.returncode != 0:
            raise SystemExit(f"seed {seed}, within {within}: ended {done.returncode}: "
                             f"{done.stderr[-2000:]}")
        saved = json.loads(out.with_suffix(".json").read_text())
    top = saved["rows"][0]
    return ([c["max_loss"] for c in top["configurations"]], top["state"],
            saved["selection"]["total_sessions"])


def measure(lab, seeds, within, parallel, chances):
    best = max(chances.values())
    with ThreadPoolExecutor(parallel) as pool:
        runs = list(pool.map(lambda seed: run_one(lab, seed, within), seeds))
    # A row's every member must be within D: the row is what was chosen.
    hits = sum(all(chances[m] >= best - within / 100 - 1e-12 for m in limits)
               for limits, _, _ in runs)
    sessions = [n for _, _, n in runs]
    merged = sum(len(limits) > 1 for limits, _, _ in runs)
    return hits, len(runs), sessions, merged


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seeds", type=int, default=100)
    parser.add_argument("--against", type=Path, help="another checkout's lab folder")
    parser.add_argument("--parallel", type=int, default=4)
    args = parser.parse_args()
    chances = {m: exact_goal_chance(BASE_UNIT, BALANCE, GOAL, m) for m in LIMITS}
    print("exact chances of the goal: " + ", ".join(f"{m:g}: {100 * p:.3f}%"
                                                    for m, p in chances.items()))
    seeds = range(1, args.seeds + 1)
    labs = [("this checkout", HERE)] + ([("against", args.against)] if args.against else [])
    for within in ZONES:
        for name, lab in labs:
            hits, n, sessions, merged = measure(lab, seeds, within, args.parallel, chances)
            low, high = wilson(hits, n)
            print(f"within {within:g} points, {name}: correct in {hits}/{n} = "
                  f"{100 * hits / n:.1f}% (95% interval {100 * low:.1f}-{100 * high:.1f}%); "
                  f"sessions mean {statistics.mean(sessions):,.0f}, median "
                  f"{statistics.median(sessions):,.0f}; a merged row chosen in {merged}")


if __name__ == "__main__":
    main()
