"""The strategy lab's sweep: the grid and its checks, the ranking, and the command's outputs."""
import csv
import json
import re

import pytest

from kelvane_lab import cli
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.commands import grid as lab_grid
from kelvane_lab.stats.figures import run_figures

CHIPS = (0.5, 1, 5)


@pytest.mark.parametrize("grid, count, check", [
    ({"mode": ["ftw", "plague"], "wait": [0, 2]}, 4, None),
    ({"base_unit": ["every chip", 2]}, 4, lambda p: [x["base_unit"] for x in p] == [0.5, 1, 5, 2]),
    ({"base_unit": [1, 1.0, 1]}, 1, None),                        # the same value is one point
    # The ultimate list only matters in the ultimate mode, the dummies only while waiting.
    ({"mode": ["ftw", "ultimate"], "ultimate": ["ftw,plague", ["rarest"]]}, 3,
     lambda p: [x["ultimate"] for x in p] == [[], ["ftw", "plague"], ["rarest"]]),
    ({"wait": [0, 1], "dummy_type": ["none", "black"], "dummy_every": [2, 3]}, 5, None),
    ({"progression": "1,3,9", "family": "Columns"}, 1,
     lambda p: p[0]["progression"] == [1.0, 3.0, 9.0] and p[0]["family"] == "columns"),
])
def test_grids_expand_to_every_configuration_once(grid, count, check):
    points = lab_grid.expand(grid, CHIPS)
    assert len(points) == count
    assert check is None or check(points)
    assert set(points[0]) == set(lab_grid.DEFAULTS)


@pytest.mark.parametrize("grid, message", [
    ({"modes": ["ftw"]}, "unknown name in the grid: modes"),
    ({"mode": ["ftw", "fwt"]}, "mode: unknown mode 'fwt'"),
    ({"ultimate": ["ftw,ultimate"]}, "ultimate: unknown mode 'ultimate'"),
    ({"family": "colums"}, "family: 'colums' is neither"),
    ({"wait": [1, -1]}, "wait: -1 is not a whole number"),
    ({"reset": 1.5}, "reset: 1.5"),
    ({"dummy_type": "red"}, "dummy_type: 'red'"),
    ({"goal": []}, "goal: an empty list"),
    ({"base_unit": [0]}, "base_unit: 0 is not an amount above 0"),
    ({"max_loss": "fifty"}, "max_loss: 'fifty'"),
    ({"balance": float("nan")}, "balance: nan"),
    ({"progression": ["1,x"]}, "progression: '1,x' is not a list of numbers"),
])
def test_bad_grids_are_refused_with_the_reason(grid, message):
    with pytest.raises(lab_grid.GridError, match=message):
        lab_grid.expand(grid, CHIPS)


def test_grid_files_in_toml_and_json_say_the_same(tmp_path):
    toml = tmp_path / "grid.toml"
    toml.write_text('mode = ["ftw", "ultimate"]\nultimate = ["ftw,plague"]\nbase_unit = 1\n')
    js = tmp_path / "grid.json"
    js.write_text(json.dumps({"mode": ["ftw", "ultimate"], "ultimate": ["ftw,plague"],
                              "base_unit": 1}))
    assert lab_grid.read_grid_file(toml) == lab_grid.read_grid_file(js)
    for text, message in (("[1, 2]", "not list"), ("{mode: ftw", "cannot be read")):
        js.write_text(text)
        with pytest.raises(lab_grid.GridError, match=message):
            lab_grid.read_grid_file(js)


def _sweep(tmp_path, *args, progress=None):
    out = tmp_path / "sweep"
    code = cli.main(["sweep", *args, "--workers", "1", "--out", str(out), "--no-progress"],
                    progress=progress)
    return code, json.loads(out.with_suffix(".json").read_text()), out


def test_sweep_ranks_merges_identical_plays_and_says_what_pairing_bought(tmp_path, capsys):
    # Without waiting, ultimate mode with ftw alone plays like ftw: one row naming both.
    per_session = tmp_path / "sessions.csv"
    code, saved, out = _sweep(tmp_path, "--sessions", "300", "--seed", "3", "--mode",
                              "ftw,static 1&3,ultimate", "--ultimate", "ftw", "--base-unit",
                              "1,5", "--top", "3", "--per-session", str(per_session))
    assert code == 0
    text = capsys.readouterr().out
    assert "6 configurations x 300 sessions" in text and "Best 3 of 4 rows" in text
    assert max(len(line) for line in text.splitlines()) <= 100
    ranked = saved["configurations"]
    assert [e["rank"] for e in ranked] == [1, 2, 3, 4]
    merged = [e for e in ranked if len(e["labels"]) == 2]
    assert len(merged) == 2 and all("mode=ftw" in e["labels"][0] and "mode=ultimate" in
                                    e["labels"][1] for e in merged)
    # the table names its rows in the control panel's words, the merged ones with their members
    named = _names_in_table(text)
    assert len(named) == 3
    for entry in ranked[:3]:
        unit = entry["configurations"][0]["base_unit"]
        mode = {"ftw": "F.T.W.", "static 1&3": "First and Third"}[
            entry["configurations"][0]["mode"]]
        alike = (f" (playing alike: base unit {unit}, Ultimate (F.T.W.))"
                 if len(entry["labels"]) == 2 else "")
        assert named[entry["rank"]] == f"base unit {unit}, {mode}{alike}"
    # ~ beside the difference of a row not told apart from the best, and only there
    vs_best = {int(cells[0]): cells[3] for cells in _table_rows(text)
               if len(cells) > 3 and cells[0].strip()}
    assert [vs_best[e["rank"]].strip().endswith("~") for e in ranked[:3]] == \
        [e["difference"] is not None and not e["difference"]["told_apart"] for e in ranked[:3]]
    values = [e["value"] for e in ranked]
    assert values == sorted(values, reverse=True)
    assert ranked[0]["difference"] is None
    assert all(e["difference"]["paired_sessions"] == 300 for e in ranked[1:])
    gain = saved["pairing"]
    assert -1 <= gain["median_correlation"] <= 1 and gain["median_width_ratio"] > 0
    assert "pairing: the median correlation of paired session results" in text
    with out.with_suffix(".csv").open(newline="") as f:
        rows = list(csv.DictReader(f))
    assert [r["label"] for r in rows] == [" | ".join(e["labels"]) for e in ranked]
    assert {"shares.Won.ci95.low", "ended_behind.share", "return_on_stakes.percent",
            "table_limit_ends.loss limit", "spins.p95", "mode", "base_unit", "vs_best"} <= set(rows[0])
    # Each interval's two columns hold the JSON's low and high, in that order.
    for row, entry in zip(rows, ranked):
        intervals = dict(_intervals(entry["figures"]))
        intervals["vs_best"] = (entry["difference"] or {}).get("ci95")
        assert len(intervals) > 5 and {f"{k}.ci95.low" for k in intervals} <= set(row)
        for name, interval in intervals.items():
            low, high = row[f"{name}.ci95.low"], row[f"{name}.ci95.high"]
            if interval is None:
                assert low == high == ""
            else:
                assert [float(low), float(high)] == pytest.approx(interval)
                assert float(low) <= float(high)
    assert out.with_suffix(".png").stat().st_size > 0
    with per_session.open(newline="") as f:
        sessions = list(csv.DictReader(f))
    assert len(sessions) == 4 * 300 and sessions[0]["configuration"] == rows[0]["label"]
    # Every configuration plays the sessions the one-configuration run plays.
    best = ranked[0]["configuration"]
    alone = run_cmd.run_lab(lab_grid.lab_config(best, sessions=300, seed=3, sample_paths=0))
    assert json.loads(json.dumps(run_figures(alone))) == ranked[0]["figures"]


def _table_rows(text):
    """The cells of the sweep's terminal table's body lines, header left out. rich draws the
    header's rules heavy where the terminal has them; a Windows console may get light or ASCII
    ones throughout, so the header is told by its first cell, "#"."""
    rows = (re.split("[\u2502\u2503|]", line) for line in text.splitlines())
    return [cells for cells in rows if len(cells) >= 3 and cells[0].strip() != "#"]


def _names_in_table(text):
    """{rank: the configuration column's text} of the sweep's terminal table, its wrapped lines
    joined."""
    named, rank = {}, None
    for cells in _table_rows(text):
        if cells[0].strip():
            rank = int(cells[0].strip().rstrip("*"))
            named[rank] = cells[1].strip()
        elif rank is not None:
            named[rank] += " " + cells[1].strip()
    return {k: v.strip() for k, v in named.items()}


def _intervals(figures, prefix=""):
    """(dotted name, [low, high] or None) of every "ci95" in a configuration's JSON figures."""
    for key, value in figures.items():
        if key == "ci95":
            yield prefix[:-1], value
        elif isinstance(value, dict) and key != "long_run":
            yield from _intervals(value, f"{prefix}{key}.")


def test_an_interrupted_sweep_ranks_only_what_was_played_and_marks_the_partial(tmp_path,
                                                                              capsys):
    def stop_after_four(done, total):
        if done == 4:
            raise KeyboardInterrupt
    # Three chunks a configuration, played in order: the first whole, the second one chunk in,
    # the third not begun.
    code, saved, _ = _sweep(tmp_path, "--sessions", "600", "--mode", "ftw,plague,static 1&3",
                            progress=stop_after_four)
    assert code == 130
    ranked = saved["configurations"]
    assert saved["run"]["partial"] is True
    assert [(e["label"], e["partial"], e["figures"]["sessions"]) for e in ranked] == [
        ("mode=ftw", False, 600), ("mode=plague", True, 250)]
    text = capsys.readouterr().out
    assert "partial: interrupted after 4 of 9 chunks" in text
    assert "2 configurations of 3 have figures" in text
    assert _names_in_table(text) == {1: "F.T.W.", 2: "Plague (250 sessions)"}
    ranks = [cells[0].strip() for cells in _table_rows(text)]
    assert [r for r in ranks if r] == ["1", "2*"]


@pytest.mark.parametrize("args, message", [
    (["--sessions", "10000000", "--mode", "ftw,plague"],
     "2 configurations x 10,000,000 sessions = 20,000,000 sessions could take up to"),
    ([], "the grid is empty"),
    (["--mode", "ftw,nope"], "unknown mode 'nope'"),
])
def test_sweep_refuses_before_playing(tmp_path, capsys, args, message):
    code = cli.main(["sweep", *args, "--workers", "2", "--out", str(tmp_path / "s"),
                           "--no-progress"])
    assert code == 2
    assert message in capsys.readouterr().err
    assert not list(tmp_path.iterdir())
