"""The live session's spin loop as the host sees it: the typical spin call by call, stakes and
progression, the limits before betting, and the host's errors."""
import pytest

from simhost.scripted import ScriptExhausted
from session_fixtures import (C, CUR, DEFAULT_FROM, LABEL, T, TO, VERSION, after, host, klv,  # noqa: F401
                              lines, play)


def test_typical_spin_call_by_call(host):
    # No seed; four results read without a bet (betting closed at step 6), then the typical spin.
    host.on("bet_time_closed", False, False)
    host.on("can_I_bet", *[False, True] * 4)
    host.land(5, 17, 8, 30, 27)
    host.on("optimize_bet_placement", "Old way")
    host.on("find_best_combination", {1: 1})
    play(host, live=True)

    spin_line = ("[KLV] Spin 5 | mode=ftw (raw=ftw), waiting_phase=False, pair=(3,1), "
                 "wait_loss_count=0, dummy_wait_counter=0, balance=100.0, step_idx=0, stake_each=1.0")
    record = ["05/03/2026", C, "Kelvane", 1, 100.0, 1, 101.0, "Won", "0:00:01"]
    assert after(host, "max_bets", 5) == [
        ("max_bets", (C, T), {}),
        ("can_I_bet", (C, T), {}),
        ("LiveGraph.update_graph", (LABEL, [4], [100.0], 2.0), {}),
        ("LiveGraph.keep_alive", (), {}),
        ("print", (spin_line,), {}),
        ("optimize_bet_placement", (C, T, CUR, 2, 2.0, VERSION), {}),
        ("find_best_combination", (C, T, CUR, 1.0, VERSION), {}),
        ("click_at_base_unit", (C, T, CUR, 1, 100.0, 100.0, VERSION), {}),
        ("click_on_twelve", (C, T, 3), {}),
        ("click_on_twelve", (C, T, 1), {}),
        ("time.sleep", (0.05,), {}),
        ("bet_time_closed", (C, T), {}),
        ("time.sleep", (0.2,), {}),
        ("can_I_bet", (C, T), {}),
        ("result_check", (C, T, 1), {}),
        ("print", ("[KLV] Result spin 5: r=27, cat=3",), {}),
        # 101.0 reaches the goal: the session ends
        ("LiveGraph.update_graph", (LABEL, [4, 5], [100.0, 101.0], 0), {}),
        ("LiveGraph.keep_alive", (), {}),
        ("format_time", (1,), {}),
        ("save_balance", ([4, 5],), {}),
        ("save_balance", ([100.0, 101.0],), {}),
        ("save_data", (record,), {}),
        ("send_email", (C, T, TO, "Won", CUR, 1, 100.0, 101.0, 1, "0:00:01", "Kelvane"),
         {"from_addr": DEFAULT_FROM}),
        ("LiveGraph.run", (), {}),
    ]
    # The host gets its own objects back, and the types the algorithm makes.
    for args, _ in host.calls_to("optimize_bet_placement"):
        assert args[0] is C and args[5] is VERSION and type(args[3]) is int and type(args[4]) is float
    assert [type(a[0][3]) for a in host.calls_to("LiveGraph.update_graph")] == [int, float, int]
    assert type(host.calls_to("format_time")[0][0][0]) is int


def test_passes_without_a_bet_read_results_but_print_no_spin_line(host):
    host.on("bet_time_closed", False, False)
    host.on("can_I_bet", *[False, True] * 4)
    host.land(5, 17, 8, 30, 27)
    play(host)
    assert klv(host, "Result") == [f"[KLV] Result spin {i}: r={r}, cat={c}" for i, r, c in
                                   [(1, 5, 1), (2, 17, 2), (3, 8, 1), (4, 30, 3), (5, 27, 3)]]
    assert len(klv(host, "Spin")) == 1 and host.count("click_on_twelve") == 2


def test_int_money_stays_int_until_the_first_bet(host):
    host.on("bet_time_closed", False, False)
    host.land(30)   # ftw over an empty history bets (1, 2): a loss
    host.land(12)   # then (3, 1) at step 1: a win
    play(host, initial_balance=100, goal=1, max_loss=50)
    spins = klv(host, "Spin")
    assert "balance=100," in spins[0] and "balance=98.0," in spins[1]
    record = host.calls_to("save_data")[0][0][0]
    assert record[4] == 100 and type(record[4]) is int and type(record[5]) is int
    assert record[6:8] == [101.0, "Won"]


def test_three_losses_with_reset_three(host):
    host.land(0, 0, 0, 5)
    with pytest.raises(ScriptExhausted):   # the fifth pass bets, and the script has no result left
        play(host, number=("dozens", [], "static12", 3), goal=100)
    balances = [l.split("balance=")[1].split(",")[0] for l in klv(host, "Spin")]
    assert balances == ["100.0", "98.0", "92.0", "74.0", "75.0"]
    assert klv(host, "LOSS") + klv(host, "RESET") == [
        "[KLV] LOSS: step_idx=1, consec_losses=1", "[KLV] LOSS: step_idx=2, consec_losses=2",
        "[KLV] LOSS: step_idx=3, consec_losses=3", "[KLV] RESET AFTER LOSSES: step_idx=0, consec_losses=0"]
    assert klv(host, "Spin")[3].endswith("step_idx=0, stake_each=1.0")


@pytest.mark.parametrize("base_unit, results, bets, outcome, final", [
    (3, [], 0, "Tied", 10),               # 10 - 6 = 4 < 5: stops before any bet
    (2.5, [30], 1, "Table Limit", 5.0),   # 10 - 5 = 5 bets; then 5.0 - 15 stops before betting
])
def test_loss_limit_before_betting(host, base_unit, results, bets, outcome, final):
    host.land(*results)
    play(host, base_unit=base_unit, initial_balance=10, goal=100, max_loss=5,
         number=("dozens", [], "static12"))
    assert len(klv(host, "Spin")) == bets
    assert host.calls_to("save_data")[0][0][0][6:8] == [final, outcome]


def test_table_limit_stops_before_betting(host):
    host.default("max_bets", [100, 100, 100, 100, 100, 2.99, 100])
    host.land(30)
    play(host, number=("dozens", [], "static12"), goal=100)
    # stake 1.0 passes, the next stake 3.0 exceeds 2.99: no bet, no line
    assert len(klv(host, "Spin")) == 1
    assert host.calls_to("save_data")[0][0][0][6:8] == [98.0, "Table Limit"]
    assert lines(host)[-1] == "[KLV] LOSS: step_idx=1, consec_losses=1"


@pytest.mark.parametrize("base_unit, step, each, total", [(1, 0, "1.0", 2.0), (1, 1, "3.0", 6.0),
                                                          (1, 2, "9.0", 18.0), (0.1, 3, "2.7", 5.4)])
def test_stakes(host, base_unit, step, each, total):
    host.land(*[0] * step, 5)
    play(host, base_unit=base_unit, number=("dozens", [], "static12"), goal=0.01, max_loss=1000)
    spin = klv(host, "Spin")[step]
    assert spin.endswith(f"step_idx={step}, stake_each={each}")
    assert host.calls_to("optimize_bet_placement")[-1][0][4] == total


def test_closed_betting_advances_no_cycle_and_reads_nothing(host):
    host.on("bet_time_closed", False)   # the first pass does not close
    host.land(30, 5)
    with pytest.raises(ScriptExhausted):
        play(host, number=("dozens", [], "slut"), goal=100)
    spins = klv(host, "Spin")
    pairs = [l.split("pair=")[1].split(")")[0] + ")" for l in spins]
    # pass 1 reads no result and keeps the cycle; its bet stays booked as spent, never settled
    assert pairs == ["(1,2)", "(1,2)", "(1,3)", "(2,3)"]
    assert [l.split("Spin ")[1].split(" ")[0] for l in spins] == ["1", "1", "2", "3"]
    assert "balance=98.0," in spins[1] and "balance=99.0," in spins[3]
    assert klv(host, "Result")[0] == "[KLV] Result spin 1: r=30, cat=3"


def test_history_keeps_the_newest_thousand(host):
    # A rarest session that only waits: its Spin lines show the pair the history gives.
    host.on("bet_time_closed", False, False)   # no seed
    host.land(5, *[14] * 1000)
    with pytest.raises(ScriptExhausted):
        play(host, number=("dozens", [], "rarest", 0, 10**6))
    pairs = [l.split("pair=")[1].split(")")[0] + ")" for l in klv(host, "Spin")]
    # Spin 1001 still sees the 5 (dozen 1 at distance 1000); with the 1001st result the 5 drops out
    assert pairs[1000:] == ["(3,1)", "(1,3)"]


def test_history_once_cut_still_holds_a_thousand(host):
    # Two 5s, then 14s: once the history is cut, the second 5 is exactly 1000 results back.
    host.on("bet_time_closed", False, False)
    host.land(5, 5, *[14] * 1000)
    with pytest.raises(ScriptExhausted):
        play(host, number=("dozens", [], "rarest", 0, 10**6))
    pairs = [l.split("pair=")[1].split(")")[0] + ")" for l in klv(host, "Spin")]
    # Spin 1002 (after the first cut) still sees dozen 1; spin 1003 no longer does
    assert pairs[1000:] == ["(3,1)", "(3,1)", "(1,3)"]


def test_host_error_mid_spin_ends_the_session_with_that_error(host):
    boom = RuntimeError("table froze")
    host.on("bet_time_closed", False, False)
    host.fail("click_on_twelve", boom)
    with pytest.raises(RuntimeError) as caught:
        play(host)
    assert caught.value is boom
    for step in ("save_balance", "save_data", "send_email", "format_time"):
        assert host.count(step) == 0


@pytest.mark.parametrize("family, lost", [("dozens", True), ("columns", False)])
def test_unreadable_result_is_a_dozens_loss_and_a_column_two_win(host, family, lost):
    host.land("x", 5)
    play(host, number=(family, [], "static12"))
    cat = 0 if lost else 2
    assert klv(host, "Result")[0] == f"[KLV] Result spin 1: r=-1, cat={cat}"
    assert klv(host, "LOSS") == (["[KLV] LOSS: step_idx=1, consec_losses=1"] if lost else [])
