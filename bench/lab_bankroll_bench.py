"""The bankroll's exact chain against sessions played in a row, for two configurations and two
bankrolls each: the chain from one lab run's distribution of results (seed 1) with its bootstrap
intervals, the direct play along another run's sessions in their order (seed 2), path after path,
with Wilson and t intervals; each figure, and whether each lies inside the other's interval.

Run: KELVANE_BUILD_DIR=build python bench/lab_bankroll_bench.py [--sessions 100000] [--workers N]"""
import argparse

from kelvane_lab import bankroll, play
from kelvane_lab.result import LabConfig

CONFIGS = {
    "ftw, base unit 1, balance 100, goal 10, max loss 50":
        dict(options=["dozens", [1.0], "ftw", 0, 0, 0, None, []]),
    "static 1&3, base unit 1, balance 100, goal 5, max loss 30":
        dict(options=["dozens", [1.0], "static 1&3", 0, 0, 0, None, []], goal=5, max_loss=30),
}
BANKROLLS = ((20000, 40000), (50000, None))      # cents: (bankroll, target)
HORIZON = 1000


def _inside(value, interval):
    return interval is not None and interval[0] <= value <= interval[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sessions", type=int, default=100_000)
    parser.add_argument("--workers", type=int, default=play.default_workers())
    args = parser.parse_args()
    misses = total = 0
    for name, settings in CONFIGS.items():
        configs = [LabConfig(sessions=args.sessions, seed=seed, sample_paths=0, **settings)
                   for seed in (1, 2)]
        (first, second), _ = play.run_configs(configs, workers=args.workers)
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
                both = _inside(e[key], d["ci95"]) and _inside(d[key], e["ci95"])
                if e["ci95"] == [0.0, 0.0] and d[key] == 0:
                    both = True
                total += 1
                misses += not both
                print(f"  {label:32} chain {e[key]:8.3f} ({e['ci95'][0]:.3f}-{e['ci95'][1]:.3f})"
                      f"   direct {d[key]:8.3f} ({d['ci95'][0]:.3f}-{d['ci95'][1]:.3f})"
                      f"   {'each inside the other' if both else 'APART'}")
    print(f"\n{total - misses} of {total} figures each inside the other's interval")


if __name__ == "__main__":
    main()
