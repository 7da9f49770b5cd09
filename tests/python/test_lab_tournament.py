"""The knockout tournament: its decisions on hand-made paired data whose answer is plain, its
error split and bracket, ties and the budget, and agreement with KN++ on a small problem."""
import json
import re

import numpy as np
import pytest

from kelvane_lab.stats.selection import Selection, SelectionError
from kelvane_lab.stats.tournament import Tournament, rounds_for


def _wheel(seed, first, count):
    """One uniform draw a session, the same for every configuration (paired sessions)."""
    return np.random.default_rng([seed, first]).random(count)


def _play(procedure, chances, seed=1, stage=250):
    """Feeds the procedure until it is done: configuration i wins session j when the session's
    draw is below chances[i]."""
    chances = np.asarray(chances)
    procedure.firsts = []
    while not procedure.done:
        if isinstance(procedure, Tournament):
            (first, count), playing = procedure.next_stage(stage), procedure.playing()
        else:
            first, playing = procedure.sessions_each, np.asarray(procedure.survivors)
            count = min(stage, procedure.max_sessions - first)
        draws = _wheel(seed, first, count)
        procedure.firsts.append(first)
        procedure.feed((draws[:, None] < chances[playing][None, :]).astype(float))
    return procedure


def test_the_plainly_best_wins_every_match_and_the_bracket_halves_each_round():
    chances = [0.5, 0.6, 0.9, 0.55, 0.3, 0.62, 0.58]
    t = _play(Tournament(7, within=0.05, spread=1.0, seed=3), chances)
    assert t.rounds == rounds_for(7) == 3 and t.history == [4, 2, 1]
    assert t.chosen() == 2 and t.group() == [2] and t.dropped_at[2] == 0
    assert sorted(t.dropped_at) == [0, 1, 1, 1, 2, 2, 3]
    # a loser lost to whoever it met, and every round played fresh sessions
    assert all(t.dropped_by[i] >= 0 for i in range(7) if i != 2)
    assert [f for f in t.firsts if f % 100_000 == 0] == [0, 100_000, 200_000]
    assert t.match_error == pytest.approx(0.05 / 3)


def test_the_same_seed_draws_the_same_bracket_and_another_seed_may_not():
    chances = np.linspace(0.3, 0.8, 16)
    one, two = (_play(Tournament(16, 0.05, seed=9, spread=1.0), chances) for _ in range(2))
    assert one.chosen() == two.chosen() == 15
    assert list(one.dropped_by) == list(two.dropped_by)
    assert list(Tournament(16, 0.05, seed=9).playing()) != \
        list(Tournament(16, 0.05, seed=10).playing())


def test_members_never_apart_are_tied_and_the_bracket_first_goes_on():
    t = Tournament(2, within=0.05, spread=1.0, seed=0)
    first = int(t.playing()[0])
    _play(t, [0.5, 0.5])
    # a 5-point difference shows within the tie sessions but for a hundredth of the error
    assert t.tie_sessions == 149 and t.sessions.tolist() == [250, 250]
    assert t.chosen() == first and t.tied[1 - first] and t.group() == [first]


def test_a_match_that_reaches_the_budget_sends_on_the_better_mean_and_keeps_both_in_the_group():
    # the two differ session by session but not in chance: KN++ cannot part them in 1,000
    t = Tournament(2, within=0.01, spread=1.0, seed=0, max_sessions=1000)
    stages = 0
    while not t.done:
        first, count = t.next_stage()
        rng = np.random.default_rng(first)
        t.feed(np.column_stack([rng.random(count) < 0.5, rng.random(count) < 0.5]))
        stages += 1
    assert stages == 4 and t.sessions.tolist() == [1000, 1000]
    assert sorted(t.group()) == [0, 1] and t.undecided
    means = t.means()
    assert t.chosen() == int(np.argmax(means)) or means[0] == means[1]


def test_the_tournament_and_kn_plus_plus_choose_the_same_on_a_small_grid():
    chances = [0.40, 0.47, 0.52, 0.61, 0.49, 0.44, 0.35, 0.50, 0.45, 0.55]
    t = _play(Tournament(10, within=0.03, spread=1.0, seed=5), chances, seed=7)
    kn = Selection(10, within=0.03, max_sessions=100_000, spread=1.0)
    _play(kn, chances, seed=7)
    assert t.chosen() == kn.chosen() == 3
    assert t.memory_bytes() < 100 * 10


@pytest.mark.parametrize("kwargs, message", [
    (dict(count=1, within=0.01), "nothing to choose"),
    (dict(count=3, within=0), "above 0"),
    (dict(count=3, within=0.01, confidence=1), "between 0.5 and 1"),
    (dict(count=3, within=0.01, max_sessions=100), "at least one stage"),
])
def test_the_tournament_refuses_what_it_cannot_promise(kwargs, message):
    with pytest.raises(SelectionError, match=message):
        Tournament(**kwargs)


def test_a_stage_of_the_wrong_shape_or_past_the_budget_is_refused():
    t = Tournament(5, within=0.05, max_sessions=500)
    with pytest.raises(SelectionError, match="sessions x 4 members"):
        t.feed(np.zeros((10, 5)))
    with pytest.raises(SelectionError, match="at least 2 sessions"):
        t.feed(np.zeros((1, 4)))
    with pytest.raises(SelectionError, match="passes the budget"):
        t.feed(np.zeros((501, 4)))


@pytest.mark.parametrize("seed", range(1, 13))
def test_a_match_of_two_is_kn_plus_plus_of_two_stage_for_stage(seed):
    # One round of one match: the tournament's bound is selection.py's with k = 2.
    rng = np.random.default_rng(seed)
    t, kn = Tournament(2, within=0.2, seed=0), Selection(2, within=0.2, max_sessions=100_000)
    order = t.playing()
    while not t.done:
        common = rng.normal(0, 1, size=3)       # paired: the two share most of each session
        stage = np.column_stack([common, common + rng.normal(0.1, 0.5, size=3)])
        t.feed(stage[:, order])
        kn.feed(stage)
        assert kn.done == t.done
    assert t.chosen() == kn.chosen() and t.sessions[0] == kn.sessions_each


def test_a_stage_fed_in_parts_decides_as_one_fed_whole():
    chances = np.linspace(0.2, 0.7, 23)
    whole = _play(Tournament(23, 0.04, spread=1.0, seed=4), chances)
    parts = Tournament(23, 0.04, spread=1.0, seed=4)
    while not parts.done:
        first, count = parts.next_stage()
        draws = _wheel(1, first, count)
        live = parts.live()
        for part in (live[:3], live[3:]):
            playing = parts.playing(part)
            parts.feed((draws[:, None] < chances[playing][None, :]).astype(float), part)
    assert parts.chosen() == whole.chosen() == 22
    assert list(parts.dropped_by) == list(whole.dropped_by)
    assert list(parts.sessions) == list(whole.sessions)
    with pytest.raises(SelectionError, match="over"):
        parts.feed(np.zeros((5, 2)), [0])


def test_select_by_tournament_agrees_with_kn_plus_plus_on_a_small_grid(tmp_path, capsys):
    from kelvane_lab import cli
    grid = ["--base-unit", "0.5..2/0.5", "--goal", "10..20/10", "--max-loss", "50,80",
            "--mode", "static 1&2,ftw", "--within", "2", "--seed", "3", "--workers", "1",
            "--no-progress"]
    chosen = {}
    for procedure in ("kn", "tournament"):
        out = tmp_path / procedure
        assert cli.main(["select", *grid, "--procedure", procedure, "--out", str(out)]) == 0
        saved = json.loads(out.with_suffix(".json").read_text())
        first = saved["rows"][0]
        chosen[procedure] = first.get("label") or first["labels"][0]
        assert saved["selection"]["guarantee"] == ("with 95% confidence this is within 2 "
                                                   "points of the best of these 32 "
                                                   "configurations")
    assert chosen["kn"] == chosen["tournament"] == "base_unit=1 goal=10 max_loss=80 " \
                                                   "mode=static 1&2"
    text = capsys.readouterr().out
    assert "the space holds 32 configurations" in text and "knockout tournament" in text
    assert max(len(line) for line in text.splitlines()) <= 100


@pytest.mark.parametrize("procedure", ["kn", "tournament"])
def test_select_counts_the_sessions_cut_short_at_the_spin_cap(tmp_path, capsys, procedure):
    # three spins end almost every session at the cap: the count printed is every one played
    from kelvane_lab import cli
    out = tmp_path / procedure
    assert cli.main(["select", "--base-unit", "1..2", "--goal", "10,20", "--mode",
                     "ftw,static 1&2", "--within", "5", "--seed", "4", "--workers", "1",
                     "--max-spins", "3", "--procedure", procedure, "--no-progress", "--no-png",
                     "--out", str(out)]) == 0
    saved = json.loads(out.with_suffix(".json").read_text())
    if procedure == "kn":      # each row's sessions were played by each of its members
        played = sum(row["sessions"] * len(row["labels"]) for row in saved["rows"])
    else:                      # the tournament's own count, its merge's proofs included
        played = saved["selection"]["total_sessions"]
    assert played == saved["selection"]["total_sessions"] > 0
    pace = re.search(r"^  ([\d,]+) sessions in [\d.]+ s \(", capsys.readouterr().out, re.M)
    assert pace and pace.group(1) == f"{played:,}"


def test_a_tournament_gives_the_same_answer_on_one_worker_or_two_or_in_small_batches(
        tmp_path, capsys, monkeypatch):
    from kelvane_lab import cli
    from kelvane_lab.commands import select_large
    grid = ["--base-unit", "1..4", "--goal", "5..20/5", "--mode", "ftw,plague",
            "--within", "5", "--seed", "4", "--procedure", "tournament", "--no-progress",
            "--no-png"]
    saved = []
    for workers, shown, batch in (("1", [], None), ("2", ["--json"], None), ("2", [], 600)):
        if batch:              # a match a batch in the rounds, a dozen configurations first
            monkeypatch.setattr(select_large, "BATCH_SESSIONS", batch)
        out = tmp_path / f"{workers}-{batch}"
        assert cli.main(["select", *grid, *shown, "--workers", workers, "--out", str(out)]) == 0
        saved.append(json.loads(out.with_suffix(".json").read_text()))
        if shown:
            assert json.loads(capsys.readouterr().out) == saved[-1]   # --json: that JSON alone
        capsys.readouterr()
    one = saved[0]
    for other in saved[1:]:
        assert [r["number"] for r in one["rows"]] == [r["number"] for r in other["rows"]]
        assert one["selection"]["total_sessions"] == other["selection"]["total_sessions"]
        assert [(r["value"], r["sessions"]) for r in one["rows"]] == [
            (r["value"], r["sessions"]) for r in other["rows"]]
        assert one["selection"]["left_after_round"] == other["selection"]["left_after_round"]


@pytest.mark.parametrize("count", [1, 3, 50, 101, 249, 250, 333, 10 ** 6, 10 ** 7])
def test_a_batch_is_whole_matches_within_its_sessions(count):
    from kelvane_lab.commands.select_large import BATCH_MOST, BATCH_SESSIONS, batch_size
    size = batch_size(count)
    assert size % 2 == 0 and 2 <= size <= BATCH_MOST
    assert size == 2 or size * count <= BATCH_SESSIONS
    assert size == BATCH_MOST or (size + 2) * count > BATCH_SESSIONS
