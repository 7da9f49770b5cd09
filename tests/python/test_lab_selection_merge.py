"""The selection's rows of configurations playing alike: a member that plays differently later
leaves its row with the sessions it has, the chosen row plays on until its members are tied, and
the error is split over every configuration."""
import json

import numpy as np
import pytest

from kelvane_lab import cli
from kelvane_lab.stats.selection import Selection


def test_a_split_row_carries_on_as_if_it_had_been_fed_from_the_first_stage():
    rng = np.random.default_rng(3)
    first = (rng.random((250, 3)) < [0.9, 0.6, 0.6]).astype(float)
    first[:, 2] = first[:, 1]                          # 1 and 2 play the first stage alike
    second = (rng.random((250, 3)) < [0.9, 0.6, 0.6]).astype(float)
    merged = Selection(2, within=0.01, split_over=3)
    merged.feed(first[:, :2])
    assert merged.split(1) == 2 and merged.survivors == [0, 1, 2]
    merged.feed(second)
    whole = Selection(3, within=0.01)
    whole.feed(first)
    whole.feed(second)
    assert merged.h_squared() == whole.h_squared()
    np.testing.assert_allclose(merged.pair_variances(), whole.pair_variances())
    np.testing.assert_allclose(merged.means(), whole.means())
    assert merged.pair_variance(0, 2) == pytest.approx(whole.pair_variance(0, 2))


@pytest.mark.parametrize("rows, split_over, tie_sessions", [
    # ln(0.01 * 5% / (k - 1)) / ln(1 - 0.003), k the configurations, not the rows they make.
    (2, None, 2530), (2, 8, 3178), (7, 8, 3178)])
def test_the_error_is_split_over_every_configuration(rows, split_over, tie_sessions):
    selection = Selection(rows, within=0.003, spread=1.0, split_over=split_over)
    assert selection.split_over == max(rows, split_over or rows)
    assert selection.tie_sessions == tie_sessions


LIMITS = "72.15,72.25,72.35,72.45,72.55,72.65,72.75,72.85"


def _select(tmp_path, *args):
    out = tmp_path / "select"
    code = cli.main(["select", *args, "--workers", "1", "--out", str(out), "--no-progress",
                     "--no-png"])
    saved = json.loads(out.with_suffix(".json").read_text())
    return code, saved["selection"], saved["rows"]


def test_a_member_that_plays_differently_later_leaves_its_row(tmp_path, capsys):
    # Seed 5: 72.75 and 72.85 play the first stage alike; merged for good, 72.75 (0.34 points
    # behind) was chosen in 72.85's row.
    code, info, rows = _select(tmp_path, "--seed", "5", "--base-unit", "0.1", "--balance",
                               "100", "--goal", "1", "--mode", "static 1&3", "--wait", "0",
                               "--max-loss", LIMITS, "--within", "0.3")
    assert code == 0
    assert rows[0]["state"] == "chosen" and rows[0]["labels"] == ["max_loss=72.85"]
    assert info["rows"] == 8 and sorted(len(r["labels"]) for r in rows) == [1] * 8
    assert info["total_sessions"] == sum(r["sessions"] for r in rows)
    assert "1 row split off later" in " ".join(capsys.readouterr().out.split())


@pytest.mark.parametrize("budget, sentence", [
    # One stage (the least budget allowed): the two playing alike are a group, not one choice.
    ("250", "with 95% confidence the best of these 4 configurations is among these 2, which "
            "played alike in every one of their 250 sessions"),
    # Left alone, the chosen row plays on until a 2-point difference would have shown.
    ("100000", "with 95% confidence this is within 2 points of the best of these 4 "
               "configurations")])
def test_the_chosen_row_plays_on_until_its_members_are_tied(tmp_path, budget, sentence):
    code, info, rows = _select(tmp_path, "--seed", "2", "--base-unit", "1,25", "--mode",
                               "ftw,ultimate", "--ultimate", "ftw", "--max-loss", "80",
                               "--within", "2", "--max-sessions", budget)
    assert code == 0 and info["guarantee"] == sentence
    chosen = next(r for r in rows if r["labels"][0] == "base_unit=1 mode=ftw")
    assert len(chosen["labels"]) == 2
    if budget == "100000":
        assert chosen["state"] == "chosen" and chosen["sessions"] >= 500
