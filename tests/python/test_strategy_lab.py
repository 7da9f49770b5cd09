"""The strategy lab (kelvane-lab run): the real session over many seeded sessions on the lab's
lean table."""
import json
import math
import os
import subprocess
import sys
from pathlib import Path

import pytest

import Kelvane
import Wheelsim

from kelvane_lab import cli, report
from kelvane_lab.result import OUTCOMES, LabConfig
from kelvane_lab.stats import Z95

BASIC = ["dozens", [1.0], "static 1&3", 0, 0, 0, None, []]

CONFIGS = {
    "basic form": dict(options=BASIC),
    "ftw with reset": dict(options=["dozens", [1.0], "ftw", 2, 0, 0, None, []]),
    "ultimate waiting, black dummies": dict(
        options=["dozens", [1.0], "ultimate", 0, 2, 2, "black", ["ftw", "plague", "rarest"]]),
    "columns slut waiting, six_ds dummies": dict(
        options=["columns", [1.0], "slut", 3, 1, 1, "six_ds", []], base_unit=0.5,
        initial_balance=50.0, goal=3, max_loss=20),
    "low table maximum": dict(options=BASIC, maxima=(100, 200, 300, 400, 600, 5, 2000)),
}


def run(sessions=200, seed=3, **kw):
    return cli.run_lab(LabConfig(sessions=sessions, seed=seed, **kw))


@pytest.mark.parametrize("config", CONFIGS.values(), ids=CONFIGS.keys())
def test_sessions_all_end_and_the_table_agrees_with_the_books(config):
    result = run(**config)
    fig = result.figures()
    assert fig["finished"] == 200 and result.capped == 0
    assert set(result.counts) == set(OUTCOMES)
    assert math.isclose(sum(s["share"] for s in fig["shares"].values()), 100.0)
    for s in fig["shares"].values():
        low, high = s["ci95"]
        assert 0 <= low <= s["share"] <= high <= 100
    # Real payouts on the table (dozens, columns, black, double streets) match what each session
    # booked, to the cent, and no click was refused.
    assert result.mismatches == 0 and result.refused == 0
    assert fig["drawdown"]["worst"] >= fig["drawdown"]["mean"] >= 0
    assert fig["spins"]["p95"] >= fig["spins"]["median"] >= 1
    assert fig["largest_stake"]["one_spin"] >= fig["largest_stake"]["one_area"] > 0


def test_low_table_maximum_ends_sessions_at_the_table_limit():
    fig = run(**CONFIGS["low table maximum"]).figures()
    # Stake 9 per dozen passes the maximum of 5: three losses in a row end at the table limit.
    assert fig["largest_stake"]["one_area"] == 3
    assert fig["shares"]["Table Limit"]["count"] > 0


# Which limit ended the "Table Limit" sessions: money values and the table's maxima.
LIMIT_ENDS = {
    # A loss limit of 50 with maxima far above the stakes: three losses (2 + 6 + 18) leave 74
    # and the next bet of 54 could pass the limit.
    "loss limit only": (dict(max_loss=50), "loss limit"),
    # The limit far away: stake 9 per dozen passes the maximum of 5.
    "table maximum only": (dict(initial_balance=10**5, max_loss=10**4,
                                maxima=(100, 200, 300, 400, 600, 5, 2000)), "table maximum"),
    # Stake 27 passes the maximum of 9; with a far goal the balance can be high enough for the
    # next bet of 54 to stay within the loss limit, or not.
    "both": (dict(goal=100, max_loss=60, maxima=(100, 200, 300, 400, 600, 9, 2000)), None),
}


@pytest.mark.parametrize("money, only", LIMIT_ENDS.values(), ids=LIMIT_ENDS.keys())
def test_table_limit_ends_are_told_apart_by_the_limit_that_stopped_them(money, only):
    result = run(400, 2, options=BASIC, **money)
    fig = result.figures()
    ends, stops = fig["table_limit_ends"], fig["stops"]
    assert sum(ends.values()) == fig["shares"]["Table Limit"]["count"] > 0
    assert stops["goal"] == fig["shares"]["Won"]["count"]
    assert stops["below loss limit"] == fig["shares"]["Lost"]["count"]
    assert stops["loss limit before a bet"] + stops["table maximum before a bet"] == (
        fig["shares"]["Table Limit"]["count"] + fig["shares"]["Tied"]["count"])
    if only is None:
        assert min(ends.values()) > 0, ends
    else:
        assert ends[only] == fig["shares"]["Table Limit"]["count"], ends
    # Risk of ruin: the sessions that ended below the initial balance, whatever stopped them.
    below = sum(1 for f in result.finals if f < money.get("initial_balance", 100))
    assert fig["risk_of_ruin"]["count"] == below


def test_result_per_session_and_return_on_stakes_add_up():
    result = run(120, 9, options=["columns", [1.0], "plague", 0, 2, 2, "six_ds", []])
    fig = result.figures()["result"]
    results = [f - 100 for f in result.finals]
    assert math.isclose(fig["mean"], sum(results) / len(results))
    assert fig["ci95"][0] < fig["mean"] < fig["ci95"][1]
    assert math.isclose(fig["total"], sum(results)) and fig["staked"] > 0
    assert math.isclose(fig["return_on_stakes"], fig["total"] / fig["staked"])


def test_seeded_runs_repeat_and_leave_the_bindings_as_they_were():
    before = (Kelvane.Orvanta, Kelvane.Graphory, Kelvane.time, sys.stdout)
    config = CONFIGS["ultimate waiting, black dummies"]
    first, second = run(100, 11, **config), run(100, 11, **config)
    assert first.figures() == second.figures()
    assert first.paths == second.paths and len(first.paths) == 5
    assert run(100, 12, **config).figures() != first.figures()
    assert (Kelvane.Orvanta, Kelvane.Graphory, Kelvane.time, sys.stdout) == before


def test_a_session_that_never_ends_is_given_up_at_the_spin_cap():
    # Base unit 0: every stake is 0, so neither the goal nor the loss limit is ever reached.
    result = run(sessions=3, options=BASIC, base_unit=0, max_spins=40)
    assert result.capped == 3 and result.finished == 0
    assert result.figures()["shares"]["Won"]["share"] == 0.0


@pytest.mark.parametrize("money", [(1, 100, 10, 50), (0.5, 60.0, 4, 30)])
def test_basic_form_agrees_with_kelvane_percentage(money):
    base_unit, balance, goal, max_loss = money
    Wheelsim.seed(20260305)
    try:
        percentage = Kelvane.Kelvane_Percentage(base_unit, balance, goal, max_loss, "lab", True)
    finally:
        Wheelsim.reset()
    fig = run(sessions=2500, seed=5, options=BASIC, base_unit=base_unit, initial_balance=balance,
              goal=goal, max_loss=max_loss, maxima=(10**6,) * 7).figures()
    low, high = fig["shares"]["Won"]["ci95"]
    # The percentage is itself an estimate over 10000 sessions: its own 95% margin widens the band.
    p = percentage / 100
    margin = 100 * Z95 * math.sqrt(p * (1 - p) / 10000)
    assert low - margin <= percentage <= high + margin, (percentage, low, high)
    assert fig["shares"]["Lost"]["count"] == 0      # the basic form stops before the floor


def test_command_reports_json_draws_the_chart_and_swallows_the_session_lines(tmp_path):
    png = tmp_path / "lab.png"
    env = dict(os.environ, MPLBACKEND="Agg")
    out = subprocess.run(
        [sys.executable, "-m", "kelvane_lab", "run", "--sessions", "60", "--seed", "4",
         "--base-unit", "1", "--balance", "100", "--goal", "5", "--max-loss", "40",
         "--family", "columns", "--mode", "ultimate", "--wait", "1", "--ultimate", "ftw, plague",
         "--dummy-type", "six_ds", "--dummy-every", "2", "--json", "--no-progress",
         "--png", str(png)],
        capture_output=True, text=True, env=env, timeout=60, check=True)
    assert "[KLV]" not in out.stdout + out.stderr
    fig = json.loads(out.stdout)
    assert fig["finished"] == 60 and fig["mismatches"] == 0
    assert png.stat().st_size > 0


def test_command_takes_the_options_from_a_form_file(tmp_path):
    form = tmp_path / "form_data.txt"
    form.write_text(json.dumps({"klv_family": "columns", "klv_option": "reverse slut", "klv_wait": "2"}))
    args = cli.parse_args(["run", "--form", str(form)])
    options = cli.options_from(args, Kelvane)
    assert options[0] == "columns" and options[2] == "reverse slut" and options[4] == 2
    assert cli.options_from(cli.parse_args(["run", "--options", json.dumps(BASIC)]),
                                     Kelvane) == BASIC
    args = cli.parse_args(["run", "--base-unit", "1", "--balance", "99.5", "--ultimate", "ftw,slut"])
    assert (args.base_unit, type(args.base_unit), args.balance) == (1, int, 99.5)
    assert cli.options_from(args, Kelvane)[7] == ["ftw", "slut"]


def test_report_shows_every_outcome_with_its_interval():
    import io
    from rich.console import Console
    buffer = io.StringIO()
    result = run(sessions=50, options=["dozens", [1.0], "[/x] ftw", 0, 0, 0, None, []])
    report.report(result, Console(file=buffer, width=200))
    text = buffer.getvalue()
    for outcome in OUTCOMES:
        assert outcome in text
    assert "95% interval (Wilson)" in text and "[/x] ftw" in text and "drawdown" in text
