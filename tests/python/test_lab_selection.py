"""The lab's selection: the procedure's decisions on hand-made paired data, its bound against
sim-tools' KN and KN++, and the select command's outputs, refusals and partial result."""
import csv
import importlib
import json

import numpy as np
import pytest

from kelvane_lab import cli
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.commands import select as select_cmd
from kelvane_lab.engines import streams
from kelvane_lab.play import chunks
from kelvane_lab.play.player import Player
from kelvane_lab.commands import grid as lab_grid
from kelvane_lab.stats.selection import (Selection, SelectionError, elimination_distance,
                                   flat_sessions, h_squared)


def _stage(*columns, repeat=1):
    return np.column_stack([np.tile(np.asarray(c, dtype=float), repeat) for c in columns])


def test_a_plainly_worse_configuration_drops_at_the_first_stage_and_the_best_is_chosen():
    # Paired sessions: the first wins 9 in 10, the second 8 in 10 on other sessions, the third
    # never; the zone is one point.
    good = [1] * 9 + [0]
    fair = [0, 1, 1, 1, 1, 1, 1, 1, 1, 0]
    selection = Selection(3, within=0.01, confidence=0.95)
    dropped = selection.feed(_stage(good, fair, [0] * 10, repeat=25))
    assert dropped == [2] and selection.dropped_at == [None, None, 1]
    assert selection.dropped_by[2] == 0 and selection.survivors == [0, 1]
    while not selection.done:
        selection.feed(_stage(good, fair, repeat=25))
    assert selection.chosen() == 0 and selection.dropped_at[1] > 1
    assert list(selection.sessions) == [selection.sessions_each, selection.sessions_each, 250]
    assert selection.history[0] == 2 and selection.history[-1] == 1


def test_two_equal_configurations_both_stay_until_the_budget():
    # The same share on different sessions, and an exact copy: none is behind by the bound.
    a = [1, 0] * 5
    b = [0, 1] * 5
    selection = Selection(3, within=0.01, confidence=0.95, max_sessions=2000)
    while not selection.done:
        assert selection.feed(_stage(a, b, a, repeat=25)) == []
    assert selection.out_of_budget and selection.survivors == [0, 1, 2]
    assert selection.chosen() is None and selection.stage == 8


def test_the_pair_variance_is_that_of_the_paired_differences_over_the_sessions_both_played():
    rng = np.random.default_rng(5)
    stages = [(rng.random((250, 3)) < [0.6, 0.5, 0.1]).astype(float) for _ in range(3)]
    selection = Selection(3, within=0.01)
    selection.feed(stages[0])                     # the third drops here
    assert selection.survivors == [0, 1]
    for stage in stages[1:]:
        selection.feed(stage[:, :2])
    played = np.vstack(stages)
    assert selection.pair_variances()[0, 1] == pytest.approx(np.var(played[:, 0] - played[:, 1],
                                                                     ddof=1))
    assert selection.pair_variance(0, 2) == pytest.approx(
        np.var(stages[0][:, 0] - stages[0][:, 2], ddof=1))


class _Model:
    def register_observer(self, observer):
        pass


@pytest.mark.parametrize("count, sessions, variance, within", [
    (2, 20, 0.25, 0.05), (36, 250, 0.11, 0.01), (512, 4000, 0.4, 0.01), (10, 1000, 3.5, 0.5)])
def test_the_bound_is_the_one_of_sim_tools_kn_and_kn_plus_plus(count, sessions, variance, within):
    ovs = pytest.importorskip("sim_tools.ovs.indifference_zone")
    plus = ovs.KNPlusPlus(_Model(), count, within, alpha=0.05, n_0=2)
    plus._n = sessions
    h2 = h_squared(0.95, count, sessions)
    assert h2 == pytest.approx(2 * plus._calculate_eta() * (sessions - 1), rel=1e-12)
    kn = ovs.KN(_Model(), count, within, alpha=0.05, n_0=2)
    kn._r, kn._h_squared = sessions, h2
    kn._variance_of_diffs = np.full(count * (count - 1), variance)
    assert elimination_distance(within, h2, variance, sessions) == pytest.approx(
        kn._limit_to_distance_from_sample_means(1, 0), rel=1e-12)


@pytest.mark.parametrize("count, within, confidence, message", [
    (1, 0.01, 0.95, "nothing to choose"), (3, 0.0, 0.95, "above 0"),
    (3, -1.0, 0.95, "above 0"), (3, 0.01, 1.0, "between 0.5 and 1")])
def test_the_procedure_refuses_what_it_cannot_promise(count, within, confidence, message):
    with pytest.raises(SelectionError, match=message):
        Selection(count, within, confidence)


def test_a_flat_sweep_needs_z_squared_times_the_variance_over_the_zone_squared():
    # Bonferroni over 35 comparisons: z = 2.98270 at 1 - 0.05 / 35, z^2 * 0.1 / 0.01^2 = 8896.5.
    assert flat_sessions(0.01, 0.95, 36, 0.1) == 8897


def test_a_stage_plays_the_sessions_of_the_same_index_whatever_the_chunk_size():
    point = lab_grid.expand({"mode": "ftw"}, (0.5, 1, 5))[0]
    config = lab_grid.lab_config(point, sessions=500, seed=4, sample_paths=0)
    with Player() as player:
        (staged,), _ = player.play([config], 250, 250, chunk_sessions=250)
        (cut,), _ = player.play([config], 250, 250,         # chunks of 50 for idle workers
                                chunk_sessions=select_cmd.piece_size(1, 15))
    assert staged.chunks_total == staged.chunks_done == 1
    assert select_cmd.piece_size(1, 15) == 50 and select_cmd.piece_size(30, 15) == 250
    whole = chunks.play_chunk(config, 1)     # the run's second chunk of 250
    assert staged.sessions == whole.sessions == cut.sessions and cut.chunks_done == 5
    assert staged.sessions.index[0] == 250


def _select(tmp_path, *args, progress=None):
    out = tmp_path / "select"
    code = cli.main(["select", *args, "--workers", "1", "--out", str(out), "--no-progress"],
                    progress=progress)
    return code, out


def test_select_chooses_reports_and_writes_every_configuration(tmp_path, capsys):
    # Base unit 25 from 100 rarely reaches a goal of 10 before the loss limit; the basic form
    # with base unit 1 nearly always does; ultimate with ftw alone plays as ftw.
    code, out = _select(tmp_path, "--seed", "2", "--base-unit", "1,25", "--mode",
                        "static 1&2,ftw,ultimate", "--ultimate", "ftw", "--max-loss", "80",
                        "--within", "2", "--max-sessions", "1000")
    assert code == 0
    text = capsys.readouterr().out
    assert max(len(line) for line in text.splitlines()) <= 100
    saved = json.loads(out.with_suffix(".json").read_text())
    info, rows = saved["selection"], saved["rows"]
    assert info["configurations"] == 6 and info["rows"] == 4
    assert "2 configurations played the first stage as another did" in text
    states = [r["state"] for r in rows]
    assert states[0] in ("chosen", "left") and set(states[1:]) <= {"dropped", "left"}
    assert all(r["state"] == "dropped" for r in rows if "base_unit=25" in r["labels"][0])
    # a row's other members play until they are tied with its first: the stage that passes
    # ln(0.01 * 5% / 5) / ln(1 - 2%) = 456 sessions
    assert info["total_sessions"] == sum(r["sessions"] + (len(r["labels"]) - 1)
                                         * min(r["sessions"], 500) for r in rows)
    flat = info["flat_sweep"]
    assert flat["total"] == flat["per_configuration"] * 4 and 0 < flat["ratio"]
    sentence = info["guarantee"]
    assert (sentence == "with 95% confidence this is within 2 points of the best of these 6 "
                        "configurations") if states[0] == "chosen" else "among these" in sentence
    assert sentence in " ".join(text.split())
    # the terminal's table names the rows as the control panel does, merged members too
    assert "base_unit=" not in text and "mode=" not in text
    assert "base unit 25, First and Second" in text
    assert "base unit 1, F.T.W. (playing alike:" in text
    with out.with_suffix(".csv").open(newline="") as f:
        written = list(csv.DictReader(f))
    assert len(written) == 6 and sum(1 for r in written if r["plays_as"]) == 2
    assert {"state", "sessions", "dropped_at_stage", "goal.ci95.low", "mode"} <= set(written[0])
    assert all(float(r["goal.ci95.low"]) < float(r["goal.ci95.high"]) for r in written)
    assert out.with_suffix(".png").stat().st_size > 0


@pytest.mark.parametrize("engine, played", [("native", "native"), ("host", "host_engine")])
def test_select_plays_on_the_engine_it_is_given(tmp_path, monkeypatch, engine, played):
    calls = []
    for name in ("native", "host_engine"):
        module = importlib.import_module(f"kelvane_lab.engines.{name}")
        monkeypatch.setattr(module, "play", lambda *args, _play=module.play, _name=name, **kw:
                            calls.append(_name) or _play(*args, **kw))
    code, _ = _select(tmp_path, "--engine", engine, "--mode", "static 1&2,ftw",
                      "--max-sessions", "250", "--no-png")
    assert code == 0 and calls and set(calls) == {played}


def test_an_interrupted_selection_reports_the_last_whole_stage_marked_partial(tmp_path, capsys):
    calls = []

    def stop_in_the_second_stage(done, total):
        if done:                            # each stage's play starts with (0, its chunks)
            calls.append(done)
        if len(calls) > 3:                  # stage one: a chunk of 250 for each of the 3
            raise KeyboardInterrupt
    code, out = _select(tmp_path, "--mode", "static 1&2,static 1&3,ftw", "--within", "0.1",
                        progress=stop_in_the_second_stage)
    assert code == 130
    info = json.loads(out.with_suffix(".json").read_text())["selection"]
    assert info["partial"] is True and info["stages"] == 1 and info["flat_sweep"] is None
    assert info["guarantee"].startswith("partial: stopped after stage 1")
    text = " ".join(capsys.readouterr().out.split())
    assert "partial: interrupted during stage 2" in text
    assert "750 sessions of the 1 whole stage in" in text and "unfinished stage's are left" in text
    assert info["total_sessions"] == 750


@pytest.mark.parametrize("args, message", [
    (["--mode", "ftw,plague", "--within", "0"], "the indifference zone must be above 0"),
    (["--mode", "ftw,plague", "--within", "-1"], "the indifference zone must be above 0"),
    (["--mode", "ftw,plague", "--within", "150"], "a chance differs by less than 100 points"),
    (["--mode", "ftw,plague", "--rank-by", "ruin", "--within", "100"], "less than 100 points"),
    (["--mode", "ftw,plague", "--confidence", "0.5"], "between 0.5 and 1"),
    (["--mode", "ftw,plague", "--confidence", "1"], "between 0.5 and 1"),
    (["--mode", "ftw,plague", "--max-sessions", "249"], "below one stage (250 sessions"),
    (["--mode", "ftw"], "the grid holds one configuration: there is nothing to choose"),
    (["--mode", "ftw,plague", "--rank-by", "mean"], "--rank-by mean needs --within"),
    (["--mode", "ftw,plague", "--sessions", "100"], "--sessions does not apply"),
])
def test_select_refuses_before_playing_with_the_reason(tmp_path, capsys, args, message):
    try:
        code, _ = _select(tmp_path, *args)
    except SystemExit as exit_:          # what argparse refuses
        code = exit_.code
    assert code == 2
    assert message in capsys.readouterr().err
    assert not list(tmp_path.iterdir())


def test_figures_never_apart_are_tied_once_a_difference_of_the_zone_would_have_shown():
    # Two configurations scoring the same in every session, beside one that differs: with 0/1
    # figures (spread 1), a hundredth of the 5% error over 2 comparisons and a zone of 5 points,
    # a difference of 5 points shows within 162 sessions but for a chance of 0.025%.
    a = [1, 0] * 5
    selection = Selection(3, within=0.05, confidence=0.95, max_sessions=1000, spread=1.0)
    assert selection.tie_sessions == 162 and selection.kn_confidence == pytest.approx(0.9505)
    selection.feed(_stage(a, a, [0, 1] * 5, repeat=16))
    assert selection.survivors == [0, 1, 2]            # 160 sessions: not yet
    selection.feed(_stage(a, a, [0, 1] * 5))
    assert selection.survivors == [0, 2] and selection.tied == [False, True, False]
    assert selection.dropped_by[1] == 0 and selection.dropped_at[1] == 2
