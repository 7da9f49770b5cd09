"""Kelvane_Simulator, Kelvane_Percentage and Kelvane_Optimal_Base_Unit as the host calls them,
on scripted wheels and fake chip lists bound into the module."""
import itertools
import os
import random
import signal
import subprocess
import sys
import textwrap
import types
from decimal import Decimal
from fractions import Fraction
from pathlib import Path

import pytest

import Kelvane

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
from offline_baseline import make_baseline  # noqa: E402

PROBABILITY_LINE = "Please wait while calculating the probability ...\n"
OPTIMAL_LINE = "Please wait while calculating the optimal base unit ...\n"


class Wheel:
    """A fake Wheelsim: spins come from a script, then (optionally) from an endless source."""

    def __init__(self, script=(), then=None):
        self.module = types.ModuleType("Wheelsim")
        self.calls = 0
        source = iter(script) if then is None else itertools.chain(script, then)

        def spin_wheel():
            self.calls += 1
            return next(source)
        self.module.spin_wheel = spin_wheel


@pytest.fixture
def wheel(monkeypatch):
    def bind(script=(), then=None):
        w = Wheel(script, then)
        monkeypatch.setattr(Kelvane, "Wheelsim", w.module)
        return w
    return bind


@pytest.fixture
def chips(monkeypatch):
    """Binds a fake Orvanta whose get_base_units lists the given chip values."""
    def bind(values):
        orvanta = types.ModuleType("Orvanta")
        orvanta.asked = []

        def get_base_units(casino, table, currency):
            orvanta.asked.append((casino, table, currency))
            return values
        orvanta.get_base_units = get_base_units
        monkeypatch.setattr(Kelvane, "Orvanta", orvanta)
        return orvanta
    return bind


def fake_percentage(monkeypatch, by_chip):
    calls = []

    def Kelvane_Percentage(*args):
        calls.append(args)
        return by_chip[args[0]]
    monkeypatch.setattr(Kelvane, "Kelvane_Percentage", Kelvane_Percentage)
    return calls


# ---- Kelvane_Simulator ----

@pytest.mark.parametrize("args, spins, expected", [
    ((1, 100, 0, 50), [], "yes"),             # goal already met: no spin
    ((1, 100.25, -5, 50), [], "yes"),
    ((1, 100, 10, 1.5), [], "no"),            # first stake of 2 would pass the loss floor
    ((1, 100, 1, 100), [5], "yes"),           # 100 -> 98 -> 101
    ((1, 100, 1, 100), [0, 30], "yes"),       # 98, 92, 101
    ((1, 100, 10, 20), [0, 0], "no"),         # 92 < 80 + 18
    ((0, 100, 10, 50), [], "no"),             # base unit 0 can never reach the goal
    ((0.0, 100, 0, 50), [], "yes"),
    ((-1, 100, 1, 50), [0], "yes"),           # negative stakes: a loss raises 100 to 102
    ((-1, 100, 10, 5), [5] * 8, "no"),        # and each win costs 1, down to 92 < 95 - 2
])
def test_simulator_examples(wheel, args, spins, expected):
    w = wheel(spins)
    assert Kelvane.Kelvane_Simulator(*args) == expected
    assert w.calls == len(spins)


@pytest.mark.parametrize("result, wins", [
    (1, True), (12, True), (25, True), (36, True), (5.0, True), (True, True),
    (0, False), (13, False), (24, False), (37, False), (-1, False), (12.5, False),
    (float("nan"), False), (10 ** 30, False), ("5", False), (None, False),
    (Decimal(30), True), (Fraction(7, 1), True),
])
def test_spin_result_kinds(wheel, result, wins):
    # floor 98: a win reaches 101, a loss leaves 98 with the next stake 6 unpayable.
    wheel([result])
    assert Kelvane.Kelvane_Simulator(1, 100, 1, 2) == ("yes" if wins else "no")


def test_simulator_by_keyword_and_calling_rules(wheel):
    wheel([5] * 10)
    assert Kelvane.Kelvane_Simulator(base_unit=1, initial_balance=100, goal=10, max_loss=50) == "yes"
    with pytest.raises(TypeError):
        Kelvane.Kelvane_Simulator(1, 100, 10)
    with pytest.raises(TypeError):
        Kelvane.Kelvane_Simulator(1, 100, 10, 50, max_loss=50)


def test_spin_errors_pass_unchanged(monkeypatch):
    boom = RuntimeError("wheel jammed")

    def spin_wheel():
        raise boom
    monkeypatch.setattr(Kelvane, "Wheelsim", types.SimpleNamespace(spin_wheel=spin_wheel))
    with pytest.raises(RuntimeError) as caught:
        Kelvane.Kelvane_Simulator(1, 100, 10, 50)
    assert caught.value is boom


def test_wheel_is_looked_up_only_when_a_spin_is_made(monkeypatch):
    monkeypatch.setattr(Kelvane, "Wheelsim", types.SimpleNamespace())
    assert Kelvane.Kelvane_Simulator(1, 100, 0, 50) == "yes"
    with pytest.raises(AttributeError):
        Kelvane.Kelvane_Simulator(1, 100, 10, 50)


MONEY_KINDS = [
    (1, 100, 10, 50),
    (1, 100, 30, 90),
    (1.0, 100.0, 10.0, 50.0),
    (0.5, 100, 12.5, 40),
    (0.1, 10.07, 1.3, 5.55),
    (0.1, 100, 1, 72.8),                                # stakes landing exactly on the floor
    (0.2, 100, 0.2, 1.6), (0.3, 100, 2, 72.6), (0.1, 17.03, 0.1, 5),
    (0.125, 100, 1, 72.85), (0.001, 100.0, 0.5, 0.016),  # sub-cent units
    (2, 100.005, 10, 50),
    (0.25, 1e15 + 0.375, 5, 40),
    (True, 100, 3, 30),
    (Decimal("0.5"), Decimal("100.00"), Decimal(5), 40),
    (Fraction(1, 3), 100, 2, 40),
    (10 ** 20, 10 ** 22, 10 ** 21, 10 ** 22),          # ints beyond 64 bits from the start
    (205_000_000_000_000_000, 2 ** 63 - 2 ** 40, 2 ** 39, 2 ** 63 - 2 ** 40),  # outgrow mid-session
]


@pytest.mark.parametrize("args", MONEY_KINDS)
def test_sessions_match_the_interpreter(wheel, args):
    # Long runs of losses included, so the big stakes are reached.
    rng = random.Random(repr(args))
    script = [rng.choice([0, 0, 0, 13, 5, 30, 20]) for _ in range(20000)]
    baseline_wheel = Wheel(script)
    baseline_simulator, _ = make_baseline(baseline_wheel.module)
    ours = wheel(script)
    for _ in range(150):
        expected = baseline_simulator(*args)
        assert Kelvane.Kelvane_Simulator(*args) == expected
        assert ours.calls == baseline_wheel.calls


@pytest.mark.parametrize("args, outcome, spins", [
    ((1, 10 ** 25, 10, 10 ** 22), "no", 46),    # int money: the floor stops it after 46 losses
    ((1.0, 1e20, 1e20, 1e20), "no", 41),        # float money: after 41 losses
])
def test_long_loss_runs_reach_unbounded_stakes(wheel, args, outcome, spins):
    # Runs of 41 and more losses: the stake factor 2 * 3**40 needs more than 64 bits.
    script = [0] * 100
    baseline_wheel = Wheel(script)
    baseline_simulator, _ = make_baseline(baseline_wheel.module)
    ours = wheel(script)
    assert Kelvane.Kelvane_Simulator(*args) == baseline_simulator(*args) == outcome
    assert ours.calls == baseline_wheel.calls == spins


# ---- Kelvane_Percentage ----

def test_percentage_prints_unless_already_checked(wheel, capsys):
    wheel([])
    assert Kelvane.Kelvane_Percentage(1, 100, 0, 50, "ann") == 100.0
    assert capsys.readouterr().out == PROBABILITY_LINE
    result = Kelvane.Kelvane_Percentage(1, 100, 0, 50, "ann", True)
    assert capsys.readouterr().out == ""
    assert type(result) is float and result == 100.0
    Kelvane.Kelvane_Percentage(base_unit=1, initial_balance=100, goal=0, max_loss=50,
                               username="ann", already_checked="")
    assert capsys.readouterr().out == PROBABILITY_LINE
    with pytest.raises(TypeError):
        Kelvane.Kelvane_Percentage(1, 100, 0, 50, "ann", False, "extra")


def test_percentage_edge_estimates(wheel):
    w = wheel([])
    assert Kelvane.Kelvane_Percentage(1, 100, -1, 50, "u", True) == 100.0
    assert Kelvane.Kelvane_Percentage(1, 100, 10, 1, "u", True) == 0.0
    assert Kelvane.Kelvane_Percentage(0, 100, 10, 50, "u", True) == 0.0
    assert w.calls == 0


def test_percentage_counts_sessions_with_the_spins(wheel):
    # Each session: one spin; wins (5) and losses (13) alternate, so half reach goal 1.
    w = wheel(itertools.cycle([5, 13]))
    assert Kelvane.Kelvane_Percentage(1, 100, 1, 2, "u", True) == 50.0
    assert w.calls == 10000


def test_replaced_simulator_is_obeyed(monkeypatch, wheel):
    wheel([])
    calls = []

    def Kelvane_Simulator(*args):
        calls.append(args)
        return "yes" if len(calls) <= 7321 else "no"
    monkeypatch.setattr(Kelvane, "Kelvane_Simulator", Kelvane_Simulator)
    assert Kelvane.Kelvane_Percentage(1, 100, 10, 50, "u", True) == 73.21
    assert len(calls) == 10000 and set(calls) == {(1, 100, 10, 50)}


# ---- Kelvane_Optimal_Base_Unit ----

def test_optimal_picks_the_first_best_eligible_chip(monkeypatch, chips, capsys):
    values = [0.5, 1.0, 2.0, 5.0]
    orvanta = chips(values)
    calls = fake_percentage(monkeypatch, {0.5: 30.0, 1.0: 50.0, 2.0: 50.0})
    result = Kelvane.Kelvane_Optimal_Base_Unit("casino", "table", "EUR", 100, 10, 4, "ann")
    assert result == (1.0, 50.0) and result[0] is values[1]
    assert calls == [(c, 100, 10, 4, "ann", True) for c in values[:3]]   # 5 > max_loss: not estimated
    assert orvanta.asked == [("casino", "table", "EUR")]
    assert capsys.readouterr().out == OPTIMAL_LINE


def test_no_eligible_chip_gives_the_first_with_zero(monkeypatch, chips):
    values = [20.0, 15.0, 200.0]
    chips(values)
    calls = fake_percentage(monkeypatch, {})
    result = Kelvane.Kelvane_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u")
    assert result == (20.0, 0.0) and result[0] is values[0]
    assert calls == []


def test_eligibility_is_tested_goal_then_balance_then_max_loss(monkeypatch, chips):
    log = []

    class Chip:
        def __init__(self, passes):
            self.passes = passes

        def __le__(self, other):
            log.append(other)
            return len(log) <= self.passes

    for passes, compared in [(0, ["goal"]), (1, ["goal", "ib"]), (2, ["goal", "ib", "ml"])]:
        log.clear()
        chips([Chip(passes)])
        Kelvane.Kelvane_Optimal_Base_Unit("c", "t", "EUR", "ib", "goal", "ml", "u")
        assert log == compared


def test_empty_chip_list_is_a_value_error(chips):
    chips([])
    with pytest.raises(ValueError):
        Kelvane.Kelvane_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u")


def test_host_errors_pass_unchanged(monkeypatch):
    boom = ConnectionError("table gone")

    def get_base_units(*_):
        raise boom
    monkeypatch.setattr(Kelvane, "Orvanta", types.SimpleNamespace(get_base_units=get_base_units))
    with pytest.raises(ConnectionError) as caught:
        Kelvane.Kelvane_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u")
    assert caught.value is boom


def test_zero_chip_gets_zero_with_the_real_estimate(wheel, chips, capsys):
    wheel(itertools.repeat(5))      # every spin wins
    values = [0, 1, 2]
    chips(values)
    assert Kelvane.Kelvane_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u") == (1, 100.0)
    assert capsys.readouterr().out == OPTIMAL_LINE   # the estimates print nothing


def test_optimal_estimates_obey_a_replaced_simulator(monkeypatch, wheel, chips):
    wheel([])
    chips([100.0, 2.0, 1.0])
    monkeypatch.setattr(Kelvane, "Kelvane_Simulator", lambda b, ib, g, ml: "yes" if b < 2 else "no")
    assert Kelvane.Kelvane_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u") == (1.0, 100.0)


# ---- Ctrl+C ----

CHILD = textwrap.dedent("""
    import itertools, signal, sys, types
    import Kelvane
    # Ctrl+C raises KeyboardInterrupt here whatever disposition the test run was started with.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    wheel = types.ModuleType("Wheelsim")
    wheel.spin_wheel = itertools.repeat(5).__next__   # a builtin: no Python code ever runs
    Kelvane.Wheelsim = wheel
    print("started", flush=True)
    try:
        {call}
    except KeyboardInterrupt:
        print("interrupted", flush=True)
""")


def cpu_ticks(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime + stime


@pytest.mark.posix_only("sends SIGINT to a child and reads its CPU time from /proc")
@pytest.mark.skipif(not Path("/proc/self/stat").exists(), reason="needs /proc")
@pytest.mark.parametrize("call", [
    "Kelvane.Kelvane_Percentage(1, 100, 10 ** 15, 50, 'u', True)",   # sessions that never end
    "Kelvane.Kelvane_Optimal_Base_Unit('c', 't', 'EUR', 100, 10 ** 15, 50, 'u')",
])
def test_ctrl_c_stops_a_builtin_wheel(call, tmp_path):
    # The child's host lists one chip.
    (tmp_path / "Orvanta.py").write_text("def get_base_units(*_):\n    return [1]\n")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(tmp_path)] + sys.path))
    child = subprocess.Popen([sys.executable, "-c", CHILD.format(call=call)], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "started\n"
        # Wait until the child has spent CPU time inside the call, then interrupt it.
        start = cpu_ticks(child.pid)
        while cpu_ticks(child.pid) < start + 3 and child.poll() is None:
            pass
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=600)
    finally:
        child.kill()
    # Optimal_Base_Unit's progress line comes first; nothing may follow the interrupt.
    assert out.splitlines()[-1:] == ["interrupted"], err
    assert out.count("\n") <= 2, out
