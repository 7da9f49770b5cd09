"""Configurations proven to play alike, entered once in the knockout tournament: the groups on
hand-made plays, the sessions that prove them, and the promise kept whatever the order."""
import csv
import json

import numpy as np
import pytest

from kelvane_lab import cli
from kelvane_lab.stats.alike import Alike
from kelvane_lab.stats.selection import TIE_SHARE, SelectionError
from kelvane_lab.stats.tournament import Tournament


def test_groups_part_where_their_members_play_differently_and_are_proven_by_their_size():
    # 0 and 2 play alike throughout, 5 with them in the first stage only; 1 and 3 alike in the
    # first stage only; 4 alone
    alike = Alike(6, within=0.05, spread=1.0, error=0.01, start=7000)
    # after the first stage: ln(0.01 / (m - 1)) / ln(0.95) for a group of m
    assert (alike.prove(2), alike.prove(3)) == (90, 104)
    assert alike.next_stage() == (7000, 50) and alike.playing().tolist() == [0, 1, 2, 3, 4, 5]
    alike.feed([b"a", b"b", b"a", b"b", b"c", b"a"], 50)
    assert alike.playing().tolist() == [0, 1, 2, 3, 5] and not alike.done
    # one stage up to the triple's proof; the pair stops at its own
    assert alike.next_stage() == (7050, 104)
    assert alike.counts(104).tolist() == [104, 90, 104, 90, 104]
    alike.feed([b"x", b"x", b"x", b"z", b"v"], 104)
    # 1 and 3 parted (1 playing as 0 and 2 did is no reason to join them: it never did before),
    # 5 left 0 and 2, who are proven as the three they were
    assert alike.done and alike.played == 154
    assert alike.firsts().tolist() == [0, 1, 3, 4, 5]
    assert [alike.members(n) for n in (2, 1, 3, 4, 5)] == [[0, 2], [1], [3], [4], [5]]
    assert alike.total_sessions == 6 * 50 + 3 * 104 + 2 * 90
    with pytest.raises(SelectionError, match="proven"):
        alike.feed([b"x"] * 3, 10)


def _proven(plays, stage, within=0.05, error=0.01):
    """Alike on hand-made plays (plays[c, j]: configuration c's play of session j), each
    member fed the key of the sessions it plays of each stage."""
    alike = Alike(len(plays), within=within, spread=1.0, error=error)
    while not alike.done:
        first, count = alike.next_stage(stage)
        alike.feed([plays[c, first:first + n].tobytes()
                    for c, n in zip(alike.playing(), alike.counts(count))], count)
    return alike


@pytest.mark.parametrize("stage", [250, 104, 37, 1])
@pytest.mark.parametrize("pair_parts_at, triple_parts_at, groups", [
    (139, 153, [[0], [1], [2, 3], [4], [5]]),     # the last session of each one's proof
    (140, 154, [[0, 1], [2, 3, 4], [5]]),         # the first after it: never seen
    (50, 154, [[0], [1], [2, 3, 4], [5]]),        # the first after the first stage
    (140, 100, [[0, 1], [2, 3], [4], [5]]),
])
def test_a_group_is_proven_on_its_own_sessions_whatever_the_stages(stage, pair_parts_at,
                                                                   triple_parts_at, groups):
    # 0 and 1 a pair (proven after 50 + 90 sessions), 2, 3 and 4 a triple (50 + 104), 5 alone;
    # 1 and 4 play differently from one session on
    plays = np.zeros((6, 400), dtype=np.int8)
    plays[2:5] = 1
    plays[5] = 2
    plays[1, pair_parts_at:] = 7
    plays[4, triple_parts_at:] = 7
    alike = _proven(plays, stage)
    assert [alike.members(int(n)) for n in alike.firsts()] == groups
    assert alike.played == 154
    if stage >= 104:        # one stage after the first: each member plays up to its proof
        assert alike.total_sessions == 6 * 50 + 2 * 90 + 3 * 104


def test_a_group_whose_proof_passes_the_budget_is_entered_one_by_one():
    alike = Alike(5, within=0.05, spread=1.0, error=0.01, most=150)
    alike.feed([b"a", b"a", b"a", b"b", b"b"], 50)       # 50 + 104 > 150 >= 50 + 90
    assert alike.playing().tolist() == [3, 4]
    alike.feed([b"c", b"c"], 90)
    assert alike.done and alike.firsts().tolist() == [0, 1, 2, 3]


def test_all_apart_after_the_first_stage_plays_no_more_and_a_wrong_count_is_refused():
    alike = Alike(3, within=0.01, spread=1.0, error=0.0005)
    with pytest.raises(SelectionError, match="3 keys, not 2"):
        alike.feed([b"a", b"b"], 50)
    alike.feed([b"a", b"b", b"c"], 50)
    assert alike.done and alike.playing().tolist() == [] and alike.firsts().tolist() == [0, 1, 2]


def _select_with_copies(chances, within, seed):
    """Alike, then the tournament on its firsts, as select_large plays them: configuration i wins
    session j when the session's uniform is below chances[i] (common random numbers, so equal
    chances play alike). Returns (alike, tournament, entries)."""
    chances = np.asarray(chances)
    error = 0.05
    alike = Alike(len(chances), within, 1.0, TIE_SHARE * error, start=10**7)
    while not alike.done:
        first, count = alike.next_stage()
        u = np.random.default_rng([seed, first]).random(count)
        wins = u[:, None] < chances[alike.playing()][None, :]
        alike.feed([column[:n].tobytes() for column, n in zip(wins.T, alike.counts(count))],
                   count)
    entries = alike.firsts()
    t = Tournament(len(entries), within, 1 - (1 - TIE_SHARE) * error, 20_000, spread=1.0,
                   seed=seed)
    while not t.done:
        first, count = t.next_stage()
        u = np.random.default_rng([seed, first]).random(count)
        t.feed((u[:, None] < chances[entries[t.playing()]][None, :]).astype(float))
    return alike, t, entries


@pytest.mark.parametrize("order_seed", range(6))
def test_copies_enter_once_and_the_best_is_chosen_whatever_the_order(order_seed):
    # three plays of the best (0.80), four of 0.70, one 0.79 (apart from the best in 1% of
    # sessions: alike in most first stages, never proven), and a spread of others
    chances = [0.80] * 3 + [0.70] * 4 + [0.79, 0.50, 0.55, 0.60, 0.62]
    order = np.random.default_rng(order_seed).permutation(len(chances))
    shuffled = np.asarray(chances)[order]
    alike, t, entries = _select_with_copies(shuffled, within=0.01, seed=order_seed)
    assert len(entries) == 7                       # the distinct chances
    best = alike.members(int(entries[t.chosen()]))
    assert sorted(order[best].tolist()) == [0, 1, 2]
    assert [len(alike.members(int(n))) for n in entries].count(1) == 5


def _select(tmp_path, *args):
    out = tmp_path / "select"
    code = cli.main(["select", *args, "--procedure", "tournament", "--workers", "1", "--out",
                     str(out), "--no-progress", "--no-png"])
    saved = json.loads(out.with_suffix(".json").read_text())
    with out.with_suffix(".csv").open(newline="") as f:
        written = list(csv.DictReader(f))
    return code, saved["selection"], saved["rows"], written


def test_select_enters_plays_alike_once_and_names_them_in_the_answer(tmp_path, capsys):
    # The ultimate mode with the list ftw alone plays as ftw: 4 configurations, 2 plays.
    code, info, rows, written = _select(tmp_path, "--seed", "2", "--base-unit", "1,25",
                                        "--mode", "ftw,ultimate", "--ultimate", "ftw",
                                        "--max-loss", "80", "--within", "2")
    assert code == 0
    assert info["guarantee"] == ("with 95% confidence this is within 2 points of the best of "
                                 "these 4 configurations")
    merged = info["playing_alike"]
    # 1% of the error for the other of each pair: 50 + ln(0.01 * 5%) / ln(0.98); sessions
    # past both rounds of a tournament of 4
    assert merged["rows"] == 2 and merged["stages_ended_after"] == 50 + 377
    assert merged["first_session"] == 2 * 100_000
    assert merged["sessions"] == 4 * 427
    assert info["procedure"]["match_error"] == pytest.approx((1 - TIE_SHARE) * 0.05 / 1)
    assert info["total_sessions"] == merged["sessions"] + sum(r["sessions"] for r in rows)
    assert rows[0]["label"] == "base_unit=1 mode=ftw" and rows[0]["state"] == "chosen"
    assert [a["label"] for a in rows[0]["playing_alike"]] == ["base_unit=1 mode=ultimate"]
    assert [(w["number"], w["plays_as"]) for w in written] == [
        ("0", ""), ("2", "base_unit=1 mode=ftw"), ("1", ""), ("3", "base_unit=25 mode=ftw")]
    text = " ".join(capsys.readouterr().out.split())
    assert "(playing alike:" in text and "mode=ultimate)" in text
    assert "2 configurations proven to play as another did" in text


def test_a_space_that_plays_alike_throughout_is_one_answer(tmp_path):
    code, info, rows, written = _select(tmp_path, "--seed", "2", "--mode", "ftw,ultimate",
                                        "--ultimate", "ftw", "--max-loss", "80",
                                        "--within", "2")
    assert code == 0
    assert info["guarantee"] == ("with 95% confidence these 2 configurations are within 2 "
                                 "points of each other: they played alike in every one of "
                                 "their 427 sessions; any is a good choice")
    assert len(rows) == 1 and [w["label"] for w in written] == ["mode=ftw", "mode=ultimate"]


@pytest.mark.parametrize("given", [
    ["--within", "2", "--max-sessions", "250"],  # 427 sessions would prove them; 250 a match
    ["--rank-by", "mean", "--within", "1"]])      # no spread: no number of sessions proves it
def test_nothing_is_merged_where_nothing_can_be_proven(tmp_path, given):
    code, info, rows, written = _select(tmp_path, "--seed", "2", "--base-unit", "1,25",
                                        "--mode", "ftw,ultimate", "--ultimate", "ftw",
                                        "--max-loss", "80", *given)
    assert code == 0 and info["playing_alike"] is None
    assert info["procedure"]["match_error"] == pytest.approx(0.05 / 2)
    assert all(not row["playing_alike"] for row in rows) and len(written) == len(rows)
