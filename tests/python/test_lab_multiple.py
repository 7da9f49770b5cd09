"""The sweep's "~" over many rows: Holm's step-down on the paired intervals decides as
statsmodels' Holm does on the p-values those intervals invert, and the ranking uses it."""
import pytest

from kelvane_lab.stats import multiple
from kelvane_lab.stats.compare import rank
from kelvane_lab.engines.sessions import Sessions

multitest = pytest.importorskip("statsmodels.stats.multitest")

N = 2000


def p_value(summary):
    """The smallest 1 - level at which the row's interval leaves out 0, by bisection."""
    low, high = 1e-12, 1 - 1e-12
    for _ in range(80):
        mid = (low + high) / 2
        if multiple._apart(multiple.interval(summary, 1 - mid)):
            high = mid
        else:
            low = mid
    return (low + high) / 2


def shares(*second_only):
    """Rows of paired 0/1 pairs: 1,200 both won, 10 only this row, c only the best."""
    return [("share", 1200, 10, c, N - 1210 - c) for c in second_only]


@pytest.mark.parametrize("summaries", [
    shares(10, 25, 28, 32, 40, 60),           # Holm tells apart one row Bonferroni does not
    shares(20, 21, 23, 24, 26, 27),           # and leaves ~ on rows told apart alone
    [("mean", d, 4.0, 400) for d in (-0.128, -0.217, -0.233, -0.251, -0.261, -0.33)],
])
def test_holm_decides_as_statsmodels_does(summaries):
    p = [p_value(s) for s in summaries]
    holm = [d[0] for d in multiple.holm(summaries)]
    assert holm == list(multitest.multipletests(p, 0.05, method="holm")[0])
    bonferroni = list(multitest.multipletests(p, 0.05, method="bonferroni")[0])
    alone = [x < 0.05 for x in p]
    assert holm != bonferroni or holm != alone      # the table tells the methods apart
    for apart, level, (_, low, high) in multiple.holm(summaries):
        assert (low <= 0 <= high) != apart and 0.95 <= level <= 1 - 0.05 / len(summaries)


def test_the_ranking_marks_rows_by_holm_and_keeps_each_rows_own_decision():
    def play(lost):            # session i won unless lost(i)
        s = Sessions(10000, 5000, 1000)
        for i in range(N):
            result = -2000 if lost(i) else 1000
            s.append(index=i, ending="Won" if result > 0 else "Lost", result=result,
                     final=10000 + result, staked=4000, spins=5, largest_stake=900,
                     drawdown=2000)
        return s
    entries = [{"label": "best", "configuration": {}, "figures": {},
                "sessions": play(lambda i: i % 5 == 0)}]
    # each row wins 20 sessions the best lost and loses c it won: p from ~0 to ~0.06
    for c in (80, 45, 40, 37, 34):
        entries.append({"label": f"c{c}", "configuration": {}, "figures": {},
                        "sessions": play(lambda i, c=c: i % 5 == 0 and i >= 100 or
                                         i % 5 == 1 and i < 5 * c)})
    ranked = rank(entries)
    rows = {r["label"]: r["difference"] for r in ranked[1:]}
    alone = {label: d["told_apart_alone"] for label, d in rows.items()}
    holm = {label: d["told_apart"] for label, d in rows.items()}
    assert alone == {"c80": True, "c45": True, "c40": True, "c37": True, "c34": False}
    assert holm == {"c80": True, "c45": True, "c40": True, "c37": False, "c34": False}
    assert {d["simultaneous"]["method"] for d in rows.values()} == {"Holm"}
    assert {d["simultaneous"]["rows"] for d in rows.values()} == {5}
    ci = rows["c37"]["simultaneous"]["ci"]
    assert ci[0] < 0 < ci[1] and rows["c37"]["ci95"][1] < 0
