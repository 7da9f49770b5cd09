"""How often the spins' percentile intervals (stats/intervals.py: quantile_interval) hold the true
percentile, on spin counts drawn from a known distribution (geometric, a session ending with a
chance of 1/20 each spin: the q-th percentile is known exactly). An interval open at one end
(its order statistic beyond the sessions) holds whatever lies that way. Before, the upper end of
a 95th percentile's interval was capped at the sample's largest value: about 77% at 30 sessions.

Run: PYTHONPATH=lab python bench/quantile_coverage_bench.py [--repetitions 4000]"""
import argparse
import math

import numpy as np

from kelvane_lab.stats.intervals import quantile_interval, wilson

END = 1 / 20


def true_percentile(q):
    """The least k with P(spins <= k) >= q / 100 for spins ~ geometric(END) on 1, 2, ..."""
    return math.ceil(math.log1p(-q / 100) / math.log1p(-END))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repetitions", type=int, default=4000)
    args = parser.parse_args()
    for q in (50, 95):
        truth = true_percentile(q)
        for n in (30, 60, 100, 1000):
            held = opened = 0
            for repetition in range(args.repetitions):
                spins = np.random.default_rng(repetition).geometric(END, n).tolist()
                low, high = quantile_interval(spins, q)
                held += (low is None or low <= truth) and (high is None or truth <= high)
                opened += high is None
            low, high = wilson(held, args.repetitions)
            print(f"{q}th percentile ({truth} spins), {n} sessions: held in {held}/"
                  f"{args.repetitions} = {100 * held / args.repetitions:.1f}% ({100 * low:.1f}-"
                  f"{100 * high:.1f}%); upper end open in {opened}")


if __name__ == "__main__":
    main()
