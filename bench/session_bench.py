"""CPU time per spin of a live session with the host answering at once: an ultimate session
watching 7 modes with wait_n 10, timed over spins 1001-2000 (history at its 1000-entry cap).

The host is a module of bare functions and the clock never sleeps, so the figure is the strategy's
own work plus the (small) cost of calling those functions; the second figure estimates that cost.
Run: KELVANE_BUILD_DIR=build-x python bench/session_bench.py"""
import os
import random
import sys
import time
import types
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "simhost")] + (
    [str(Path(os.environ["KELVANE_BUILD_DIR"]).resolve() / "strategy")] if "KELVANE_BUILD_DIR" in os.environ else [])
import Kelvane  # noqa: E402

WARMUP, MEASURED = 1000, 1000


class Done(Exception):
    pass


def make_host(rng, marks):
    h = types.ModuleType("FastOrvanta")
    results = [rng.randrange(37) for _ in range(WARMUP + MEASURED + 20)]
    state = {"n": 0}
    yes = lambda *a, **k: True  # noqa: E731
    none = lambda *a, **k: None  # noqa: E731
    h.is_light = lambda c, t: False
    h.mute = h.speak_message = h.save_balance = h.save_data = h.send_email = none
    h.get_base_units = lambda c, t, cur: [0.1, 0.5, 1, 5]
    h.max_bets = lambda c, t: [100, 200, 300, 400, 600, 1000, 1000]
    h.can_I_bet = yes

    def closed(c, t):
        state["n"] += 1
        if state["n"] in (15 + WARMUP, 15 + WARMUP + MEASURED):
            marks.append(time.process_time())
        if state["n"] >= 15 + WARMUP + MEASURED:
            raise Done
        return True
    h.bet_time_closed = closed
    h.result_check = lambda c, t, k: results[state["n"]]
    h.optimize_bet_placement = lambda *a: "Old way"
    h.find_best_combination = lambda c, t, cur, amount, v: {amount: 1}
    h.click_at_base_unit = h.click_on_twelve = h.click_on_column = h.click_on_six = none
    h.click_on_black = h.click_at_double = h.click_at_undo = none
    h.format_time = str
    return h


def main():
    rng = random.Random(1)
    marks = []
    Kelvane.Orvanta = make_host(rng, marks)
    Kelvane.time = types.SimpleNamespace(time=lambda: 0.0, sleep=lambda s: None)
    modes = ["static12", "static13", "static23", "ftw", "plague", "slut", "rarest"]
    out = sys.stdout
    sys.stdout = open(os.devnull, "w")
    try:
        Kelvane.Kelvane_Strategy("C", "T", "EUR", 0.1, 1e9, 1e9, 1e9,
                                 ["dozens", None, "ultimate", 0, 10, 3, "black", modes], "", None, False)
    except Done:
        pass
    finally:
        sys.stdout.close()
        sys.stdout = out
    per_spin = (marks[1] - marks[0]) / MEASURED * 1e6
    # The host side of one waiting spin: about a dozen bare calls and three printed lines.
    f = Kelvane.Orvanta.can_I_bet
    t0 = time.process_time()
    for _ in range(100_000):
        f(1, 2); f(1, 2); f(1, 2); f(1, 2); f(1, 2); f(1, 2); f(1, 2); f(1, 2); f(1, 2); f(1, 2)
    call_cost = (time.process_time() - t0) / 1_000_000 * 1e6
    print(f"session CPU per spin (ultimate, 7 modes, wait_n 10, history 1000): {per_spin:.1f} us")
    print(f"of which host function calls, roughly: {12 * call_cost:.1f} us (12 calls x {call_cost:.3f} us)")


if __name__ == "__main__":
    main()
