"""The lab's report as a player and a statistician read it: no figure without its interval or its
caveat, no name that says less than it means, charts that show what tells configurations apart,
and the BLAS threads held to one."""
import io
import json
import os
import subprocess
import sys

import pytest
from rich.console import Console

import Kelvane

from kelvane_lab import cli
from kelvane_lab.commands import common
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.report import charts, files
from kelvane_lab.report import text as report
from kelvane_lab.stats.compare import rank
from kelvane_lab.stats.figures import figures, run_figures
from kelvane_lab.stats.longrun import long_run
from kelvane_lab.engines.result import LabConfig
from kelvane_lab.engines.sessions import Sessions

BASIC = ["dozens", [1.0], "static 1&3", 0, 0, 0, None, []]


def sessions(results, staked=3000, spins=None):
    s = Sessions(10000, 5000, 1000)
    for i, r in enumerate(results):
        s.append(index=i, ending="Won" if r > 0 else "Lost" if r < 0 else "Tied", limit="",
                 result=r, final=10000 + r, staked=staked if r else 0,
                 spins=(spins or (4 + i % 9)) if r else 0, largest_stake=900,
                 drawdown=max(0, -r) + i % 3 * 100)
    return s


MIXED = [1000] * 25 + [-2500] * 10 + [-400] * 5


def _lab(*args):
    return subprocess.run([sys.executable, "-m", "kelvane_lab", *map(str, args)],
                          capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, MPLBACKEND="Agg"))


def _text(console_call):
    buffer = io.StringIO()
    console_call(Console(file=buffer, width=200))
    return " ".join(buffer.getvalue().split())


def test_1_no_long_run_from_fewer_than_30_sessions():
    fig = figures(sessions(MIXED[:5]))
    assert fig["long_run"] is None
    out = _lab("run", "--sessions", "1", "--seed", "1", "--workers", "1", "--no-progress",
               "--no-png")
    text = " ".join(out.stdout.split())
    assert "the long run: the sample is too small to add up sessions in a row" in text
    assert "100.0%" not in text and "1,000 │" not in text


def test_2_the_resampled_long_run_gives_intervals_and_its_own_error():
    results = [1000] * 65 + [-2000] * 20 + [-5000] * 15
    exact = long_run(results, grid=(1, 10))
    resampled = long_run(results, grid=(1, 10), max_lattice=10, seed=7, replicates=40)
    assert resampled["method"] == "resampled" and resampled["bootstrap"] == 40
    for e, r in zip(exact["rows"], resampled["rows"]):
        low, high = r["ahead_ci95"]
        assert low <= e["ahead"] <= high and high - low > 2
        p = r["ahead"] / 100
        assert r["resampling_error"] == pytest.approx(196 * (p * (1 - p) / 4000) ** 0.5,
                                                      rel=1e-3)
    text = _text(lambda c: c.print(report.long_run_table(resampled)))
    assert "resampling error of the chance ahead: at most" in text and "1,000 draws" in text


def test_3_a_replay_too_short_for_a_whole_session_says_so(tmp_path):
    spins = tmp_path / "spins.txt"
    spins.write_text("\n".join(str(n) for n in range(1, 15)))
    text = " ".join(_lab("run", "--spins", spins, "--no-png", "--no-progress",
                         "--workers", "1").stdout.split())
    assert "the sessions spun 0 after them (no whole session); 1 was left over" in text
    assert "-13" not in text


def test_4_no_exact_chance_for_chips_that_cannot_make_the_stakes():
    assert run_cmd.basic_form_chance(LabConfig(options=BASIC)) is not None
    assert run_cmd.basic_form_chance(LabConfig(options=BASIC, chips=(5, 25))) is None
    assert run_cmd.basic_form_chance(LabConfig(options=BASIC, chips=(5, 25), base_unit=5,
                                           goal=10, max_loss=50)) is not None


def test_5_the_long_run_chart_title_fits_and_says_how_it_was_found():
    plt = pytest.importorskip("matplotlib.pyplot")
    title = ("10,000 sessions, seed 1: base unit 1, balance 100, goal 10, max loss 50; dozens, "
             "ultimate ftw,plague,rarest,slut, reset 0, wait 2, partial")
    fig = charts.longrun_figure(plt, long_run(MIXED * 3), title)
    fig.canvas.draw()
    box = fig.bbox
    titles = [fig._suptitle, fig.axes[0].title]
    for text in titles:
        extent = text.get_window_extent()
        assert box.x0 <= extent.x0 and extent.x1 <= box.x1 and extent.y1 <= box.y1, text
    words = " ".join(t.get_text() for t in titles)
    assert "exact" not in words and "convolved from the distribution of 120 sessions'" in \
        words.replace("\n", " ")
    plt.close(fig)


def test_6_names_say_what_they_mean():
    table = report.long_run_table(long_run(MIXED, replicates=20))
    text = _text(lambda c: c.print(table))
    assert "the chance their total is above 0 (ahead) or exactly 0 (even)" in text
    assert "shares above carry Wilson intervals" in text
    fig = figures(sessions([1000, -1000] * 20))
    # ten sessions of +-10 add up to 0 with chance C(10, 5) / 2**10: not ahead, not behind
    assert fig["long_run"]["rows"][1]["even"] == pytest.approx(100 * 252 / 1024, abs=1e-6)
    s = Sessions(10000, 5000, 1000)
    for i, limit in enumerate(("loss limit", "loss limit", "table maximum")):
        s.append(index=i, ending="Table Limit", limit=limit, result=-100, final=9900,
                 staked=100, spins=1, largest_stake=50, drawdown=100)
    assert charts._ending_label("Table Limit", 3, s) == \
        "Table Limit, stopped before a bet: 2 at the loss limit, 1 at the table maximum"
    result = run_cmd.run_lab(LabConfig(options=BASIC, sessions=40, seed=1))
    said = _text(lambda c: report.run_report(c, result, run_figures(result), workers=1))
    assert "drawdown (the fall from the session's peak balance, in money)" in said


def test_7_the_sweep_chart_tells_rows_apart_and_leaves_a_never_betting_row_out():
    plt = pytest.importorskip("matplotlib.pyplot")
    entries = [{"label": f"base_unit={unit} mode={mode}", "figures": figures(s), "sessions": s,
                "configuration": {"base_unit": unit, "mode": mode, "ultimate": ["ftw", "slut"]}}
               for unit, mode, s in ((1, "ftw", sessions(MIXED)),
                                     (1, "ultimate", sessions(MIXED[5:] + [1000] * 5)),
                                     (100, "static 2&3", sessions([0] * 40)))]
    ranked = rank(entries, requested=40)
    fig = charts.sweep_figure(plt, ranked)
    ax = fig.axes[0]
    assert len(ax.containers) == 2                         # two error-bar points, not three
    assert ax.get_xlabel().startswith("mean result per session")
    low, high = ax.get_ylim()
    assert low > 20                     # goal shares near 60%: not stretched down to a 0% row
    # the key in the control panel's words, as the tables say them (the base unit too, which
    # only the never-betting row changes), every text inside the figure
    key = " ".join(" ".join(t.get_text() for t in fig.texts).split())
    assert "#1 base unit 1, F.T.W.: best" in key and "base_unit=" not in key
    assert "#2 base unit 1, Ultimate (F.T.W., Slut): not told apart from #1" in key
    assert "never bet (every session Tied, 0 spins; not shown): base unit 100, Second and " \
           "Third" in key
    fig.canvas.draw()
    box = fig.bbox
    for text in [*fig.texts, *ax.texts, ax.title, ax.xaxis.label, ax.yaxis.label]:
        extent = text.get_window_extent()
        assert box.x0 <= extent.x0 and extent.x1 <= box.x1 and \
            box.y0 <= extent.y0 and extent.y1 <= box.y1, text.get_text()
    plt.close(fig)
    table, _ = report.sweep_table(ranked, 10, "goal")
    text = _text(lambda c: c.print(table))
    assert "never bet" in text and "base unit 100, Second and Third" in text


def test_8_every_figure_carries_its_interval():
    stats = pytest.importorskip("scipy.stats")
    fig = figures(sessions(MIXED * 2), long_run_replicates=20)
    for key in ("mean_win", "mean_loss", "drawdown", "final_balance"):
        low, high = fig[key]["ci95"]
        assert low <= fig[key]["mean"] <= high and (key == "mean_win" or low < high), key
    spins = list(sessions(MIXED * 2).spins)
    for q in (50, 95):
        low, high = fig["spins"][("median" if q == 50 else "p95") + "_ci95"]
        theirs = stats.quantile_test(spins, q=0, p=q / 100).confidence_interval(0.95)
        assert sorted(spins).index(low) - 2 <= sorted(spins).index(theirs.low) and \
            low <= theirs.low + 1 and high >= theirs.high - 1
    row = fig["long_run"]["rows"][1]
    for name in ("median", "p05", "p95"):
        low, high = row[name + "_ci95"]
        assert low <= row[name] <= high
    ranked = rank([{"label": "a", "configuration": {}, "figures": fig,
                    "sessions": sessions(MIXED * 2)}], requested=80)
    table, _ = report.sweep_table(ranked, 10, "goal")
    floor = fig["reached_loss_floor"]
    # each figure over its interval, the pair in one cell
    said = _text(lambda c: c.print(table))
    assert f"{floor['share']:.1f} " in said and \
        f" ({floor['ci95'][0]:.1f}-{floor['ci95'][1]:.1f}) " in said


def test_9_help_defaults_forms_without_fields_and_one_result(tmp_path):
    sub = cli.parser()._subparsers._group_actions[0].choices["run"]
    assert "dummy type: none, black or six_ds (default: none)" in " ".join(
        sub.format_help().split())
    form = tmp_path / "form.json"
    form.write_text(json.dumps({"not": "a form"}))
    with pytest.raises(common.Refused, match="holds none of the control-panel form's fields"):
        common.options_from(cli.parse_args(["run", "--form", str(form)]), Kelvane)
    one = tmp_path / "one.txt"
    one.write_text("7\n")
    out = _lab("run", "--spins", one, "--no-png", "--no-progress", "--workers", "1")
    assert out.returncode == 2 and "1 result holds no session" in out.stderr


def test_10_the_lab_holds_the_blas_threads_to_one():
    pytest.importorskip("threadpoolctl")
    env = {k: v for k, v in os.environ.items() if not k.endswith("_NUM_THREADS")}
    code = ("import kelvane_lab, numpy, threadpoolctl; "
            "print(max(i['num_threads'] for i in threadpoolctl.threadpool_info()))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                         timeout=60, check=True)
    assert out.stdout.strip() == "1"
