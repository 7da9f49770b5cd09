"""How often the bankroll's 95% bootstrap intervals hold the exact value, by the number of
replicates.

A session distribution known exactly (results of +10, -25 and -50 units with chances 0.64, 0.3 and
0.06, a loss limit of 50): the chain on the true chances gives the exact figures (ruin within 10
and 100 sessions, ahead after 100, the target before ruin) for a bankroll of 200 with a target of
300. Each repetition draws `--sessions` sessions, runs bankroll_figures with R replicates and
counts the intervals that hold the exact value; the share, with its Wilson interval, for each R.

Run: PYTHONPATH=lab python bench/bankroll_coverage_bench.py [--repetitions 200] [--sessions 2000]
     [--replicates 100,1000]"""
import argparse

import numpy as np

from kelvane_lab.stats.bankroll import bankroll_figures
from kelvane_lab.stats.intervals import wilson

VALUES, CHANCES = np.array([1000, -2500, -5000]), np.array([0.64, 0.3, 0.06])
BANKROLL, COVER, TARGET, HORIZON, KS = 20000, 5000, 30000, 100, (10, 100)


def picks(fig):
    yield "target", fig["target"]["chance"], fig["target"]["ci95"]
    for row in fig["ruin"]:
        yield f"ruin within {row['sessions']}", row["chance"], row["ci95"]
    for row in fig["ahead"]:
        if row["sessions"] == 100:
            yield "ahead after 100", row["chance"], row["ci95"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repetitions", type=int, default=200)
    parser.add_argument("--sessions", type=int, default=2000)
    parser.add_argument("--replicates", default="100,1000")
    args = parser.parse_args()
    # the exact figures: a sample whose shares are the true chances (the chain reads shares)
    exact_sample = np.repeat(VALUES, (CHANCES * 10_000).round().astype(int))
    truth = {name: value for name, value, _ in picks(bankroll_figures(
        exact_sample, bankroll=BANKROLL, cover=COVER, target=TARGET, horizon=HORIZON, ks=KS,
        replicates=0))}
    print("exact: " + ", ".join(f"{k} {v:.3f}%" for k, v in truth.items()))
    for replicates in (int(r) for r in args.replicates.split(",")):
        held = {name: 0 for name in truth}
        for repetition in range(args.repetitions):
            rng = np.random.default_rng(repetition)
            sample = rng.choice(VALUES, size=args.sessions, p=CHANCES)
            fig = bankroll_figures(sample, bankroll=BANKROLL, cover=COVER, target=TARGET,
                                   horizon=HORIZON, ks=KS, replicates=replicates,
                                   seed=repetition)
            for name, _, (low, high) in picks(fig):
                held[name] += low <= truth[name] <= high
        for name, count in held.items():
            low, high = wilson(count, args.repetitions)
            print(f"{replicates} replicates, {name}: held in {count}/{args.repetitions} = "
                  f"{100 * count / args.repetitions:.1f}% ({100 * low:.1f}-{100 * high:.1f}%)")


if __name__ == "__main__":
    main()
