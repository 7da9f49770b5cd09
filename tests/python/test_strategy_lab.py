"""The strategy lab (kelvane-lab run): the real session over many seeded sessions on the lab's
lean table."""
import csv
import json
import math
import os
import re
import subprocess
import sys

import pytest

import Kelvane
import Wheelsim

from kelvane_lab import cli
from kelvane_lab.commands import common
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.engines import streams
from kelvane_lab.play import chunks
from kelvane_lab.report import text as report
from kelvane_lab.engines.result import OUTCOMES, LabConfig
from kelvane_lab.stats.intervals import Z95
from kelvane_lab.stats.figures import run_figures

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
    return run_cmd.run_lab(LabConfig(sessions=sessions, seed=seed, **kw))


@pytest.mark.parametrize("config", CONFIGS.values(), ids=CONFIGS.keys())
def test_sessions_all_end_and_the_table_agrees_with_the_books(config):
    result = run(**config)
    fig = run_figures(result)
    assert fig["sessions"] == 200 and result.capped == 0
    assert list(result.sessions.index) == list(range(200))
    assert set(fig["shares"]) == set(OUTCOMES)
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


def test_the_largest_stake_is_the_largest_of_every_chunk():
    # Seed 3: the largest stake (243 on one area) falls in the first chunks, not the last.
    config = dict(options=BASIC, maxima=(10**6,) * 7, initial_balance=1000, goal=5,
                  max_loss=1000, chunk_sessions=100)
    result = run(300, 3, **config)
    fig = run_figures(result)
    alone = [chunks.play_chunk(LabConfig(sessions=300, seed=3, **config), k) for k in range(3)]
    areas = [max(c.sessions.largest_stake) for c in alone]
    spins = [c.max_total for c in alone]
    assert fig["largest_stake"]["one_area"] == max(areas) / 100 > areas[-1] / 100
    assert fig["largest_stake"]["one_spin"] == max(spins) / 100 > spins[-1] / 100


def test_low_table_maximum_ends_sessions_at_the_table_limit():
    fig = run_figures(run(**CONFIGS["low table maximum"]))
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
    fig = run_figures(result)
    ends, stops = fig["table_limit_ends"], fig["stops"]
    # The report says in words which limit ended them.
    text = report.limit_ends_text(ends)
    assert (f"{ends['loss limit']:,} stopped before a bet that could take the balance below the "
            f"loss limit, {ends['table maximum']:,} before a stake above the table's maximum"
            in text)
    assert sum(ends.values()) == fig["shares"]["Table Limit"]["count"] > 0
    assert stops["goal"] == fig["shares"]["Won"]["count"]
    assert stops["below loss limit"] == fig["shares"]["Lost"]["count"]
    assert stops["loss limit before a bet"] + stops["table maximum before a bet"] == (
        fig["shares"]["Table Limit"]["count"] + fig["shares"]["Tied"]["count"])
    if only is None:
        assert min(ends.values()) > 0, ends
    else:
        assert ends[only] == fig["shares"]["Table Limit"]["count"], ends
    # Ended behind: below the initial balance, whatever stopped them; none reached the floor.
    below = sum(1 for r in result.sessions.result if r < 0)
    assert fig["ended_behind"]["count"] == below
    assert fig["reached_loss_floor"]["count"] == 0


def test_result_per_session_and_return_on_stakes_add_up():
    result = run(120, 9, options=["columns", [1.0], "plague", 0, 2, 2, "six_ds", []])
    figures = run_figures(result)
    fig = figures["result"]
    results = [r / 100 for r in result.sessions.result]
    assert [f / 100 - 100 for f in result.sessions.final] == pytest.approx(results)
    assert math.isclose(fig["mean"], sum(results) / len(results))
    assert fig["ci95"][0] < fig["mean"] < fig["ci95"][1]
    assert math.isclose(fig["total"], sum(results)) and fig["staked"] > 0
    assert math.isclose(figures["return_on_stakes"]["percent"], 100 * fig["total"] / fig["staked"])


def test_seeded_runs_repeat_and_leave_the_bindings_as_they_were():
    before = (Kelvane.Orvanta, Kelvane.Graphory, Kelvane.time, sys.stdout)
    config = CONFIGS["ultimate waiting, black dummies"]
    first, second = run(100, 11, **config), run(100, 11, **config)
    assert run_figures(first) == run_figures(second)
    assert first.paths == second.paths and len(first.paths) == 5
    assert run_figures(run(100, 12, **config)) != run_figures(first)
    assert (Kelvane.Orvanta, Kelvane.Graphory, Kelvane.time, sys.stdout) == before


def test_a_session_that_never_ends_is_given_up_at_the_spin_cap():
    # Base unit 0: every stake is 0, so neither the goal nor the loss limit is ever reached.
    result = run(sessions=3, options=BASIC, base_unit=0, max_spins=40)
    assert result.capped == 3 and result.finished == 0
    fig = run_figures(result)
    assert fig["shares"]["Won"]["share"] == 0.0 and fig["capped"] == 3


@pytest.mark.parametrize("money", [(1, 100, 10, 50), (0.5, 60.0, 4, 30)])
def test_basic_form_agrees_with_kelvane_percentage(money):
    base_unit, balance, goal, max_loss = money
    Wheelsim.seed(20260305)
    try:
        percentage = Kelvane.Kelvane_Percentage(base_unit, balance, goal, max_loss, "lab", True)
    finally:
        Wheelsim.reset()
    fig = run_figures(run(sessions=2500, seed=5, options=BASIC, base_unit=base_unit,
                          initial_balance=balance, goal=goal, max_loss=max_loss,
                          maxima=(10**6,) * 7))
    low, high = fig["shares"]["Won"]["ci95"]
    # The percentage is itself an estimate over 10000 sessions: its own 95% margin widens the band.
    p = percentage / 100
    margin = 100 * Z95 * math.sqrt(p * (1 - p) / 10000)
    assert low - margin <= percentage <= high + margin, (percentage, low, high)
    assert fig["shares"]["Lost"]["count"] == 0      # the basic form stops before the floor


def test_command_reports_json_draws_the_chart_and_swallows_the_session_lines(tmp_path):
    png = tmp_path / "lab.png"
    per_session = tmp_path / "sessions.csv"
    env = dict(os.environ, MPLBACKEND="Agg")
    out = subprocess.run(
        [sys.executable, "-m", "kelvane_lab", "run", "--sessions", "60", "--seed", "4",
         "--base-unit", "1", "--balance", "100", "--goal", "5", "--max-loss", "40",
         "--family", "columns", "--mode", "ultimate", "--wait", "1", "--ultimate", "ftw, plague",
         "--dummy-type", "six_ds", "--dummy-every", "2", "--json", "--no-progress",
         "--png", str(png), "--per-session", str(per_session)],
        capture_output=True, text=True, env=env, timeout=600, check=True)
    assert "[KLV]" not in out.stdout + out.stderr
    fig = json.loads(out.stdout)
    assert fig["sessions"] == 60 and fig["mismatches"] == 0
    assert fig["configuration"]["options"]["mode"] == "ultimate"
    assert png.stat().st_size > 0 and (tmp_path / "lab_long_run.png").stat().st_size > 0
    # The per-session file gives back the report's shares and means.
    with per_session.open(newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert [int(r["index"]) for r in rows] == list(range(60))
    for ending, share in fig["shares"].items():
        assert sum(r["ending"] == ending for r in rows) == share["count"]
    assert sum(r["ending"] == "Table Limit" and r["limit"] == "loss limit" for r in rows) == \
        fig["table_limit_ends"]["loss limit"]
    assert sum(float(r["final"]) < 100 for r in rows) == fig["ended_behind"]["count"]
    results = [float(r["result"]) for r in rows]
    assert math.isclose(sum(results) / 60, fig["result"]["mean"], abs_tol=1e-9)
    wins = [x for x in results if x > 0]
    assert math.isclose(sum(wins) / len(wins), fig["mean_win"]["mean"])
    staked = sum(float(r["staked"]) for r in rows)
    assert math.isclose(100 * sum(results) / staked, fig["return_on_stakes"]["percent"])
    assert max(float(r["largest_stake"]) for r in rows) == fig["largest_stake"]["one_area"]
    assert max(float(r["drawdown"]) for r in rows) == fig["drawdown"]["worst"]


def test_command_takes_the_options_from_a_form_file(tmp_path):
    form = tmp_path / "form_data.txt"
    form.write_text(json.dumps({"klv_family": "columns", "klv_option": "reverse slut", "klv_wait": "2"}))
    args = cli.parse_args(["run", "--form", str(form)])
    options = common.options_from(args, Kelvane)
    assert options[0] == "columns" and options[2] == "reverse slut" and options[4] == 2
    assert common.options_from(cli.parse_args(["run", "--options", json.dumps(BASIC)]),
                                     Kelvane) == BASIC
    args = cli.parse_args(["run", "--base-unit", "1", "--balance", "99.5", "--ultimate", "ftw,slut"])
    assert (args.base_unit, type(args.base_unit), args.balance) == (1, int, 99.5)
    assert common.options_from(args, Kelvane)[7] == ["ftw", "slut"]


def _report(result, replicates=0, **kw):
    import io
    from rich.console import Console
    buffer = io.StringIO()
    report.run_report(Console(file=buffer, width=200), result, run_figures(result, replicates),
                      workers=1, **kw)
    return buffer.getvalue()


def test_report_shows_every_outcome_with_its_interval_and_the_long_run():
    text = _report(run(sessions=50, options=["dozens", [1.0], "[/x] ftw", 0, 0, 0, None, []]))
    for outcome in OUTCOMES:
        assert outcome in text
    assert "95% interval (Wilson)" in text and "[/x] ftw" in text and "drawdown" in text
    assert "95% t interval" in text and "the wheel's house edge -2.70%" in text
    assert "ended behind" in text and "reached the loss floor (at or below 50.00)" in text
    assert "Sessions in a row" in text and "1 worker," in text
    assert "e+0" not in text
    # the command's own report gives the chances of being ahead their bootstrap intervals
    with_intervals = _report(run(sessions=50, options=BASIC), replicates=20)
    assert "95% intervals: 20 bootstraps" in " ".join(with_intervals.split())
    assert re.search(r"│ +1 │ +[0-9.]+% │.*\n│ +│ +\([0-9.]+%-[0-9.]+%\) │", with_intervals), \
        with_intervals


def test_one_session_says_the_sample_is_too_small_instead_of_an_interval(tmp_path):
    out = subprocess.run([sys.executable, "-m", "kelvane_lab", "run", "--sessions", "1",
                          "--workers", "1", "--no-progress", "--no-png"],
                         capture_output=True, text=True, timeout=600)
    assert out.returncode == 0, out.stderr
    assert "1 session," in out.stdout and "too small for an interval" in out.stdout
    assert "Traceback" not in out.stderr


def test_basic_form_prints_the_exact_chance_beside_the_simulated():
    result = run(300, 1, options=BASIC)
    chance = run_cmd.basic_form_chance(result.config)
    assert 0.6 < chance < 0.7
    assert f"exact for this basic form on an unlimited table: {100 * chance:.3f}%" in \
        _report(result, exact=chance)
    # Waiting, another mode, or a table maximum a stake can reach: no exact chance.
    for other in (dict(options=["dozens", [1.0], "ftw", 0, 0, 0, None, []]),
                  dict(options=["dozens", [1.0], "static 1&3", 0, 2, 0, None, []]),
                  dict(options=BASIC, maxima=(100, 200, 300, 400, 600, 9, 2000))):
        assert run_cmd.basic_form_chance(LabConfig(**other)) is None


@pytest.mark.parametrize("args, message", [
    (["--sessions", "0"], "--sessions: 0 is not a whole number from 1 up"),
    (["--sessions", "-5"], "--sessions: -5 is not a whole number from 1 up"),
    (["--form", "{missing}"], "--form {missing}: cannot be read"),
    (["--form", "{bad}"], "--form {bad}: cannot be read"),
])
def test_command_refuses_bad_arguments_with_a_message(tmp_path, args, message):
    bad = tmp_path / "bad_form.txt"
    bad.write_text("{not json")
    names = {"missing": tmp_path / "nowhere.txt", "bad": bad}
    args = [a.format(**names) for a in args]
    out = subprocess.run([sys.executable, "-m", "kelvane_lab", "run", "--no-png", "--no-progress",
                          "--workers", "1", *args], capture_output=True, text=True, timeout=600)
    assert out.returncode == 2 and out.stdout == ""
    assert message.format(**names) in out.stderr and "Traceback" not in out.stderr


def test_every_option_has_help_and_shows_its_default():
    for command in ("run", "sweep"):
        sub = cli.parser()._subparsers._group_actions[0].choices[command]
        for action in sub._actions:
            assert action.help, (command, action.option_strings)
        text = " ".join(sub.format_help().split())
        assert "give a session up after this many spins (default: 1000000)" in text
    assert "(default: 60.0)" in text and "(default: goal)" in text
    assert "loss limit: the most a session may lose; default: 50" in text
