"""kelvane-lab check's false-alarm rate and power, on sessions of the stand-in host.

1. The false-alarm rate: --repeats sets of --sessions demo sessions on the fair wheel (each set
   seeded apart), each held against one lab prediction (--lab-sessions): the share that says "not
   consistent" (target: near 5%, within its 95% Wilson interval).
2. The power on a wheel that favours zero (--favour, default 0=3): the lab's goal share on the
   fair wheel against the stand-in host's on the favouring one (--estimate, 20,000 sessions)
   gives the sessions the exact binomial test needs for 80% power at the check's Holm level (5% over its 4
   tests); --repeats sets of that many favoured sessions: the share that says "not consistent"
   (the check has the other tests too, so at least 80%).

Run: KELVANE_BUILD_DIR=build python bench/lab_check_bench.py [--repeats 100] [--sessions 200]
(several minutes: it plays some 50,000 sessions on the stand-in host)"""
import argparse
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "simhost"))
import many  # noqa: E402  (the stand-in host's sessions; loads the host modules first)

from kelvane_lab.commands import records  # noqa: E402
from kelvane_lab.engines.result import LabConfig  # noqa: E402
from kelvane_lab.play import pool as play  # noqa: E402
from kelvane_lab.play.player import play_configs  # noqa: E402
from kelvane_lab.stats import check  # noqa: E402
from kelvane_lab.stats.intervals import wilson  # noqa: E402

OPTIONS = ["dozens", [1.0], "ftw", 0, 0, 0, None, []]
TESTS = 4


def _records(folder, sessions, seed, weights):
    many.play(sessions, folder, seed=seed, options=OPTIONS, weights=weights)
    every = records.read_records(folder / "sessions.csv")
    return records.attach_series(every, folder / "balances.jsonl")


def _rate(prediction, sessions, repeats, weights, first_seed):
    """(sets said "not consistent", their percent, its 95% interval, the goal share over every
    set's sessions)."""
    said = won = 0
    with tempfile.TemporaryDirectory() as tmp:
        for k in range(repeats):
            rows = _records(Path(tmp) / str(k), sessions, first_seed + k, weights)
            checked = check.verdicts([{"tests": check.hold(rows, prediction.sessions)}])
            said += not checked[0]["consistent"]
            won += sum(1 for r in rows if r.outcome == "Won")
    low, high = wilson(said, repeats)
    return said, 100 * said / repeats, 100 * low, 100 * high, won / (repeats * sessions)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=100)
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--lab-sessions", type=int, default=20000)
    parser.add_argument("--favour", default="0=3")
    parser.add_argument("--estimate", type=int, default=20000,
                        help="favoured sessions behind the goal share the power is computed at")
    parser.add_argument("--fair-repeats", type=int, help="sets on the fair wheel (default: "
                                                          "--repeats; 0 leaves them out)")
    parser.add_argument("--workers", type=int, default=play.default_workers())
    args = parser.parse_args()
    config = LabConfig(options=OPTIONS, sessions=args.lab_sessions, seed=11, sample_paths=0)
    prediction = play_configs([config], workers=args.workers)[0][0]
    p0 = sum(1 for e in prediction.sessions.ending_codes if e == 0) / prediction.finished
    print(f"prediction: {prediction.finished:,} lab sessions, goal share {100 * p0:.2f}%")

    fair = args.repeats if args.fair_repeats is None else args.fair_repeats
    said, rate, low, high, _ = _rate(prediction, args.sessions, fair, None, 1000) if fair else \
        (0, 0.0, 0.0, 0.0, None)
    print(f"fair wheel: {said} of {fair} sets of {args.sessions} sessions said \"not "
          f"consistent\": {rate:.1f}% (95% {low:.1f}-{high:.1f}%), against 5%")

    weights = many.weights_from(args.favour)
    with tempfile.TemporaryDirectory() as tmp:
        favoured = _records(Path(tmp), args.estimate, 7, weights)
    p1 = sum(1 for r in favoured if r.outcome == "Won") / len(favoured)
    level = check.ALPHA / TESTS
    size = check.sessions_for_power(p0, p1, 0.8, level)
    print(f"favouring wheel {args.favour}: goal share {100 * p1:.2f}% over {args.estimate:,} "
          f"sessions; the goal test needs {size} sessions for 80% power at {level:.4f} "
          f"(power there {100 * check.goal_power(p0, p1, size, level):.1f}%)")
    said, rate, low, high, pooled = _rate(prediction, size, args.repeats, weights, 5000)
    print(f"favouring wheel: {said} of {args.repeats} sets of {size} sessions said \"not "
          f"consistent\": {rate:.1f}% (95% {low:.1f}-{high:.1f}%), against at least 80%; over "
          f"all {args.repeats * size:,} of them the goal share is {100 * pooled:.2f}%, where the "
          f"goal test's power is {100 * check.goal_power(p0, pooled, size, level):.1f}%")


if __name__ == "__main__":
    main()
