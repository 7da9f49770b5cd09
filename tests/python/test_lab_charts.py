"""The lab's charts are written, with a bar a final balance where there are few, the intervals
drawn, and axes that do not magnify noise (pixels are not tested)."""
import sys

import numpy as np
import pytest

from kelvane_lab.report import charts
from kelvane_lab.report import text as report
from kelvane_lab.stats.compare import rank
from kelvane_lab.stats.figures import figures
from kelvane_lab.engines.sessions import Sessions

plt = pytest.importorskip("matplotlib.pyplot")


def sessions(results, endings=None):
    s = Sessions(10000, 5000, 1000)
    for i, r in enumerate(results):
        ending = endings[i] if endings else ("Won" if r > 0 else "Lost" if r < 0 else "Tied")
        s.append(index=i, ending=ending, limit="", result=r, final=10000 + r, staked=3000,
                 spins=4, largest_stake=900, drawdown=max(0, -r))
    return s


# 11 distinct final balances, winners all exactly 110
FEW = [1000] * 60 + [-100 * k for k in range(2, 12)] * 4


def test_run_chart_bars_a_value_each_split_by_ending(tmp_path):
    run = sessions(FEW)
    path = charts.draw_run(tmp_path / "out" / "run.png", run, figures(run), "title, partial")
    assert path.stat().st_size > 0
    fig = charts.run_figure(plt, run, figures(run), "t")
    hist, longrun = fig.axes
    bars = [p for p in hist.patches if p.get_height() > 0]
    assert len(bars) == 11 and max(p.get_height() for p in bars) == 60
    lines = {round(line.get_xdata()[0], 2) for line in hist.get_lines()}
    assert lines == {110.0, 100.0, 50.0}                   # goal, initial, loss floor
    # Drawn over the bars in a colour no bar has, named at their tops; losses readable on a log axis
    assert all(line.get_zorder() > bars[0].get_zorder() and line.get_color() == "black"
               for line in hist.get_lines())
    assert {t.get_text() for t in hist.texts} == {"goal", "initial balance", "loss floor"}
    assert hist.get_yscale() == "log" and hist.get_ylim()[0] < 1
    assert longrun.get_xscale() == "log"
    rows = figures(run)["long_run"]["rows"]
    assert [t.get_text() for t in longrun.texts] == [          # the report table's own text
        "above 0: " + report.chance_ahead_text(row).replace(" (", "\n(") for row in rows]
    plt.close(fig)


def test_many_values_go_into_bins():
    run = sessions([5 * k - 3000 for k in range(500)])
    fig = charts.run_figure(plt, run, {}, "t")
    assert len(fig.axes) == 1 and len(fig.axes[0].patches) == charts.DISCRETE   # Lost only
    plt.close(fig)


def test_sweep_chart(tmp_path):
    entries = [{"label": name, "configuration": {}, "figures": {},
                "sessions": sessions(FEW[:n] + [-3000] * k)}
               for name, n, k in (("a", 100, 0), ("b", 100, 3), ("c", 50, 1), ("d", 100, 0),
                                  ("e", 0, 0), ("never won", 0, 40))]
    ranked = rank(entries, requested=100)
    assert [r["labels"] for r in ranked][0] == ["a", "d"]
    assert charts.draw_sweep(tmp_path / "sweep.png", ranked).stat().st_size > 0
    fig = charts.sweep_figure(plt, ranked)
    ax = fig.axes[0]
    low, high = ax.get_ylim()
    assert high - low >= charts.MIN_SPAN
    assert sum(t.get_text().startswith("#") for t in ax.texts) == len(ranked) - 1   # not "e"
    # the rows spread far wider than the least span: every point and bar end inside both axes
    points = _drawn_points(ax)
    assert len(points) >= 5 * len(ranked)
    assert points.min() >= -1e-9 and points.max() <= 1 + 1e-9
    # a share of 0: its interval's float end must not make a negative error bar
    plt.close(fig)


def _drawn_points(ax):
    """Every point of the axes' plotted lines and collections (markers, error bars and their caps),
    in axes fractions: 0 to 1 both ways is inside the axes."""
    found = []
    for artist in [*ax.lines, *ax.collections]:
        if hasattr(artist, "get_xydata"):
            points, transform = artist.get_xydata(), artist.get_transform()
        elif hasattr(artist, "get_segments"):
            points, transform = np.concatenate(artist.get_segments()), artist.get_transform()
        else:
            points, transform = artist.get_offsets(), artist.get_offset_transform()
        found.append(ax.transAxes.inverted().transform(transform.transform(points)))
    return np.concatenate(found)


def test_no_matplotlib_no_chart(tmp_path, monkeypatch):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    run = sessions(FEW)
    assert charts.draw_run(tmp_path / "run.png", run, figures(run), "t") is None
    assert not (tmp_path / "run.png").exists()
