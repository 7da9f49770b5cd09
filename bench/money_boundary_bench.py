"""The goal share at decimal chips, where stakes land exactly on the loss floor at some loss limits
and not at others: the live loop (the lab's native engine, static 1&3, no waiting),
Kelvane_Percentage and the exact chance of exact.py side by side, each share with its 99.9%
Wilson interval and whether the exact chance lies in it.

Run: [KELVANE_BUILD_DIR=build] .venv/bin/python bench/money_boundary_bench.py [sessions] [workers]
The lab is the installed kelvane_lab (pip install .). (sessions per figure, default 200000 - a multiple of 10000, Kelvane_Percentage's own count;
the lab's workers, default 4)."""
import json
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "simhost"))
if os.environ.get("KELVANE_BUILD_DIR"):
    sys.path.insert(0, str((ROOT / os.environ["KELVANE_BUILD_DIR"] / "strategy").resolve()))

import Kelvane  # noqa: E402
import Wheelsim  # noqa: E402

try:
    from kelvane_lab.exact import exact_goal_chance
except ImportError:  # the statistics in a folder of their own
    from kelvane_lab.stats.exact import exact_goal_chance
from kelvane_lab.stats import wilson  # noqa: E402

Z999 = 3.2905
BALANCE = 100
SETTINGS = [  # base unit, goal, loss limit
    (0.1, 1, 72), (0.1, 1, 72.8), (0.1, 1, 72.85), (0.1, 2, 72.6),
    (0.2, 1, 72), (0.2, 1, 72.8), (0.2, 2, 72.6), (0.2, 2, 72.85),
    (0.3, 1, 72), (0.3, 1, 72.8), (0.3, 2, 72.6), (0.3, 2, 72.85),
]


def lab_share(base_unit, goal, max_loss, sessions, workers):
    cmd = [sys.executable, "-m", "kelvane_lab", "run", "--mode", "static 1&3", "--wait", "0",
           "--base-unit", str(base_unit), "--balance", str(BALANCE), "--goal", str(goal),
           "--max-loss", str(max_loss), "--sessions", str(sessions), "--seed", "11",
           "--workers", str(workers), "--engine", "native", "--json", "--no-png", "--no-progress"]
    if os.environ.get("KELVANE_BUILD_DIR"):
        cmd += ["--build", str(ROOT / os.environ["KELVANE_BUILD_DIR"])]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return json.loads(out)["shares"]["Won"]["count"]


def percentage_share(base_unit, goal, max_loss, sessions):
    Kelvane.Wheelsim = Wheelsim
    Wheelsim.seed(11)
    try:
        calls = sessions // 10000
        return round(sum(Kelvane.Kelvane_Percentage(base_unit, BALANCE, goal, max_loss, "bench", True)
                         for _ in range(calls)) * 100)
    finally:
        Wheelsim.reset()


def cell(won, n, exact):
    low, high = wilson(won, n, z=Z999)
    inside = "in" if low <= exact <= high else "OUT"
    return f"{100 * won / n:7.3f} [{100 * low:6.3f}, {100 * high:6.3f}] {inside:3}"


def main():
    sessions = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
    workers = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    print(f"balance {BALANCE}, {sessions} sessions a figure, seed 11; shares in %, 99.9% intervals")
    print(f"{'unit':>4} {'goal':>4} {'max_loss':>8} {'exact':>8}   "
          f"{'live loop (lab, native)':<33}  {'Kelvane_Percentage':<33}")
    for base_unit, goal, max_loss in SETTINGS:
        exact = exact_goal_chance(base_unit, BALANCE, goal, max_loss)
        live = lab_share(base_unit, goal, max_loss, sessions, workers)
        offline = percentage_share(base_unit, goal, max_loss, sessions)
        print(f"{base_unit:>4} {goal:>4} {max_loss:>8} {100 * exact:8.3f}   "
              f"{cell(live, sessions, exact)}  {cell(offline, sessions, exact)}", flush=True)


if __name__ == "__main__":
    main()
