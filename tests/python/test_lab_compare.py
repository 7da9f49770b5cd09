"""The sweep's ranking: identical plays merge, paired intervals tell apart what differs in the same
sessions and not what differs by chance, partial configurations are ranked apart."""

import pytest

from kelvane_lab.stats.compare import (pairing_gain, paired_proportion_difference, rank,
                                 unpaired_proportion_difference)
from kelvane_lab.engines.sessions import Sessions

N = 1000


def play(wins, n=N):
    """A configuration's sessions: session i won (+10) where wins(i), else lost -20 or -30."""
    s = Sessions(10000, 5000, 1000)
    for i in range(n):
        result = 1000 if wins(i) else (-2000 if i % 3 else -3000)
        s.append(index=i, ending="Won" if result > 0 else "Lost", result=result,
                 final=10000 + result, staked=4000, spins=5, largest_stake=900, drawdown=2000)
    return s


def entry(label, sessions):
    return {"label": label, "configuration": {"name": label}, "figures": {}, "sessions": sessions}


BEST = lambda i: i % 10 < 7                                  # noqa: E731  700 wins
CLOSE = lambda i: BEST(i) and not (i < 300 and i % 10 == 0)  # noqa: E731  the same but 30 sessions
OTHER = lambda i: (i * 7 + 3) % N < 680                      # noqa: E731  680 wins, other sessions


def test_paired_interval_tells_apart_what_the_same_sessions_show():
    ranked = rank([entry("other", play(OTHER)), entry("close", play(CLOSE)),
                   entry("best", play(BEST))])
    assert [(r["label"], r["rank"], r["value"]) for r in ranked] == [
        ("best", 1, 70.0), ("other", 2, 68.0), ("close", 3, 67.0)]
    assert ranked[0]["difference"] is None
    other, close = ranked[1]["difference"], ranked[2]["difference"]
    assert close["value"] == pytest.approx(-3.0) and close["told_apart"]
    assert close["ci95"][1] < 0 and close["paired_sessions"] == N
    assert other["value"] == pytest.approx(-2.0) and not other["told_apart"]
    assert other["ci95"][0] < 0 < other["ci95"][1]
    # unpaired, 70.0% against 67.0% of 1000 cannot be told apart
    _, low, high = unpaired_proportion_difference(670, N, 700, N)
    assert low < 0 < high
    gain = pairing_gain(ranked)
    assert gain["rows"] == 2 and gain["median_width_ratio"] < 0.8
    assert 0.2 < gain["median_correlation"] < 0.9      # close: ~0.93, other: ~0


def test_identical_plays_merge_into_one_row():
    ranked = rank([entry("a", play(BEST)), entry("b", play(OTHER)), entry("c", play(BEST))])
    assert [r["labels"] for r in ranked] == [["a", "c"], ["b"]]
    assert ranked[0]["configurations"] == [{"name": "a"}, {"name": "c"}]
    assert ranked[0]["label"] == "a"


def test_partial_rows_come_after_the_whole_ones():
    ranked = rank([entry("short", play(lambda i: True, n=400)), entry("best", play(BEST)),
                   entry("other", play(OTHER))])
    assert [(r["label"], r["partial"]) for r in ranked] == [
        ("best", False), ("other", False), ("short", True)]
    assert ranked[2]["difference"]["paired_sessions"] == 400
    assert rank([entry("short", play(BEST, n=400))], requested=N)[0]["partial"]
    # interrupted before any session: listed last, not ranked, never merged with one another
    ranked = rank([entry("none", play(BEST, n=0)), entry("best", play(BEST)),
                   entry("none too", play(OTHER, n=0))])
    assert [(r["label"], r["rank"], r["value"]) for r in ranked] == [
        ("best", 1, 70.0), ("none", None, None), ("none too", None, None)]
    assert pairing_gain(ranked)["rows"] == 0


@pytest.mark.parametrize("rank_by, order, method", [
    ("mean", ["best", "other", "close"], "paired t"),
    # ended behind: lower first
    ("ruin", ["best", "other", "close"], "paired Newcombe (method 10)"),
])
def test_other_figures(rank_by, order, method):
    ranked = rank([entry("close", play(CLOSE)), entry("other", play(OTHER)),
                   entry("best", play(BEST))], rank_by)
    assert [r["label"] for r in ranked] == order
    assert ranked[2]["difference"]["method"] == method
    assert ranked[2]["difference"]["told_apart"]
    with pytest.raises(ValueError, match="rank_by"):
        rank([], "luck")


def test_ties_go_to_the_lower_ended_behind_share():
    even = play(BEST)
    even.final[7], even.result[7] = 10000, 0      # session 7 lost; here it ends even
    even.ending_codes[7] = 3                      # "Tied"
    ranked = rank([entry("behind", play(BEST)), entry("even", even)])
    assert ranked[0]["value"] == ranked[1]["value"] == 70.0
    assert [r["label"] for r in ranked] == ["even", "behind"]


@pytest.mark.parametrize("k1, n1, k2, n2, low, high", [
    # Newcombe (1998), difference between independent proportions, method 10's examples
    (56, 70, 48, 80, 0.0524, 0.3339),
    (9, 10, 3, 10, 0.1705, 0.8090),
    (5, 56, 0, 29, -0.0381, 0.1926),
])
def test_unpaired_newcombe_published_values(k1, n1, k2, n2, low, high):
    assert unpaired_proportion_difference(k1, n1, k2, n2)[1:] == pytest.approx((low, high),
                                                                               abs=5e-5)


@pytest.mark.parametrize("a, b, c, d, low, high", [
    # Newcombe (1998), paired proportions, Table III, method 10: a both, b the first only, c the
    # second only, d neither; printed to 4 places (one of them, 0.87367, cut to 0.8736)
    (36, 12, 2, 0, 0.0569, 0.3404),
    (20, 12, 2, 16, 0.0562, 0.3292),
    (18, 12, 2, 18, 0.0562, 0.3290),         # strongly correlated
    (36, 14, 0, 0, 0.1528, 0.4167),
    (35, 14, 0, 1, 0.1461, 0.4175),
    (18, 14, 0, 18, 0.1441, 0.3963),
    (2, 97, 1, 0, 0.8721, 0.9854),           # shares far from 50%
    (1, 97, 1, 1, 0.8736, 0.9850),
    (0, 29, 1, 0, 0.6666, 0.9882),
    (0, 30, 0, 0, 0.8395, 1.0),
    (54, 0, 0, 0, -0.0664, 0.0664),
    (53, 0, 0, 1, -0.0729, 0.0729),
    (30, 0, 0, 24, -0.0358, 0.0358),
    # the lab's own cases: a row behind in 1 of 200 against a best behind in none, and a row
    # that won 5 of the best's 10 wins in 200 and nothing else
    (0, 1, 0, 199, -0.01429, 0.02777),
    (5, 0, 5, 190, -0.05763, 0.00026),
])
def test_paired_newcombe_published_values(a, b, c, d, low, high):
    first = [1] * (a + b) + [0] * (c + d)
    second = [1] * a + [0] * b + [1] * c + [0] * d
    diff, *interval = paired_proportion_difference(first, second)
    assert diff == pytest.approx((b - c) / (a + b + c + d))
    assert interval == pytest.approx([low, high], abs=1.01e-4)


def test_paired_newcombe_edges():
    assert paired_proportion_difference([], []) == (0.0, -1.0, 1.0)
    diff, low, high = paired_proportion_difference([1, 0] * 50, [0, 1] * 50)   # b = c
    assert diff == 0 and low == pytest.approx(-high) and low < 0
    diff, low, high = paired_proportion_difference([0] * 20, [0] * 20)
    assert diff == 0 and low < 0 < high
    # large n: close to the normal interval of the per-session differences
    first = [1 if i % 10 < 7 else 0 for i in range(20000)]
    second = [1 if i % 10 < 6 or i % 50 == 7 else 0 for i in range(20000)]
    diff, low, high = paired_proportion_difference(first, second)
    d = [a - b for a, b in zip(first, second)]
    mean = sum(d) / len(d)
    sd = (sum((x - mean) ** 2 for x in d) / (len(d) - 1)) ** 0.5
    assert (low, high) == pytest.approx((mean - 1.96 * sd / 20000 ** 0.5,
                                         mean + 1.96 * sd / 20000 ** 0.5), abs=1e-3)
