"""Time of the smallest correct calls through each module's edge (argument passing, the dispatch,
the result): Kelvane_Simulator with its goal met before the first spin (no spin is drawn), and
read_data_from_file on an empty file. Prints the best time per call over rounds of calls, so the
cost of the way in and out stands out where the big benchmarks would hide it; compare two builds
by running it on each in turn.

Run: KELVANE_BUILD_DIR=build-<name> .venv/bin/python bench/call_bench.py [rounds]"""
import os
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "simhost"))
if os.environ.get("KELVANE_BUILD_DIR"):
    sys.path.insert(0, str((ROOT / os.environ["KELVANE_BUILD_DIR"] / "strategy").resolve()))

import Kelvane  # noqa: E402

CALLS = 20000


def best_per_call(rounds, fn, *args, **kwargs):
    best = float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter()
        for _ in range(CALLS):
            fn(*args, **kwargs)
        best = min(best, time.perf_counter() - t0)
    return best / CALLS


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15

    def no_spin():
        raise AssertionError("the goal is met before the first spin: no spin is drawn")
    Kelvane.Wheelsim.spin_wheel = no_spin
    assert Kelvane.Kelvane_Simulator(1, 100, 0, 50) == "yes"

    with tempfile.NamedTemporaryFile(delete=False) as f:
        empty = f.name
    try:
        assert Kelvane.read_data_from_file(empty) is None
        cases = [
            ("Kelvane_Simulator(1, 100, 0, 50)", Kelvane.Kelvane_Simulator, (1, 100, 0, 50), {}),
            ("Kelvane_Simulator by keyword", Kelvane.Kelvane_Simulator, (),
             {"base_unit": 1, "initial_balance": 100, "goal": 0, "max_loss": 50}),
            ("read_data_from_file(empty file)", Kelvane.read_data_from_file, (empty,), {}),
        ]
        for label, fn, args, kwargs in cases:
            print(f"{label:36s} {best_per_call(rounds, fn, *args, **kwargs) * 1e9:8.1f} ns/call")
    finally:
        os.unlink(empty)


if __name__ == "__main__":
    main()
