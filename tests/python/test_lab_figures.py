"""A run's figures on a hand-made set of 30 sessions (initial 100, loss limit 50, goal 10)."""
import json

import pytest

from kelvane_lab.stats.figures import figures
from kelvane_lab.engines.sessions import Sessions

#        count, ending,        limit,           result, staked (cents)
GROUPS = [(20, "Won", "", 1000, 2000),
          (6, "Table Limit", "loss limit", -3000, 4000),      # behind, above the floor
          (2, "Lost", "", -5100, 8000),                       # below the floor
          (1, "Table Limit", "table maximum", -5000, 5000),   # exactly at the floor
          (1, "Tied", "loss limit", 0, 3000)]


def hand_made(drop=0):
    s = Sessions(10000, 5000, 1000)
    rows = [g for g in GROUPS for _ in range(g[0])][drop:]
    for i, (_, ending, limit, result, staked) in enumerate(rows):
        s.append(index=i, ending=ending, limit=limit, result=result, final=10000 + result,
                 staked=staked, spins=i + 1, largest_stake=staked // 2, drawdown=max(0, -result))
    return s


def test_figures_of_a_hand_made_run():
    fig = figures(hand_made())
    json.dumps(fig, allow_nan=False)
    assert fig["sessions"] == 30
    assert {e: s["count"] for e, s in fig["shares"].items()} == {"Won": 20, "Lost": 2,
                                                                 "Table Limit": 7, "Tied": 1}
    assert fig["shares"]["Won"]["share"] == pytest.approx(200 / 3)
    assert fig["table_limit_ends"] == {"loss limit": 6, "table maximum": 1}
    assert fig["stops"] == {"goal": 20, "below loss limit": 2, "loss limit before a bet": 7,
                            "table maximum before a bet": 1}
    # ended behind and the loss floor are different counts
    assert (fig["ended_behind"]["count"], fig["reached_loss_floor"]["count"]) == (9, 3)
    # under 30 wins: no interval of the mean win
    assert fig["mean_win"] == {"count": 20, "mean": 10.0, "ci95": None}
    assert fig["mean_loss"]["count"] == 9
    assert fig["mean_loss"]["mean"] == pytest.approx(-332 / 9)
    res = fig["result"]
    assert (res["total"], res["staked"], res["too_small"]) == (-132.0, 880.0, False)
    # sum of squared deviations 145.212e6 cents^2, t(29) = 2.045230
    half = 2.045230 * (145.212e6 / 29 / 30) ** 0.5 / 100
    assert res["mean"] == pytest.approx(-4.4)
    assert res["ci95"] == pytest.approx([-4.4 - half, -4.4 + half], abs=1e-4)
    half_r = half            # the final balance is the initial one plus the result
    ros = fig["return_on_stakes"]
    # ratio -13200 / 88000; delta method: sum (y + 0.15 x)^2 = 117.045e6, mean stake 2933.33
    half = 1.959964 * (117.045e6 / 29 / 30) ** 0.5 / (88000 / 30) * 100
    assert ros["percent"] == pytest.approx(-15.0)
    assert ros["ci95"] == pytest.approx([-15 - half, -15 + half], abs=1e-4)
    assert ros["ci95"][0] < -15 < ros["ci95"][1] and ros["method"] == "delta"
    assert ros["house_edge"] == pytest.approx(-100 / 37)
    dd = fig.pop("drawdown")
    assert {k: dd[k] for k in ("count", "mean", "worst")} == {
        "count": 30, "mean": pytest.approx(332 / 30), "worst": 51.0}
    assert dd["ci95"][0] < dd["mean"] < dd["ci95"][1]
    spins = fig["spins"]
    assert (spins["median"], spins["p95"]) == (15.5, pytest.approx(28.55))
    assert spins["median_ci95"][0] <= 15.5 <= spins["median_ci95"][1]
    assert spins["p95_ci95"][0] <= 28.55 <= spins["p95_ci95"][1]
    assert fig["largest_stake"] == {"one_area": 40.0}
    final = fig["final_balance"]
    assert {k: final[k] for k in ("mean", "min", "max")} == {"mean": pytest.approx(95.6),
                                                            "min": 49.0, "max": 110.0}
    assert final["ci95"] == pytest.approx([95.6 - half_r, 95.6 + half_r])
    assert fig["long_run"]["method"] == "exact"
    assert fig["long_run"]["rows"][0]["ahead"] == pytest.approx(200 / 3, abs=1e-6)


def test_under_30_sessions_no_interval_is_given():
    fig = figures(hand_made(drop=1))
    assert fig["result"]["ci95"] is None and fig["result"]["too_small"]
    assert fig["return_on_stakes"]["ci95"] is None and fig["return_on_stakes"]["too_small"]
    one = figures(hand_made(drop=29))          # the Tied session alone
    assert (one["sessions"], one["result"]["mean"], one["result"]["ci95"]) == (1, 0.0, None)
    assert one["mean_win"] == one["mean_loss"] == {"count": 0, "mean": None, "ci95": None}
    empty = figures(Sessions(10000, 5000, 1000))
    json.dumps(empty, allow_nan=False)
    assert empty["spins"] == {"median": None, "median_ci95": None, "p95": None,
                              "p95_ci95": None}
    assert empty["result"]["mean"] is None and empty["long_run"] is None
    assert empty["shares"]["Won"] == {"count": 0, "share": 0.0, "ci95": [0.0, 100.0]}
