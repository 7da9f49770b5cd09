"""Small behaviours behind the lab's figures, each pinned by a table that a plausible slip fails:
a capped session in the selection, the precision's share variance, Holm's two-sided levels under
the mean, the group confirm replays, the bankroll's 95% percentiles, the check's verdict and its
Welch test, and the records' cents."""
import math
from types import SimpleNamespace

import numpy as np
import pytest

from kelvane_lab.commands import records
from kelvane_lab.commands import select as select_cmd
from kelvane_lab.stats import confirm, multiple
from kelvane_lab.stats.bankroll import bankroll_figures
from kelvane_lab.stats.precision import Sequence

stats = pytest.importorskip("scipy.stats")


@pytest.mark.parametrize("rank_by, expected", [
    # sessions 10 and 12 played (10 won, ahead; 12 lost, behind), 11 given up at the spin cap:
    # the worst figure there is, whichever way the figure points.
    ("goal", [1.0, 0.0, 0.0]), ("ruin", [0.0, -1.0, -1.0]), ("mean", [0.2, -50.0, -30.0])])
def test_a_session_given_up_at_the_spin_cap_counts_as_the_worst(rank_by, expected):
    sessions = SimpleNamespace(index=np.array([10, 12]), ending_codes=[0, 1],
                               final=[120, 70], initial=100, result=[20, -3000],
                               loss_limit=5000)
    values = select_cmd.stage_values(SimpleNamespace(sessions=sessions), 10, 3, rank_by)
    assert values.tolist() == expected


@pytest.mark.parametrize("figure, sessions, precision", [
    (100.0, 250, 0.5), (0.0, 250, 0.5), (100.0, 1000, 0.2)])
def test_a_share_seen_at_0_or_100_keeps_a_positive_width_and_plays_on(figure, sessions,
                                                                      precision):
    sequence = Sequence(precision, "goal")
    sequence.tune([figure] * 100)
    sequence.add([figure] * sessions)
    assert sequence.half_width() > precision and not sequence.reached()


def test_holm_under_the_mean_uses_each_rows_two_sided_interval():
    # Six rows of 100 paired differences (variance 1) whose two-sided t p-values are given:
    # Holm tells apart the first three (0.009 <= 0.05 / 4, 0.02 > 0.05 / 3); one-sided
    # quantiles would halve every p and tell apart five.
    n, ps = 100, [0.001, 0.005, 0.009, 0.02, 0.04, 0.3]
    summaries = [("mean", -stats.t.isf(p / 2, n - 1) / math.sqrt(n), 1.0, n) for p in ps]
    decided = multiple.holm(summaries)
    assert [apart for apart, _, _ in decided] == [True] * 3 + [False] * 3
    for (apart, level, (_, low, high)), p in zip(decided, ps):
        half = stats.t.ppf(0.5 + level / 2, n - 1) / math.sqrt(n)
        assert high - low == pytest.approx(2 * half)


def _row(rank, told_apart, alone, partial=False):
    difference = None if rank == 1 else {"told_apart": told_apart, "told_apart_alone": alone}
    return {"label": f"r{rank}", "rank": rank, "partial": partial, "difference": difference}


@pytest.mark.parametrize("ranked, group", [
    # Holm's decision, not each row's own: r2 is told apart alone but not by Holm, r3 the other
    # way round (which Holm cannot do, but the group must follow "told_apart" whatever it is).
    ([_row(1, None, None), _row(2, False, True), _row(3, True, False), _row(4, False, False)],
     ["r1", "r2", "r4"]),
    # a partial row never joins, even ahead of whole ones; the best is the best whole row
    ([_row(1, None, None, partial=True), _row(2, False, False), _row(3, False, False)],
     ["r2", "r3"]),
    ([_row(1, None, None), _row(2, True, True)], ["r1"])])
def test_confirm_replays_exactly_the_group_holm_did_not_tell_apart(ranked, group):
    if ranked[0]["partial"]:
        ranked[1]["difference"] = None          # the best whole row has no difference
    assert [row["label"] for row in confirm.top_group(ranked)] == group


@pytest.mark.parametrize("losses", [25, 50])
def test_every_bankroll_interval_labelled_95_holds_the_middle_95_percent(losses):
    # Ruin within 1 session is the share of lost sessions, so its bootstrap replicates are
    # binomial: the interval is their 2.5 and 97.5 percentiles.
    results = [-100] * losses + [100] * (100 - losses)
    fig = bankroll_figures(results, bankroll=100, cover=100, horizon=1, ks=(1,),
                           replicates=4000)
    low, high = fig["ruin"][0]["ci95"]
    assert low == pytest.approx(stats.binom.ppf(0.025, 100, losses / 100), abs=0.6)
    assert high == pytest.approx(stats.binom.ppf(0.975, 100, losses / 100), abs=0.6)


def _group(p, predicted_share=50.0, sessions=400):
    goal = {"p": p, "direction": "worse", "predicted": {"share": predicted_share},
            "real": {"sessions": sessions}}
    return {"tests": {"goal": goal, "mean": {"p": 0.5}, "results": {"p": 0.6},
                      "spins": {"p": 0.7}}}


@pytest.mark.parametrize("goal_p, consistent, shown", [
    # four tests: 0.030 adjusts to 0.120 (consistent), 0.010 to 0.040 (not)
    (0.030, True, "Holm-adjusted over 4 tests: 0.120"),
    (0.010, False, "Holm-adjusted: 0.040")])
def test_the_checks_verdict_follows_the_holm_adjusted_p(goal_p, consistent, shown):
    from kelvane_lab.stats import check
    group, = check.verdicts([_group(goal_p)])
    assert group["consistent"] is consistent
    assert group["verdict"].startswith("consistent" if consistent else "not consistent")
    assert shown in group["verdict"]


def test_the_checks_mean_test_is_welchs():
    # Real sessions more spread than the lab's, and far fewer: Student's pooled variance would
    # call them apart (p ~ 3e-18), Welch's does not (p ~ 0.28).
    from kelvane_lab.stats import check
    rng = np.random.default_rng(7)
    real = rng.normal(0.0, 12.0, 30)
    real += -2.0 - real.mean()
    predicted = rng.normal(0.0, 1.0, 5000)
    predicted -= predicted.mean()
    test = check.welch_test(real.tolist(), predicted.tolist(), "mean")
    va, vb = real.var(ddof=1) / 30, predicted.var(ddof=1) / 5000
    t = (real.mean() - predicted.mean()) / math.sqrt(va + vb)
    df = (va + vb) ** 2 / (va ** 2 / 29 + vb ** 2 / 4999)
    assert test["p"] == pytest.approx(2 * stats.t.sf(abs(t), df), rel=1e-9)
    assert test["p"] > 0.05 > stats.ttest_ind(real, predicted).pvalue


def _balance_record(final):
    return records.Record(line=2, date="26/12/2026", casino="c", strategy="Kelvane",
                          base_unit=1, initial=100, goal=10, final=final, outcome="Lost",
                          duration="0:00:01")


@pytest.mark.parametrize("last, accepted", [
    (74.0, True), (74.004, True), (74.02, False), (74.3, False), (73.7, False)])
def test_a_series_must_end_within_a_cent_of_its_records_final_balance(tmp_path, last, accepted):
    path = tmp_path / "b.jsonl"
    path.write_text(f"[0, 1]\n[100, {last}]\n", encoding="utf-8")
    rows = [_balance_record(74.0)]
    if accepted:
        records.attach_series(rows, path)
        assert rows[0].spins == 1
    else:
        with pytest.raises(records.RecordsError, match="the series ends at"):
            records.attach_series(rows, path)


def test_a_final_balance_reads_as_its_exact_cents():
    # 64.35 * 100 is 6434.999...: truncation would take a cent off 638 of these balances.
    assert _balance_record(64.35).result_cents == 6435 - 10_000
    wrong = [c for c in range(5000, 15000) if _balance_record(c / 100).result_cents != c - 10_000]
    assert wrong == []


def test_a_ruin_no_path_can_reach_reads_exactly_0():
    # From 300 with losses of at most 50 and 50 to cover, ruin takes six sessions: within 1 and 5
    # it is exactly 0, its interval too (the FFT's round-off left about 1e-15 percent).
    results = np.random.default_rng(1).choice([1000, -2500, -5000, 500], size=5000,
                                              p=[0.6, 0.2, 0.1, 0.1]).tolist()
    fig = bankroll_figures(results, bankroll=30000, cover=5000, horizon=10, ks=(1, 5, 10),
                           replicates=20)
    ruin = {row["sessions"]: row for row in fig["ruin"]}
    for k in (1, 5):
        assert ruin[k]["chance"] == 0.0 and ruin[k]["ci95"] == [0.0, 0.0]
    assert ruin[10]["chance"] > 0


@pytest.mark.parametrize("n, p, ranks", [
    (30, 0.95, (26, None)),        # the upper order statistic would be the 32nd of 30: open
    (30, 0.5, (10, 21)), (100, 0.95, (90, 100)), (1000, 0.95, (936, 964)),
    (20, 0.05, (None, 4))])
def test_a_percentiles_interval_takes_the_binomials_ranks_or_leaves_an_end_open(n, p, ranks):
    from kelvane_lab.stats.intervals import quantile_ranks
    low, high = quantile_ranks(n, p)
    assert (low, high) == ranks
    below = stats.binom(n, p).cdf
    # each tail at most 2.5%, and the tightest such: one rank further in breaks it
    if low is not None:
        assert below(low - 1) <= 0.025 < below(low)
    if high is not None:
        assert 1 - below(high - 1) <= 0.025 < 1 - below(high - 2)
