"""PyPRS' knockout tournament (KT) or its Good Selection Procedure (GSP, --procedure GSP), as
they ship, on Ray, on the space of tournament_bench.py: the 10,000 basic-form configurations
whose chances of the goal exact.py gives, 0/1 outcomes drawn with those chances, zone 1 point,
95%: the rate of a good selection and the sessions in all, beside those of the lab's tournament.
GSP runs with PyPRS' own defaults (n1 50, r_bar 10, beta 100) and the error split in two halves
(alpha1 = alpha2 = 0.025: screening, then Rinott's final stage), as its interface sets them. As it
ships it stops on this problem with a ZeroDivisionError in its first screening: a configuration
whose n1 outcomes are all alike (237 of the chances are below 1%) has no variance, and its
screen divides by the pair's sum of them.

PyPRS needs Ray, which the project does not: run it from a scratch environment,
    python -m venv /tmp/prs && /tmp/prs/bin/pip install PyPRS
    PYTHONPATH=lab /tmp/prs/bin/python bench/pyprs_kt_bench.py [--repetitions 5] [--cores 4]
        [--procedure KT|GSP] [--first 1]
With CRNs on, PyPRS gives every alternative of a group the same seed: the draws below turn a
seed into one uniform, so alternatives on the same seed are paired as in tournament_bench.py's
common random numbers."""
import argparse
import random
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
from tournament_bench import WITHIN, flat_total, rate_text, truth  # noqa: E402


def draw(args, seed):
    """One session of the alternative args = [number, chance] on the stream `seed`."""
    return float(random.Random(hash(tuple(seed))).random() < args[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--cores", type=int, default=4)
    parser.add_argument("--n0", type=int, default=50)
    parser.add_argument("--group", type=int, default=2)
    parser.add_argument("--independent", action="store_true")
    parser.add_argument("--procedure", choices=("KT", "GSP"), default="KT")
    parser.add_argument("--first", type=int, default=1, help="the first replication's number")
    options = parser.parse_args()
    import ray
    from PyPRS.Procedures.GSP import GSP
    from PyPRS.Procedures.KT import KT
    from PyPRS.SampleGen.SampleGenerate import SampleGenerate
    ray.init(num_cpus=options.cores, include_dashboard=False, log_to_driver=False)
    chances = truth()
    best = chances.max()
    hits, sessions, walls = 0, [], []
    for replication in range(options.first, options.first + options.repetitions):
        alternatives = []
        for number, chance in enumerate(chances):
            alternative = SampleGenerate(draw)
            alternative.set_args([number, float(chance)])
            alternatives.append(alternative)
        configs = {"alpha": 0.05, "delta": WITHIN, "n0": options.n0, "g": options.group,
                   "Number of Processors": options.cores, "Reference Seed": [1, 2, 3],
                   "CRNs": not options.independent}
        if options.procedure == "GSP":
            configs.update({"n0": 0, "n1": 50, "r_bar": 10, "beta": 100, "alpha1": 0.025,
                            "alpha2": 0.025})
        started = time.perf_counter()
        result = (GSP if options.procedure == "GSP" else KT)(alternatives, configs, replication)
        walls.append(time.perf_counter() - started)
        summary = result[-1]
        number = int(summary["Best Alternative"][0])
        total = summary["Total Sample Size"]
        hits += chances[number] >= best - WITHIN
        sessions.append(total)
        print(f"  replication {replication}: chose #{number} "
              f"({100 * chances[number]:.2f}%), {total:,} sessions, {walls[-1]:.0f} s",
              flush=True)
    kind = "independent" if options.independent else "common random numbers"
    shape = ("n1 50, r_bar 10, beta 100" if options.procedure == "GSP" else
             f"n0 {options.n0}, groups of {options.group}")
    print(f"PyPRS {options.procedure} ({kind}, {shape}, {options.cores} cores): good "
          f"selection {rate_text(hits, options.repetitions)}; sessions in all: mean "
          f"{np.mean(sessions):,.0f}; flat sweep {flat_total(chances, True):,}")


if __name__ == "__main__":
    main()
