"""The stand-in host's own invariants, which the strategy's tests lean on: plans and chip
combinations add up, DOUBLE doubles, UNDO takes the last round back, settlement pays the house's
odds, and the scripted host records and raises as told."""
import email
import email.policy

import pytest
from hypothesis import given, settings, strategies as st

import Orvanta  # the host modules put the simhost package on the import path
import Graphory
import Wheelsim
from simhost import backend, planner, scripted
from simhost.faketime import FakeTime
from simhost.outputs import format_time
from simhost.table import DEFAULT_CHIPS, Table

C, T, CUR, V = "casino", "table", "EUR", "v1"


@pytest.fixture
def sim(tmp_path):
    host = backend.SimulatedHost(seed=1, balance=1000, output_dir=str(tmp_path))
    with backend.using(host):
        yield host


def place_plan(plan, areas, click):
    """Carries a plan out as the strategy does."""
    for bet, doubles in zip(*plan):
        if bet:
            Orvanta.click_at_base_unit(C, T, CUR, bet, 0, 0, V)
            for a in areas:
                click(C, T, a)
        for _ in range(doubles):
            Orvanta.click_at_double(C, T, 0, V)


# --- the planner -------------------------------------------------------------------------------

@pytest.mark.parametrize("areas,total,expected", [
    (2, 2.0, "Old way"),                 # one chip each: nothing to save
    (1, 11, "Old way"),
    (2, 80, ([10], [2])),                # 10, DOUBLE, DOUBLE beats 25+10+5 on two areas
    (1, 54, ([2, 25], [0, 1])),
    (2, 3, "Old way"),                   # 1.5 per area
    (3, 1, "Old way"),                   # does not split into cents
    (0, 10, "Old way"),
    (2, 0, "Old way"),
])
def test_plans(areas, total, expected):
    assert planner.optimize_bet_placement(areas, total, DEFAULT_CHIPS) == expected


@settings(max_examples=300, deadline=None)
@given(units=st.integers(1, 6000), areas=st.integers(1, 3))
def test_a_plan_reaches_its_amount_in_fewer_clicks(units, areas):
    per_area = units / 10                 # multiples of the smallest chip, 0.1
    total = round(per_area * areas, 2)
    combination = planner.find_best_combination(per_area, DEFAULT_CHIPS)
    assert round(sum(chip * n for chip, n in combination.items()), 2) == per_area
    assert list(combination) == sorted(combination, reverse=True)
    plan = planner.optimize_bet_placement(areas, total, DEFAULT_CHIPS)
    if plan != "Old way":
        bets, doubles = plan
        assert len(bets) == len(doubles) and all(b in DEFAULT_CHIPS for b in bets)
        assert planner.plan_amount(bets, doubles) == per_area
        assert planner.plan_cost(bets, doubles, areas) < planner.combination_cost(combination, areas)


@pytest.mark.parametrize("amount,chips,expected", [
    (38.7, DEFAULT_CHIPS, {25: 1, 10: 1, 2: 1, 1: 1, 0.5: 1, 0.1: 2}),
    (6, (1, 3, 4), {3: 2}),              # fewest chips, where largest-first would take three
    (0.35, (0.1, 0.5), {0.1: 3}),        # out of reach: the most that can be placed below it
    (0, DEFAULT_CHIPS, {}),
    (12345.6, DEFAULT_CHIPS, {100: 123, 25: 1, 10: 2, 0.5: 1, 0.1: 1}),
])
def test_chip_combinations(amount, chips, expected):
    assert planner.find_best_combination(amount, chips) == expected


# --- the layout --------------------------------------------------------------------------------

def test_clicked_plans_put_their_amount_on_every_area(sim):
    plan = Orvanta.optimize_bet_placement(C, T, CUR, 2, 80, V)
    place_plan(plan, (1, 3), Orvanta.click_on_twelve)
    assert sim.table.layout.amounts() == {("dozen", 1): 40.0, ("dozen", 3): 40.0}
    assert sim.table.balance == 920.0


def test_double_doubles_everything_on_the_layout(sim):
    Orvanta.click_at_base_unit(C, T, CUR, 5, 0, 0, V)
    Orvanta.click_on_column(C, T, 2)
    Orvanta.click_on_six(C, T, 7)
    Orvanta.click_at_base_unit(C, T, CUR, 0.5, 0, 0, V)
    Orvanta.click_on_black(C, T)
    Orvanta.click_at_double(C, T, 0, V)
    assert sim.table.layout.amounts() == {("column", 2): 10.0, ("six", 7): 10.0, ("black",): 1.0}
    assert sim.table.balance == 979.0


def test_undo_takes_back_the_last_round_only(sim):
    Orvanta.click_at_base_unit(C, T, CUR, 1, 0, 0, V)
    Orvanta.click_on_twelve(C, T, 1)
    Orvanta.click_at_undo(C, T, balance=0, initial_balance=0)
    assert sim.table.layout.amounts() == {} and sim.table.balance == 1000.0
    Orvanta.click_on_twelve(C, T, 2)                     # a new round after the UNDO
    Orvanta.bet_time_closed(C, T)                        # the spin settles the layout
    Orvanta.can_I_bet(C, T)
    after_spin = sim.table.balance
    Orvanta.click_at_base_unit(C, T, CUR, 2, 0, 0, V)
    Orvanta.click_on_black(C, T)
    Orvanta.click_at_double(C, T, 0, V)
    Orvanta.click_on_black(C, T)
    Orvanta.click_at_undo(C, T, balance=0, initial_balance=0)
    assert sim.table.layout.amounts() == {} and sim.table.balance == after_spin
    with pytest.raises(RuntimeError, match="nothing to take back"):
        Orvanta.click_at_undo(C, T, balance=0, initial_balance=0)


def test_clicks_while_betting_is_closed_or_beyond_the_limits_are_refused():
    table = Table(seed=0, balance=100, maxima=(100, 200, 300, 400, 600, 20, 2000))
    table.select(10)
    table.place(("dozen", 1))
    table.place(("dozen", 1))
    table.place(("dozen", 1))         # over the dozen maximum of 20
    table.double()                    # would pass it too
    table.place(("dozen", 2))
    table.select(100)
    table.place(("dozen", 3))         # more than the 70 left
    table.close_betting()
    table.place(("dozen", 1))         # betting closed
    assert [reason for _, reason in table.refused] == [
        "table maximum", "table maximum", "balance too low", "betting closed"]
    assert table.settlements[-1]["staked"] == 30.0 and table.balance >= 70.0
    with pytest.raises(ValueError):
        table.select(3)               # no such chip
    with pytest.raises(ValueError):
        table.place(("dozen", 4))


# --- spins and settlement ----------------------------------------------------------------------

@pytest.mark.parametrize("area,result,returned", [
    (("dozen", 1), 12, 30.0), (("dozen", 2), 12, 0.0), (("dozen", 3), 25, 30.0),
    (("column", 1), 34, 30.0), (("column", 3), 36, 30.0), (("column", 2), 36, 0.0),
    (("six", 11), 31, 60.0), (("six", 1), 7, 0.0), (("six", 3), 7, 60.0),
    (("black",), 11, 20.0), (("black",), 12, 0.0), (("black",), 0, 0.0),
    (("dozen", 1), 0, 0.0), (("column", 1), 0, 0.0), (("six", 1), 0, 0.0),
])
def test_settlement_pays_the_house_odds(area, result, returned):
    table = Table(balance=100, results=[result])
    table.select(10)
    table.place(area)
    assert table.close_betting() is True
    assert table.settlements[-1] == {"result": result, "staked": 10.0, "returned": returned}
    assert table.balance == 90 + returned
    assert table.result(1) == result


def test_la_partage_returns_half_an_even_chance_on_zero():
    table = Table(balance=100, results=[0], la_partage=True)
    table.select(10)
    table.place(("black",))
    table.close_betting()
    assert table.balance == 95.0


def test_the_betting_window_follows_the_calls(sim):
    seen = [Orvanta.result_check(C, T, k) for k in (2, 1)]
    assert Orvanta.can_I_bet(C, T) is True
    assert Orvanta.bet_time_closed(C, T) is True          # the ball lands here
    landed = Orvanta.result_check(C, T, 1)
    assert Orvanta.result_check(C, T, 2) == seen[1]
    assert Orvanta.bet_time_closed(C, T) is True          # still closed: no second spin
    assert sim.table.spins == 1
    assert Orvanta.can_I_bet(C, T) is True and Orvanta.result_check(C, T, 1) == landed
    assert Orvanta.result_check(C, T, 10_000) is None


def test_the_simulated_table_is_deterministic_with_its_seed():
    def history(seed):
        table = Table(seed=seed)
        for _ in range(5):
            table.open_betting()
            table.close_betting()
        return table.history
    assert history(4) == history(4) != history(5)


def test_light_table_and_sound(sim):
    sim.light_polls = 2
    assert [Orvanta.is_light(C, T) for _ in range(3)] == [True, True, False]
    Orvanta.mute(C, T)
    Orvanta.speak_message()
    assert (sim.muted, sim.spoken) == (1, 1)


# --- host operations' signatures ---------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda: Orvanta.result_check(C, T),
    lambda: Orvanta.click_at_undo(C, T, 0, 0),            # balances only by keyword
    lambda: Orvanta.send_email(*range(11)),               # from_addr is required
    lambda: Orvanta.can_I_bet(C, T, "extra"),
    lambda: Graphory.LiveGraph("Live Stats", "label", "icon"),
])
def test_host_operations_refuse_wrong_arguments(call):
    with pytest.raises(TypeError):
        call()


# --- records -----------------------------------------------------------------------------------

@pytest.mark.parametrize("seconds,text", [(0, "0:00:00"), (59, "0:00:59"), (3725, "1:02:05"),
                                          (90061, "25:01:01"), (61.9, "0:01:01")])
def test_format_time(seconds, text):
    assert format_time(seconds) == text


def test_records_and_the_report_are_written_to_the_output_folder(sim, tmp_path):
    Orvanta.save_balance([0, 1, 2])
    Orvanta.save_balance([100, 98.0, 101.0])
    record = ["05/03/2026", C, "Kelvane", 1, 100, 10, 110.0, "Won", "0:10:00"]
    Orvanta.save_data(record)
    report = [C, T, "player@example.com", "Won", CUR, 1, 100, 110.0, 10, "0:10:00", "Kelvane"]
    Orvanta.send_email(*report, from_addr="reports@example.org")
    assert (tmp_path / "balances.jsonl").read_text().splitlines() == ["[0, 1, 2]", "[100, 98.0, 101.0]"]
    assert (tmp_path / "sessions.csv").read_text().strip() == "05/03/2026,casino,Kelvane,1,100,10,110.0,Won,0:10:00"
    message = email.message_from_bytes((tmp_path / "mail" / "report-0001.eml").read_bytes(),
                                       policy=email.policy.default)
    assert (message["From"], message["To"]) == ("reports@example.org", "player@example.com")
    assert "Won" in message["Subject"]
    body = message.get_content()
    assert "Final balance: 110.0" in body and "Duration: 0:10:00" in body and "Table: table" in body


def test_a_recipient_with_a_line_break_cannot_add_headers(sim):
    with pytest.raises(ValueError):
        Orvanta.send_email(C, T, "a@b.c\nBcc: x@y.z", "Won", CUR, 1, 100, 110.0, 10, "0:01:00",
                           "Kelvane", from_addr="reports@example.org")


def test_the_live_graph_records_copies_and_draws_a_png(sim, tmp_path):
    pytest.importorskip("matplotlib")
    graph = Graphory.LiveGraph("Live Stats", "Kelvane (dozens)", "assets/Orvanta_logo.ico", 100)
    xs, ys = [0], [100]
    graph.update_graph("Kelvane (dozens)", xs, ys, 0)
    xs.append(1), ys.append(98.0)                        # the strategy grows the same lists
    graph.update_graph("Kelvane (dozens)", xs, ys, 2.0)
    graph.keep_alive()
    graph.run()
    assert [u[1:] for u in graph.updates] == [([0], [100], 0), ([0, 1], [100, 98.0], 2.0)]
    assert graph.keep_alives == 1 and sim.graphs == [graph]
    assert (tmp_path / "balance-1.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_balance_chart_marks_goal_initial_balance_and_loss_floor_and_counts_the_spins(tmp_path):
    from simhost.graph import _levels, spins_note
    host = backend.SimulatedHost(seed=1, balance=100, output_dir=str(tmp_path),
                                 chart={"currency": "EUR", "goal": 10, "max_loss": 50})
    with backend.using(host):
        graph = Graphory.LiveGraph("Live Stats", "Kelvane (dozens)", "icon", 100)
        Orvanta.bet_time_closed("c", "t")                # a spin the strategy only watches
        graph.update_graph("Kelvane (dozens)", [0, 1], [100, 98.0], 2.0)
        Orvanta.can_I_bet("c", "t"), Orvanta.bet_time_closed("c", "t")
    assert [text for _, text, _ in _levels(graph)] == [
        "goal: 110.00 EUR", "initial balance: 100.00 EUR", "loss floor: 50.00 EUR"]
    assert spins_note(graph) == ("the table spun 2 times: 1 before Spin 1, while the strategy "
                                 "read its recent results")
    bare = backend.SimulatedHost(seed=1, balance=100)    # without marks: the initial balance only
    with backend.using(bare):
        plain = Graphory.LiveGraph("Live Stats", "L", "icon", 100)
    assert [text for _, text, _ in _levels(plain)] == ["initial balance: 100.00"]
    assert spins_note(plain) == ""


# --- the wheel ---------------------------------------------------------------------------------

def test_the_wheel_is_seedable_and_replaceable():
    try:
        Wheelsim.seed(7)
        first = [Wheelsim.spin_wheel() for _ in range(3700)]
        Wheelsim.seed(7)
        assert [Wheelsim.spin_wheel() for _ in range(3700)] == first
        assert set(first) == set(range(37))
        Wheelsim.use([0, 5, 36])
        assert [Wheelsim.spin_wheel() for _ in range(3)] == [0, 5, 36]
        Wheelsim.use(lambda: 17)
        assert Wheelsim.spin_wheel() == 17
    finally:
        Wheelsim.reset()


# --- the scripted host -------------------------------------------------------------------------

def test_scripted_host_records_every_call_as_given():
    with scripted.installed() as host:
        Orvanta.can_I_bet(C, T)
        Orvanta.click_at_undo(C, T, balance=0, initial_balance=0)
        series = [1, 2]
        Orvanta.save_balance(series)
        series.append(3)                                  # recorded as it was at the call
        graph = Graphory.LiveGraph("Live Stats", "L", "icon", 100)
        graph.keep_alive()
        Wheelsim.spin_wheel()
    assert host.calls == [
        ("can_I_bet", (C, T), {}),
        ("click_at_undo", (C, T), {"balance": 0, "initial_balance": 0}),
        ("save_balance", ([1, 2],), {}),
        ("LiveGraph", ("Live Stats", "L", "icon", 100), {}),
        ("LiveGraph.keep_alive", (), {}),
        ("spin_wheel", (), {}),
    ]


def test_scripted_answers_queues_defaults_and_callables():
    host = scripted.ScriptedHost()
    host.on("can_I_bet", False, True).default("can_I_bet", False)
    host.default("max_bets", lambda casino, table: [casino] * 7)
    host.on("find_best_combination", scripted.value(print))
    with scripted.installed(host=host):
        assert [Orvanta.can_I_bet(C, T) for _ in range(4)] == [False, True, False, False]
        assert Orvanta.max_bets("x", T) == ["x"] * 7
        assert Orvanta.find_best_combination(C, T, CUR, 1, V) is print
        assert Orvanta.find_best_combination(C, T, CUR, 1.5, V) == {1: 1, 0.5: 1}   # the planner again


def test_scripted_failures_raise_the_given_object():
    error = ConnectionError("screen lost")
    with scripted.installed() as host:
        host.fail("click_at_undo", error, times=1)
        host.fail("LiveGraph.run", KeyError)
        with pytest.raises(ConnectionError) as caught:
            Orvanta.click_at_undo(C, T, balance=0, initial_balance=0)
        assert caught.value is error
        Orvanta.click_at_undo(C, T, balance=0, initial_balance=0)     # only once
        graph = Graphory.LiveGraph("t", "l", "i", 1)
        with pytest.raises(KeyError):
            graph.run()
    assert host.names()[-1] == "LiveGraph.run"


def test_scripted_results_land_at_each_close_and_then_run_out():
    host = scripted.ScriptedHost(history=[1, 2, 3], results=[27, 0])
    with scripted.installed(host=host):
        assert Orvanta.result_check(C, T, 1) == 3 and Orvanta.result_check(C, T, 3) == 1
        host.on("bet_time_closed", False)
        assert Orvanta.bet_time_closed(C, T) is False
        assert Orvanta.result_check(C, T, 1) == 3                      # nothing landed
        Orvanta.bet_time_closed(C, T)
        assert Orvanta.result_check(C, T, 1) == 27
        Orvanta.bet_time_closed(C, T)
        assert [Orvanta.result_check(C, T, k) for k in (1, 2)] == [0, 27]
        with pytest.raises(scripted.ScriptExhausted):
            Orvanta.bet_time_closed(C, T)
    assert backend.current() is not host


def test_scripted_layout_follows_the_clicks():
    with scripted.installed() as host:
        place_plan(([5, 1], [1, 0]), (2,), Orvanta.click_on_column)
        assert host.layout.amounts() == {("column", 2): 11.0}
        Orvanta.bet_time_closed(C, T)
        Orvanta.click_at_base_unit(C, T, CUR, 0.1, 0, 0, V)
        Orvanta.click_on_black(C, T)
        Orvanta.click_at_undo(C, T, balance=0, initial_balance=0)
    assert host.spin_layouts == [{("column", 2): 11.0}] and host.layout.amounts() == {}


def test_fake_time_advances_and_records_sleeps_in_order():
    calls = []
    clock = FakeTime(100.0, recorder=calls)
    assert clock.time() == 100.0
    clock.sleep(0.05)
    clock.sleep(7)
    assert clock.time() == pytest.approx(107.05) and clock.sleeps == [0.05, 7]
    assert calls == [("time.sleep", (0.05,), {}), ("time.sleep", (7,), {})]
    clock.answer(5000.0, 8725.9)
    assert (clock.time(), clock.time()) == (5000.0, 8725.9)
    assert clock.monotonic() > 0                                       # the rest is the real module's
    with pytest.raises(ValueError):
        clock.sleep(-1)


def test_install_binds_the_strategy_modules_clock_and_wheel_and_undoes_it():
    Kelvane = pytest.importorskip("Kelvane")
    real_time, real_spin, before = Kelvane.time, Wheelsim.spin_wheel, backend.current()
    host = scripted.install(Kelvane)
    try:
        assert Kelvane.time is host.time and backend.current() is host
        assert Kelvane.Wheelsim.spin_wheel == host.spin_wheel
        Kelvane.time.sleep(0.2)
        Kelvane.Orvanta.can_I_bet(C, T)
        assert host.calls == [("time.sleep", (0.2,), {}), ("can_I_bet", (C, T), {})]
    finally:
        host.uninstall()
    assert Kelvane.time is real_time and Wheelsim.spin_wheel is real_spin
    assert backend.current() is before


def test_a_whole_session_runs_on_the_scripted_defaults():
    Kelvane = pytest.importorskip("Kelvane")
    host = scripted.ScriptedHost(results=[5, 14])
    with scripted.installed(Kelvane, host):
        Kelvane.Kelvane_Strategy(C, T, CUR, 1, 100, 2, 50, ["dozens", "1", "static 1&2"],
                                 "player@example.com", V, False)
    assert host.spin_layouts == [{("dozen", 1): 1.0, ("dozen", 2): 1.0}] * 2
    assert host.calls_to("save_data")[0][0][0][7] == "Won"
    assert "from_addr" in host.calls_to("send_email")[0][1]
    assert 0.05 in host.time.sleeps and 0.2 in host.time.sleeps


def test_a_wheel_that_favours_some_numbers():
    from simhost.table import Table
    only_seven = Table(seed=1, weights=[0] * 7 + [1] + [0] * 29, warmup=5)
    assert only_seven.history == [7] * 5 and only_seven.spin() == 7
    favoured = Table(seed=2, weights=[9] + [1] * 36, warmup=0)
    zeros = sum(favoured.spin() == 0 for _ in range(4500))
    assert 780 < zeros < 1020          # 9 / 45 of the spins: 900 expected (sd 27)
    assert Table(seed=3, warmup=3).history == Table(seed=3, warmup=3, weights=None).history
