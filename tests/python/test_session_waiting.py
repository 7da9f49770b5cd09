"""The waiting phase, its dummies and the ultimate mode's switching, played through the scripted host."""
import pytest

from simhost.scripted import ScriptExhausted
from session_fixtures import host, klv, lines, play  # noqa: F401


def spin_line(n, mode, waiting, pair, wlc, balance, raw=None, dwc=0):
    return (f"[KLV] Spin {n} | mode={mode} (raw={raw or mode}), waiting_phase={waiting}, pair={pair}, "
            f"wait_loss_count={wlc}, dummy_wait_counter={dwc}, balance={balance}, step_idx=0, "
            "stake_each=1.0")


KEEPALIVE = ["[KLV] WAIT: keep-alive dummy on black (UNDO called)",
             "[KLV] WAIT: keep-alive dummy on black (no staying dummy)"]


def test_ftw_waits_for_three_virtual_losses_then_bets(host):
    host.on("bet_time_closed", False, False)   # no seed
    host.land(30, 20, 5, 5)
    play(host, number=["dozens", None, "ftw", 0, 3], live=True)
    assert lines(host)[3:] == [
        "[KLV] Initial wait_loss_count from seed = 0 (wait_n=3)",
        spin_line(1, "ftw", True, "(1,2)", 0, "100.0"), *KEEPALIVE,
        "[KLV] Result spin 1: r=30, cat=3",
        "[KLV] WAIT UPDATE: mode=ftw, prev_wait_loss=0, new_wait_loss=1, r=30",
        spin_line(2, "ftw", True, "(3,1)", 1, "100.0"), *KEEPALIVE,
        "[KLV] Result spin 2: r=20, cat=2",
        "[KLV] WAIT UPDATE: mode=ftw, prev_wait_loss=1, new_wait_loss=2, r=20",
        spin_line(3, "ftw", True, "(2,3)", 2, "100.0"), *KEEPALIVE,
        "[KLV] Result spin 3: r=5, cat=1",
        "[KLV] WAIT UPDATE: mode=ftw, prev_wait_loss=2, new_wait_loss=3, r=5",
        "[KLV] WAIT DONE: reached wait_n consecutive virtual losses -> start real betting.",
        spin_line(4, "ftw", False, "(1,2)", 0, "100.0"),
        "[KLV] Result spin 4: r=5, cat=1",
        "[KLV] WIN: recomputed wait_loss_count=0 for mode=ftw from history tail.",
    ]
    # The graph's stake while waiting is the int 0; the real bet's is the float total.
    stakes = [args[3] for args, _ in host.calls_to("LiveGraph.update_graph")]
    assert stakes == [0, 0, 0, 0, 2.0, 0] and [type(s) for s in stakes[1:4]] == [int] * 3
    assert host.count("click_on_twelve") == 2 and host.count("click_at_undo") == 3


def test_staying_dummies_every_second_waiting_spin(host):
    host.default("get_base_units", [1, 5])
    host.on("bet_time_closed", False, False)
    host.land(11, 12, 14, 12)
    with pytest.raises(ScriptExhausted):
        play(host, number=["dozens", None, "static12", 0, 10, 2, "black"], goal=100)
    dummy_lines = [l for l in lines(host) if l.startswith(("[KLV] WAIT:", "[KLV] Settling", "[KLV] Balance"))]
    assert dummy_lines == [
        "[KLV] WAIT: keep-alive dummy on black (UNDO called)",
        "[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1",
        "[KLV] WAIT: staying dummy placed on black, stake=1.0, new balance=99.0",
        "[KLV] Settling staying dummy type=black stake=1.0 -> payout=0.0",   # 12 is red
        "[KLV] WAIT: keep-alive dummy on black (UNDO called)",
        "[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1",
        "[KLV] WAIT: staying dummy placed on black, stake=1.0, new balance=98.0",
        "[KLV] Settling staying dummy type=black stake=1.0 -> payout=0.0",
        "[KLV] WAIT: keep-alive dummy on black (UNDO called)",
        "[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1",
    ]
    assert klv(host, "Spin")[2].endswith("balance=99.0, step_idx=0, stake_each=1.0")


def test_a_staying_dummy_can_take_the_session_below_its_loss_limit(host):
    host.default("get_base_units", [1])
    host.on("bet_time_closed", False, False)
    host.land(12)
    play(host, number=["dozens", None, "static12", 0, 10, 1, "black"], max_loss=0.5, goal=100)
    assert host.calls_to("save_data")[0][0][0][6:8] == [99.0, "Lost"]


def test_slut_waiting_ends_then_the_cycle_is_realigned_and_advanced(host):
    host.on("bet_time_closed", False, False)
    host.land(30, 20, 5)
    with pytest.raises(ScriptExhausted):
        play(host, number=["dozens", None, "slut", 0, 2], goal=100)
    assert "[KLV] SLUT idx reset when non-ultimate reaches wait_n to 2 (wait_n=2)" in lines(host)
    pairs = [l.split("pair=")[1].split(")")[0] + ")" for l in klv(host, "Spin")]
    assert pairs[:3] == ["(1,2)", "(1,3)", "(1,2)"]   # first real bet at (wait_n + 1) mod 3
    assert "waiting_phase=False" in klv(host, "Spin")[2]


def test_ultimate_switches_by_list_order_and_triggers_again_after_a_win(host):
    host.on("bet_time_closed", False, False)
    host.land(30, 25, 14)
    with pytest.raises(ScriptExhausted):
        play(host, number=["dozens", None, "ultimate", 0, 1, 0, None, ["ftw", "plague"]], goal=100)
    assert [l for l in lines(host) if not l.startswith(("[KLV] Spin", "[KLV] Result", "[KLV] WAIT:", "[KLV] min", "[KLV] Seed"))] == [
        "[KLV] Params -> family=dozens, mode=ultimate, reset_after_losses=0, wait_n=1, dummy_every=0, "
        "dummy_type=None, ultimate_modes=['ftw', 'plague']",
        "[KLV] Ultimate initial wait counts: {'ftw': 0, 'plague': 0}",
        "[KLV] ULT WAIT UPDATE: mode=ftw, prev=0, new=1",
        "[KLV] ULT WAIT UPDATE: mode=plague, prev=0, new=1",
        "[KLV] ULTIMATE: mode 'ftw' reached wait_n -> start real betting.",
        "[KLV] WIN: Ultimate reset; new wait counts = {'ftw': 0, 'plague': 1}",
        "[KLV] Ultimate: history already triggers mode='plague' -> start real betting immediately.",
        "[KLV] WIN: Ultimate reset; new wait counts = {'ftw': 1, 'plague': 0}",   # 14 wins for plague
        "[KLV] Ultimate: history already triggers mode='ftw' -> start real betting immediately.",
    ]
    spins = klv(host, "Spin")
    assert "mode=ultimate (raw=ultimate), waiting_phase=True, pair=(1,2)" in spins[0]
    assert "mode=ftw (raw=ultimate), waiting_phase=False, pair=(3,1)" in spins[1]
    assert "mode=plague (raw=ultimate), waiting_phase=False, pair=(1,2)" in spins[2]
    assert "balance=101.0" in spins[2]


def test_ultimate_without_listed_modes_plays_ftw_without_waiting_counts(host):
    host.on("bet_time_closed", False, False)
    host.land(30, 25)
    play(host, number=["dozens", None, "ultimate", 0, 0, 0, None, ["ultimate", "nonsense"]])
    assert "ultimate_modes=[]" in klv(host, "Params")[0]
    assert "mode=ultimate (raw=ultimate), waiting_phase=False, pair=(3,1)" in klv(host, "Spin")[1]


def test_a_win_sends_a_plain_session_back_to_waiting_with_a_fresh_dummy_count(host):
    host.default("get_base_units", [1])
    host.on("bet_time_closed", False, False)
    host.land(30, 30, 5, 30, 30)
    with pytest.raises(ScriptExhausted):
        play(host, number=["dozens", None, "static12", 0, 2, 2, "black"], goal=100)
    spins = klv(host, "Spin")
    # two virtual losses (the second carries a staying dummy), a winning bet, then waiting again
    assert [("waiting_phase=True" in l, l.split("dummy_wait_counter=")[1].split(",")[0]) for l in spins] == [
        (True, "0"), (True, "1"), (False, "0"), (True, "0"), (True, "1"), (False, "0")]
    assert "[KLV] WIN: recomputed wait_loss_count=0 for mode=static12 from history tail." in lines(host)
    assert klv(host, "WAIT: staying") == [
        "[KLV] WAIT: staying dummy placed on black, stake=1.0, new balance=99.0",
        "[KLV] WAIT: staying dummy placed on black, stake=1.0, new balance=99.0"]
