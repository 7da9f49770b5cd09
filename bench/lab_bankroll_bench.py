"""The bankroll's exact chain against sessions played in a row, for two configurations and two
bankrolls each: the chain from one lab run's distribution of results (seed 1) with its bootstrap
intervals, the direct play along another run's sessions in their order (seed 2), path after path,
with Wilson and t intervals; each figure, and whether each lies inside the other's interval.

Run: KELVANE_BUILD_DIR=build python bench/lab_bankroll_bench.py [--sessions 100000] [--workers N]"""
import argparse
import math

from kelvane_lab.engines.result import LabConfig
from kelvane_lab.play import pool as play
from kelvane_lab.play.player import play_configs
from kelvane_lab.stats import bankroll

CONFIGS = {
    "ftw, base unit 1, balance 100, goal 10, max loss 50":
        dict(options=["dozens", [1.0], "ftw", 0, 0, 0, None, []]),
    "static 1&3, base unit 1, balance 100, goal 5, max loss 30":
        dict(options=["dozens", [1.0], "static 1&3", 0, 0, 0, None, []], goal=5, max_loss=30),
}
BANKROLLS = ((20000, 40000), (50000, None))      # cents: (bankroll, target)
HORIZON = 1000


def _inside(value, interval, slack=1e-9):
    """value inside the interval (FFT round-off aside)."""
    return interval is not None and interval[0] - slack <= value <= interval[1] + slack


def _z(e, d, key):
    """The difference in standard errors of the difference (each from its 95% half-width)."""
    spread = math.hypot(e["ci95"][1] - e["ci95"][0], d["ci95"][1] - d["ci95"][0]) / 2 / 1.96
    return abs(e[key] - d[key]) / spread if spread > 1e-9 else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sessions", type=int, default=100_000)
    parser.add_argument("--workers", type=int, default=play.default_workers())
    args = parser.parse_args()
    chain_in = direct_in = both_in = total = 0
    worst = 0.0
    for name, settings in CONFIGS.items():
        configs = [LabConfig(sessions=args.sessions, seed=seed, sample_paths=0, **settings)
                   for seed in (1, 2)]
        (first, second), _ = play_configs(configs, workers=args.workers)
        chain_results, played_results = list(first.sessions.result), list(second.sessions.result)
        cover = bankroll.cover_for(chain_results + played_results, first.sessions.loss_limit)
        for money, target in BANKROLLS:
            exact = bankroll.bankroll_figures(chain_results, bankroll=money, cover=cover,
                                              target=target, horizon=HORIZON, seed=3)
            direct = bankroll.direct_play(played_results, bankroll=money, cover=cover,
                                          target=target, horizon=HORIZON)
            print(f"\n{name}; bankroll {money / 100:,.0f}, target "
                  f"{'none' if target is None else f'{target / 100:,.0f}'}, ruin below "
                  f"{cover / 100:,.2f}; direct play: {direct['paths']:,} paths")
            rows = [(f"ruined within {e['sessions']}", e, d, "chance")
                    for e, d in zip(exact["ruin"], direct["ruin"])]
            rows += [(f"ahead after {e['sessions']}", e, d, "chance")
                     for e, d in zip(exact["ahead"], direct["ahead"])]
            rows.append((f"sessions played (within {HORIZON})", exact["played"],
                         direct["played"], "mean"))
            if target is not None:
                rows.append(("target before ruin", exact["target"], direct["target"], "chance"))
            for label, e, d, key in rows:
                one, other = _inside(e[key], d["ci95"]), _inside(d[key], e["ci95"])
                z = _z(e, d, key)
                total += 1
                chain_in += one
                direct_in += other
                both_in += one and other
                worst = max(worst, z)
                print(f"  {label:30} chain {e[key]:8.3f} ({e['ci95'][0]:.3f}-{e['ci95'][1]:.3f})"
                      f"  direct {d[key]:8.3f} ({d['ci95'][0]:.3f}-{d['ci95'][1]:.3f})"
                      f"  {'in' if one else 'OUT'}/{'in' if other else 'OUT'}  z {z:.2f}")
    print(f"\nof {total} figures: the chain's inside the direct play's interval {chain_in}, the "
          f"direct play's inside the chain's {direct_in}, both {both_in}; the largest difference "
          f"{worst:.2f} standard errors of the difference")


if __name__ == "__main__":
    main()
