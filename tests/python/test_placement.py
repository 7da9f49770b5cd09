"""Bet placement as the host sees it, through live sessions: the chip placement protocol of the real
bet and of the double-street dummy, the table limit, the keep-alive and staying dummies of the
waiting phase. A recording host stands in for Orvanta and time; a session ends where the test wants
by running out of scripted results (the host then raises Stop, which passes out unchanged)."""
import re
import types

import pytest

import Kelvane


class Stop(Exception):
    """Raised by the recording host when its scripted results run out."""


PLACEMENT_OPS = {"optimize_bet_placement", "find_best_combination", "click_at_base_unit",
                 "click_on_twelve", "click_on_column", "click_on_six", "click_on_black",
                 "click_at_double", "click_at_undo", "sleep"}


class RecordingHost:
    """Orvanta answering from a script and recording every call (and every sleep) in order.

    handlers: operation name -> function of the call's arguments, overriding the defaults.
    plans: the successive answers of optimize_bet_placement (the last one repeats).
    """

    def __init__(self, results, *, plans=("Old way",), combination=None, chips=(1, 5),
                 maxima=(100, 200, 300, 400, 600, 1500, 2000), **handlers):
        self.events = []
        self._results = list(results)
        self._plans = list(plans)
        self._combination = combination if combination is not None else {1: 1}
        self._chips = list(chips)
        self._maxima = list(maxima)
        self._handlers = handlers

    def _default(self, name, args):
        if name in ("can_I_bet", "bet_time_closed"):
            return True
        if name == "is_light":
            return False
        if name == "get_base_units":
            return self._chips
        if name == "max_bets":
            return self._maxima
        if name == "result_check":
            if not self._results:
                raise Stop()
            return self._results.pop(0)
        if name == "optimize_bet_placement":
            return self._plans.pop(0) if len(self._plans) > 1 else self._plans[0]
        if name == "find_best_combination":
            return self._combination
        return None

    def __getattr__(self, name):
        def operation(*args, **kwargs):
            self.events.append((name, args, kwargs))
            if name in self._handlers:
                return self._handlers[name](*args, **kwargs)
            return self._default(name, args)
        return operation

    def sleep(self, seconds):
        self.events.append(("sleep", (seconds,), {}))


def options(mode="static12", wait_n=0, dummy_every=0, dummy_type=None, family="dozens"):
    return [family, [1], mode, 0, wait_n, dummy_every, dummy_type, []]


@pytest.fixture
def run(monkeypatch):
    """run(host, opts, **money) plays one session on the recording host; returns the stdout lines."""
    def play(host, opts, *, casino="c", table="t", currency="EUR", version="v", base_unit=1,
             initial_balance=100, goal=1000, max_loss=1000):
        monkeypatch.setattr(Kelvane, "Orvanta", host)
        monkeypatch.setattr(Kelvane, "time", types.SimpleNamespace(sleep=host.sleep, time=lambda: 0.0))
        try:
            Kelvane.Kelvane_Strategy(casino, table, currency, base_unit, initial_balance, goal,
                                     max_loss, opts, "to@example.org", version, False)
        except Stop:
            pass
    return play


def compact(event):
    name, args, kwargs = event
    if name == "sleep":
        return ("sleep", args[0])
    if name == "optimize_bet_placement":
        return ("plan", args[3], args[4])
    if name == "find_best_combination":
        return ("combo", args[3])
    if name == "click_at_base_unit":
        return ("chip", args[3])
    if name.startswith("click_on_"):
        return (name[len("click_on_"):],) + args[2:]
    return {"click_at_double": ("double",), "click_at_undo": ("undo",)}[name]


def passes(events):
    """Placement calls of each betting window: what follows its can_I_bet up to bet_time_closed."""
    out, chunk = [], []
    for event in events:
        if event[0] == "bet_time_closed":
            if chunk:
                out.append(chunk)
            chunk = []
        elif event[0] == "can_I_bet":
            chunk = []
        elif event[0] in PLACEMENT_OPS:
            chunk.append(compact(event))
    return out


def klv_lines(capsys):
    return [line for line in capsys.readouterr().out.splitlines() if line.startswith("[KLV] ")]


# --- The chip placement protocol -------------------------------------------------------------
# Each case: the plan answer(s), the combination, and the expected calls with "AREAS" standing for
# one click on every area of the bet. The real bet covers dozens 1 and 2 for a total of 2.0; the
# double-street case is the first of the six-double-streets dummy (min_chip 1.0 on street 1).

def expand(expected, click):
    out = []
    for item in expected:
        out.extend(click if item == "AREAS" else [item])
    return out


PROTOCOL_CASES = {
    "old way": (["Old way"], {5: 2, 1: 3},
                [("chip", 5), "AREAS", ("sleep", 0.05), "AREAS", ("sleep", 0.05),
                 ("chip", 1), "AREAS", ("sleep", 0.05), "AREAS", ("sleep", 0.05),
                 "AREAS", ("sleep", 0.05)]),
    "chip then double then chip": ([([5, 1], [1, 0])], None,
                                   [("chip", 5), "AREAS", ("sleep", 0.05), ("sleep", 0.2),
                                    ("double",), ("chip", 1), "AREAS", ("sleep", 0.05)]),
    "two doubles after one chip": ([([5, 0], [0, 2])], None,
                                   [("chip", 5), "AREAS", ("sleep", 0.05),
                                    ("sleep", 0.2), ("double",), ("sleep", 0.2), ("double",)]),
    "double with no chip first": ([((0, 2), (3, 0))], None,
                                  [("sleep", 0.2), ("double",), ("sleep", 0.2), ("double",),
                                   ("sleep", 0.2), ("double",), ("chip", 2), "AREAS",
                                   ("sleep", 0.05)]),
    "empty plan": ([([], [])], None, []),
}


@pytest.mark.parametrize("case", PROTOCOL_CASES, ids=list(PROTOCOL_CASES))
def test_real_bet_runs_the_protocol_over_both_dozens(run, case):
    plans, combination, expected = PROTOCOL_CASES[case]
    # A plan is asked for twice by the real bet: the second answer is the one carried out.
    answers = plans if plans == ["Old way"] else [([99], [0])] + plans
    host = RecordingHost([5], plans=answers, combination=combination)
    run(host, options())
    asks = [("plan", 2, 2.0)] * (1 if plans == ["Old way"] else 2)
    head = asks + ([("combo", 1.0)] if plans == ["Old way"] else [])
    assert passes(host.events)[0] == head + expand(expected, [("twelve", 1), ("twelve", 2)])


@pytest.mark.parametrize("case", PROTOCOL_CASES, ids=list(PROTOCOL_CASES))
def test_double_street_runs_the_protocol_over_one_area(run, case):
    plans, combination, expected = PROTOCOL_CASES[case]
    host = RecordingHost([5] * 14 + [5], plans=plans, combination=combination, chips=[1])
    run(host, options(wait_n=50, dummy_every=1, dummy_type="six_ds"))
    first_street = passes(host.events)[0]
    head = [("plan", 1, 1.0)] + ([("combo", 1.0)] if plans == ["Old way"] else [])
    want = head + expand(expected, [("six", 1)])
    assert first_street[:len(want)] == want
    assert first_street[len(want)] == ("plan", 1, 1.0)  # then the next street begins


def test_double_presses_wait_longer_on_stake_us(run):
    host = RecordingHost([5], plans=[([5, 0], [0, 2])])
    run(host, options(), casino="Stake_us")
    pauses = [step for step in passes(host.events)[0] if step[0] == "sleep"]
    assert pauses == [("sleep", 0.05), ("sleep", 0.5), ("sleep", 0.5)]


def test_columns_family_clicks_columns_and_old_way_share_is_rounded(run):
    # base unit 0.1 at step 0: total 0.2, per column 0.1.
    host = RecordingHost([5], combination={0.1: 1})
    run(host, options(family="columns", mode="static13"), base_unit=0.1)
    assert passes(host.events)[0] == [("plan", 2, 0.2), ("combo", 0.1), ("chip", 0.1),
                                      ("column", 1), ("column", 3), ("sleep", 0.05)]


def test_host_receives_the_sessions_own_objects(run):
    casino, table, currency, version = "".join(["ca", "sino"]), "".join(["ta", "ble"]), object(), object()
    chip = 2.5
    host = RecordingHost([5, 5], plans=["x", ([chip], [1])])
    run(host, options(), casino=casino, table=table, currency=currency, version=version,
        initial_balance=100)
    calls = [(n, a, k) for n, a, k in host.events if n in PLACEMENT_OPS and n != "sleep"]
    assert calls
    for name, args, _ in calls:
        assert args[0] is casino and args[1] is table, name
    by_name = {}
    for name, args, _ in calls:
        by_name.setdefault(name, []).append(args)
    assert all(a[2] is currency and a[5] is version for a in by_name["optimize_bet_placement"])
    selects = by_name["click_at_base_unit"]
    assert selects[0][3] is chip and selects[0][2] is currency and selects[0][6] is version
    # The balance before the bet, with the session's own types: the int 100, then 100 - 2.0 + 3.0.
    assert [(type(a[4]), a[4], type(a[5]), a[5]) for a in selects[:2]] == [
        (int, 100, int, 100), (float, 101.0, int, 100)]
    assert all(a[2] == 100 and type(a[2]) is int and a[3] is version
               for a in by_name["click_at_double"])


class HostError(Exception):
    pass


@pytest.mark.parametrize("failing", ["optimize_bet_placement", "find_best_combination",
                                     "click_at_base_unit", "click_on_twelve", "click_at_double"])
def test_host_error_passes_out_unchanged_and_nothing_is_undone(run, failing):
    error = HostError("table gone")

    def fail(*args):
        raise error
    plans = [([1], [1])] if failing == "click_at_double" else ["Old way"]
    host = RecordingHost([5], plans=plans, **{failing: fail})
    with pytest.raises(HostError) as caught:
        run(host, options())
    assert caught.value is error
    assert not any(e[0] == "click_at_undo" for e in host.events)


@pytest.mark.parametrize("plan, error, text", [
    (7, TypeError, "cannot unpack non-iterable int object"),
    (([1], [0], [0]), ValueError, "too many values to unpack (expected 2)"),
    ("Old wax", ValueError, "too many values to unpack (expected 2)"),
    (([1, 1], [0]), IndexError, None),                # doubles shorter than bets
    (([1.5], [0.5]), TypeError, "cannot be interpreted as an integer"),
])
def test_malformed_plan_fails_after_the_clicks_already_made(run, plan, error, text):
    host = RecordingHost([5], plans=[plan])
    with pytest.raises(error, match=re.escape(text) if text else None):
        run(host, options())
    if plan == ([1, 1], [0]):
        # Both steps' chips were clicked and stay; the failure comes at the second DOUBLE count.
        window = passes(host.events + [("bet_time_closed", (), {})])[0]
        assert window[2:] == [("chip", 1), ("twelve", 1), ("twelve", 2), ("sleep", 0.05)] * 2


@pytest.mark.parametrize("combination, error", [
    ({5: "2"}, TypeError),          # a count that is not an integer
    ([(5, 1)], AttributeError),     # not a map
    ({(5,): 1}, None),              # a key is the chip value as given, whatever it is
])
def test_combination_items_are_taken_as_given(run, combination, error):
    host = RecordingHost([5], combination=combination)
    if error:
        with pytest.raises(error):
            run(host, options())
    else:
        run(host, options())
        assert ("chip", (5,)) in passes(host.events)[0]


# --- The table limit -----------------------------------------------------------------------

@pytest.mark.parametrize("base_unit, bets", [(100.004, True), (100, True), (100.006, False)])
def test_stake_per_area_against_the_table_maximum(run, base_unit, bets):
    host = RecordingHost([5], maxima=(1, 1, 1, 1, 1, 100, 1))
    run(host, options(), base_unit=base_unit, initial_balance=1000, max_loss=1000)
    placed = passes(host.events)
    assert bool(placed) == bets
    if not bets:  # the loop ended before betting: no betting window was even asked for
        assert not any(e[0] == "can_I_bet" for e in host.events)


def test_table_maxima_are_asked_before_every_bet(run):
    host = RecordingHost([5, 30, 30])
    run(host, options())
    assert sum(e[0] == "max_bets" for e in host.events) == 4  # three results read, a fourth pass


# --- Keep-alive dummies --------------------------------------------------------------------

SEED = [5] * 14  # 13 seed results and the last result again: no virtual loss for static12
KEEPALIVE = [("combo", 1.0), ("chip", 1), ("black",), ("sleep", 0.05), ("undo",)]


@pytest.mark.parametrize("dummy_every, dummy_type", [(0, "black"), (-1, "six_ds"), (3, None)])
def test_without_staying_dummies_every_waiting_spin_is_a_keep_alive(run, capsys, dummy_every,
                                                                    dummy_type):
    host = RecordingHost(SEED + [0, 17, 5])
    run(host, options(wait_n=50, dummy_every=dummy_every, dummy_type=dummy_type))
    assert passes(host.events) == [KEEPALIVE] * 4
    undo = [e for e in host.events if e[0] == "click_at_undo"][0]
    assert undo[1][2:] == () and undo[2] == {"balance": 0, "initial_balance": 0}
    select = [e for e in host.events if e[0] == "click_at_base_unit"][0]
    assert select[1][4:6] == (0, 0)
    lines = klv_lines(capsys)
    assert lines.count("[KLV] WAIT: keep-alive dummy on black (UNDO called)") == 4
    assert lines.count("[KLV] WAIT: keep-alive dummy on black (no staying dummy)") == 4
    assert all("balance=100," in line for line in lines if line.startswith("[KLV] Spin "))
    assert all("dummy_wait_counter=0," in line for line in lines if line.startswith("[KLV] Spin "))


def test_keep_alive_falls_back_to_one_min_chip_when_no_combination(run, capsys):
    def fail(*args):
        raise ValueError("no combination")
    host = RecordingHost(SEED + [5], chips=[0.5, 2], find_best_combination=fail)
    run(host, options(wait_n=50))
    assert passes(host.events)[0] == [("combo", 0.5), ("chip", 0.5), ("black",), ("sleep", 0.05),
                                      ("undo",)]
    assert "[KLV] WAIT: keep-alive dummy on black (UNDO called)" in klv_lines(capsys)


def test_failed_undo_is_reported_and_the_session_goes_on(run, capsys):
    def fail(*args, **kwargs):
        raise RuntimeError("no chips to take back")
    host = RecordingHost(SEED + [5, 5], click_at_undo=fail)
    run(host, options(wait_n=50))
    lines = klv_lines(capsys)
    failed = "[KLV] WAIT: keep-alive dummy on black but UNDO failed: no chips to take back"
    assert lines.count(failed) == 3  # every pass goes on after it
    assert sum(line.startswith("[KLV] Result spin") for line in lines) == 2


@pytest.mark.parametrize("where", ["click_at_undo", "find_best_combination"])
@pytest.mark.parametrize("exit_request", [KeyboardInterrupt, SystemExit])
def test_error_traps_let_exit_requests_through(run, where, exit_request):
    request = exit_request()

    def fail(*args, **kwargs):
        raise request
    host = RecordingHost(SEED + [5], **{where: fail})
    with pytest.raises(exit_request) as caught:
        run(host, options(wait_n=50))
    assert caught.value is request


# --- Staying dummies -----------------------------------------------------------------------

def test_every_second_waiting_spin_carries_a_black_dummy(run, capsys):
    host = RecordingHost(SEED + [12, 12, 12, 5])
    run(host, options(wait_n=50, dummy_every=2, dummy_type="black"))
    staying = [("combo", 1.0), ("chip", 1), ("black",), ("sleep", 0.05)]
    assert passes(host.events) == [KEEPALIVE, staying, KEEPALIVE, staying, KEEPALIVE]
    lines = [line for line in klv_lines(capsys)
             if line.startswith(("[KLV] WAIT:", "[KLV] Settling", "[KLV] Balance after"))]
    assert lines == [
        "[KLV] WAIT: keep-alive dummy on black (UNDO called)",
        "[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1",
        "[KLV] WAIT: staying dummy placed on black, stake=1.0, new balance=99.0",
        "[KLV] Settling staying dummy type=black stake=1.0 -> payout=0.0",
        "[KLV] WAIT: keep-alive dummy on black (UNDO called)",
        "[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1",
        "[KLV] WAIT: staying dummy placed on black, stake=1.0, new balance=98.0",
        "[KLV] Settling staying dummy type=black stake=1.0 -> payout=0.0",
        "[KLV] WAIT: keep-alive dummy on black (UNDO called)",
        "[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1",
    ]
    select = [e for e in host.events if e[0] == "click_at_base_unit"][1]
    assert select[1][4:6] == (100, 100)  # the staying dummy's chip selection sees the balances


@pytest.mark.parametrize("result, table, payout, balance", [
    (11, "t", "2.0", "101.0"),
    (12, "t", "0.0", None),
    (0, "French Roulette La Partage", "0.5", "99.5"),
    (0, "French Roulette Gold", "0.5", "99.5"),
    (0, "french roulette gold", "0.0", None),
    ("x", "t", "0.0", None),   # unreadable result, -1
])
def test_black_dummy_settlement(run, capsys, result, table, payout, balance):
    host = RecordingHost(SEED + [result])
    run(host, options(wait_n=50, dummy_every=1, dummy_type="black"), table=table)
    lines = klv_lines(capsys)
    settle = lines.index(f"[KLV] Settling staying dummy type=black stake=1.0 -> payout={payout}")
    after = lines[settle + 1] if settle + 1 < len(lines) else ""
    if balance:
        assert after == f"[KLV] Balance after dummy payout: {balance}"
    else:
        assert not after.startswith("[KLV] Balance after dummy payout")


@pytest.mark.parametrize("result, payout, balance", [(36, "3.0", "100.0"), (1, "3.0", "100.0"),
                                                     (0, "0.0", None)])
def test_six_double_streets_dummy(run, capsys, result, payout, balance):
    host = RecordingHost(SEED + [result], chips=[2, 0.5], combination={0.5: 1})
    run(host, options(wait_n=50, dummy_every=1, dummy_type="six_ds"))
    assert passes(host.events)[0] == [
        step for d in (1, 3, 5, 7, 9, 11)
        for step in [("plan", 1, 0.5), ("combo", 0.5), ("chip", 0.5), ("six", d), ("sleep", 0.05)]]
    lines = klv_lines(capsys)
    assert "[KLV] WAIT: staying dummy placed on six_ds, stake=3.0, new balance=97.0" in lines
    assert f"[KLV] Settling staying dummy type=six_ds stake=3.0 -> payout={payout}" in lines
    assert (f"[KLV] Balance after dummy payout: {balance}" in lines) == bool(balance)


@pytest.mark.parametrize("min_chip, placed, stake", [(0.004, False, "0.02"), (0.005, True, "0.03")])
def test_sub_cent_double_street_amounts(run, capsys, min_chip, placed, stake):
    # 0.004 rounds to 0.0: no host call at all for the street, yet the dummy's cost is counted.
    host = RecordingHost(SEED + [5], chips=[min_chip])
    run(host, options(wait_n=50, dummy_every=1, dummy_type="six_ds"))
    calls = passes(host.events)
    if placed:
        assert calls[0].count(("plan", 1, 0.01)) == 6
    else:
        assert calls == []
    assert f"[KLV] WAIT: staying dummy placed on six_ds, stake={stake}, " \
           f"new balance={round(100 - float(stake), 2)}" in klv_lines(capsys)


@pytest.mark.parametrize("base_unit", [0, -5])
def test_double_street_amount_of_zero_or_less_calls_nothing(run, capsys, base_unit):
    # No usable chip on the table: min_chip is float(base_unit), so every street gets 0 or less.
    host = RecordingHost(SEED + [5, 5], chips=[0])
    run(host, options(wait_n=50, dummy_every=1, dummy_type="six_ds"), base_unit=base_unit)
    assert passes(host.events) == []
    lines = klv_lines(capsys)
    assert not any("staying dummy" in line for line in lines)
    assert all("balance=100," in line for line in lines if line.startswith("[KLV] Spin "))


def test_dummy_that_costs_nothing_keeps_no_record(run, capsys):
    host = RecordingHost(SEED + [11, 11, 11], combination={1: 0})
    run(host, options(wait_n=50, dummy_every=2, dummy_type="black"))
    lines = klv_lines(capsys)
    assert not any("staying dummy" in line for line in lines)
    assert lines.count("[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1") == 2
    assert all("balance=100," in line for line in lines if line.startswith("[KLV] Spin "))


def test_failing_staying_dummy_passes_out_and_charges_nothing(run, capsys):
    error = HostError("click lost")

    def fail(*args):
        raise error
    host = RecordingHost(SEED + [5], click_on_black=fail)
    with pytest.raises(HostError) as caught:
        run(host, options(wait_n=50, dummy_every=1, dummy_type="black"))
    assert caught.value is error
    assert not any("staying dummy placed" in line for line in klv_lines(capsys))
