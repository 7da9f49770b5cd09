"""The two engines of the strategy lab side by side on many random configurations: for each,
the host engine (the real Kelvane_Strategy through the host contract on the Python table) and
the native engine (the C++ table driving the strategy's own session loop) play the same chunk,
and every per-session figure (ending, limit, result, final balance, staked, spins, largest stake,
drawdown) and every figure of the chunk must be identical. The configurations are those of
tests/python/lab_engine_configs.py (every mode, both families, each dummy kind, ultimate lists,
resets, waits, money of either type with sub-unit base units, goals the table maximum cuts
short, other chips, low maxima, replays), then the half-cent chip's configurations; the default suite
plays 40 of them x 25 sessions and the half-cent ones x 200.

Run: KELVANE_BUILD_DIR=build python bench/lab_engines_bench.py [--configs 500] [--sessions 200]
     [--workers N]    (exit status 1 when any figure differs)"""
import argparse
import multiprocessing
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

from lab_engine_configs import (differences, play_both, random_configs,  # noqa: E402
                                sub_cent_configs)

from kelvane_lab.engines import host  # noqa: E402
from kelvane_lab.play import pool as play  # noqa: E402


def compare(task):
    k, config = task
    host.kelvane_module()
    started = time.perf_counter()
    host_result, native_result = play_both(config)
    return (k, differences(host_result, native_result), len(host_result.sessions),
            host_result.capped, config.recording is not None, time.perf_counter() - started)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--configs", type=int, default=500)
    p.add_argument("--sessions", type=int, default=200)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--workers", type=int, default=play.default_workers())
    args = p.parse_args()
    configs = (random_configs(args.configs, args.sessions, seed=args.seed)
               + sub_cent_configs(args.sessions, seed=args.seed))
    started = time.perf_counter()
    with multiprocessing.get_context("spawn").Pool(args.workers) as pool:
        rows = list(pool.imap_unordered(compare, enumerate(configs)))
    elapsed = time.perf_counter() - started
    differing = sorted((k, names) for k, names, *_ in rows if names)
    sessions = sum(r[2] for r in rows)
    capped = sum(r[3] for r in rows)
    replays = sum(r[4] for r in rows)
    print(f"{len(rows)} configurations ({replays} replays), {sessions} whole sessions and "
          f"{capped} given up at the spin cap on each engine, in {elapsed:.0f} s on "
          f"{args.workers} workers")
    for k, names in differing:
        print(f"  configuration {k} differs in {', '.join(names)}: {configs[k]}")
    print("every figure identical between the engines" if not differing else
          f"{len(differing)} configurations DIFFER")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
