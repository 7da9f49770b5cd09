"""Time of the smallest calls through each module's edge (argument passing, the dispatch, the
result or the error): Kelvane_Simulator with its goal met before the first spin (no spin is
drawn), read_data_from_file on an empty file, a call that breaks the calling rules (one argument
missing), and a TypeError raised inside a correct call (by the host's spin_wheel). Prints the best
time per call over rounds of calls, so the cost of the way in and out stands out where the big
benchmarks would hide it.

Run: KELVANE_BUILD_DIR=build-<name> .venv/bin/python bench/call_bench.py [rounds]
Side by side: .venv/bin/python bench/call_bench.py --builds build-a build-b [...] [--rounds N]
runs each build in a process of its own, in turns (so the machine's load falls on all alike), and
prints one column per build."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CALLS = 20000


def best_per_call(rounds, fn, *args, **kwargs):
    best = float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter()
        for _ in range(CALLS):
            fn(*args, **kwargs)
        best = min(best, time.perf_counter() - t0)
    return best / CALLS


def failing(fn, *args, **kwargs):
    def call():
        try:
            fn(*args, **kwargs)
        except TypeError:
            pass
        else:
            raise AssertionError("the call was to fail with a TypeError")
    return call


def measure(rounds):
    """{case: ns per call} for the Kelvane found on sys.path."""
    import Kelvane

    def no_spin():
        raise AssertionError("the goal is met before the first spin: no spin is drawn")

    def type_error_spin():
        raise TypeError("the host's own")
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
            ("bad call: Kelvane_Simulator(1, 100, 0)",
             failing(Kelvane.Kelvane_Simulator, 1, 100, 0), (), {}),
        ]
        times = {label: best_per_call(rounds, fn, *args, **kwargs) * 1e9
                 for label, fn, args, kwargs in cases}
        Kelvane.Wheelsim.spin_wheel = type_error_spin
        times["TypeError inside Kelvane_Simulator"] = best_per_call(
            rounds, failing(Kelvane.Kelvane_Simulator, 1, 100, 10, 50)) * 1e9
        return times
    finally:
        os.unlink(empty)


def module_path(build):
    return str((ROOT / build / "strategy").resolve())


def side_by_side(builds, rounds, turns):
    best = {b: {} for b in builds}
    for _ in range(turns):
        for b in builds:
            done = subprocess.run(
                [sys.executable, __file__, "--json", str(rounds)], capture_output=True, text=True,
                check=True, env=dict(os.environ, KELVANE_BUILD_DIR=str(b)))
            for label, ns in json.loads(done.stdout).items():
                best[b][label] = min(best[b].get(label, float("inf")), ns)
    labels = list(best[builds[0]])
    width = max(12, *(len(str(b)) for b in builds))
    print(f"{'ns/call':40s}" + "".join(f"{str(b):>{width + 2}s}" for b in builds))
    for label in labels:
        print(f"{label:40s}" + "".join(f"{best[b][label]:{width + 2}.1f}" for b in builds))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", nargs="?", type=int, default=15)
    parser.add_argument("--rounds", dest="rounds_opt", type=int)
    parser.add_argument("--builds", nargs="+")
    parser.add_argument("--turns", type=int, default=3, help="turns of every build (side by side)")
    parser.add_argument("--json", action="store_true", help=argparse.SUPPRESS)
    a = parser.parse_args()
    rounds = a.rounds_opt or a.rounds
    if a.builds:
        side_by_side(a.builds, rounds, a.turns)
        return
    sys.path.insert(0, str(ROOT / "simhost"))
    if os.environ.get("KELVANE_BUILD_DIR"):
        sys.path.insert(0, module_path(os.environ["KELVANE_BUILD_DIR"]))
    times = measure(rounds)
    if a.json:
        print(json.dumps(times))
    else:
        for label, ns in times.items():
            print(f"{label:40s} {ns:8.1f} ns/call")


if __name__ == "__main__":
    main()
