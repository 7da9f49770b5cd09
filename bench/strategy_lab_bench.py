"""Full sessions per second in the strategy lab (tools/strategy_lab.py): the real Kelvane_Strategy on
the lab's lean table, base unit 1, balance 100, goal 10, max loss 50 (a goal of 10 base units), for
the basic form and for two configured sessions. Wall-clock rate, the best of three runs.

Run: KELVANE_BUILD_DIR=build-x python bench/strategy_lab_bench.py [--sessions N]"""
import argparse
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))
import strategy_lab  # noqa: E402

strategy_lab._put_on_path()

CASES = {
    "static 1&3, no waiting": ["dozens", [1], "static 1&3", 0, 0, 0, None, []],
    "ftw, reset 3": ["dozens", [1], "ftw", 3, 0, 0, None, []],
    "ultimate ftw/plague/slut, wait 2, six_ds every 3": [
        "columns", [1], "ultimate", 0, 2, 3, "six_ds", ["ftw", "plague", "slut"]],
}
REQUIRED_RATE = 1000   # sessions per second for the basic form


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--sessions", type=int, default=5000)
    args = p.parse_args()
    basic_rate = None
    for name, options in CASES.items():
        best = None
        for seed in (1, 2, 3):
            config = strategy_lab.LabConfig(options=options, sessions=args.sessions, seed=seed)
            result = strategy_lab.run_lab(config)
            rate = result.finished / result.elapsed
            spins = sum(result.spins) / result.finished
            best = max(best or 0.0, rate)
        print(f"{name:50} {best:8.0f} sessions/s  ({spins:.1f} spins per session, "
              f"{best * spins:.0f} spins/s)")
        if basic_rate is None:
            basic_rate = best
    verdict = "meets" if basic_rate >= REQUIRED_RATE else "BELOW"
    print(f"basic form: {basic_rate:.0f} sessions/s, {verdict} the {REQUIRED_RATE}/s target")


if __name__ == "__main__":
    main()
