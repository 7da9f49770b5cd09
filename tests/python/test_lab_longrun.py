"""The long run: k sessions in a row, worked by hand on a two-valued session, and the resampled
fallback against the exact convolution."""

import math

import pytest

from kelvane_lab.stats.longrun import distribution, long_run, series_grid

# A session wins +10 with chance 2/3 and loses -20 with 1/3 (cents below).
TWO_VALUED = [1000, -2000, 1000]


@pytest.mark.parametrize("k, ahead, median, p05, p95", [
    (1, 200 / 3, 10.0, -20.0, 10.0),
    # k = 2: -40 (1/9), -10 (4/9), +20 (4/9)
    (2, 400 / 9, -10.0, -40.0, 20.0),
    # k = 3: -60 (1/27), -30 (6/27), 0 (12/27), +30 (8/27); a total of 0 is not ahead
    (3, 800 / 27, 0.0, -30.0, 30.0),
])
def test_exact_long_run_worked_by_hand(k, ahead, median, p05, p95):
    run = long_run(TWO_VALUED, ks=(1, 2, 3), grid=(1, 2, 3))
    assert run["method"] == "exact" and run["resamples"] is None
    row = run["rows"][k - 1]
    assert row["sessions"] == k
    assert row["ahead"] == pytest.approx(ahead, abs=1e-6)
    assert (row["median"], row["p05"], row["p95"]) == (median, p05, p95)
    assert run["series"]["median"][k - 1] == median


def test_lattice_of_the_results_gcd():
    offset, step, probabilities = distribution([1000, -2000, 1000, 1500])
    assert (offset, step) == (-2000, 500)
    assert len(probabilities) == 8 and probabilities[0] == probabilities[-1] == 0.25


def test_resampling_when_the_lattice_is_too_large_names_itself_and_agrees():
    results = [1000] * 65 + [-2000] * 20 + [-5000] * 15
    exact = long_run(results, grid=(1, 10))
    resampled = long_run(results, grid=(1, 10), max_lattice=10, seed=7)
    assert resampled["method"] == "resampled" and resampled["resamples"] == 4000
    assert resampled["seed"] == 7 and resampled == long_run(results, grid=(1, 10), max_lattice=10,
                                                            seed=7)
    for e, r in zip(exact["rows"], resampled["rows"]):
        assert r["ahead"] == pytest.approx(e["ahead"], abs=2.5)      # 4000 draws: sd < 0.8 points
        assert abs(r["median"] - e["median"]) <= 30


def test_bootstrap_intervals_of_being_ahead():
    results = TWO_VALUED * 100
    run = long_run(results, ks=(1, 3, 100), grid=(1,), replicates=200, seed=3)
    assert run["bootstrap"] == 200 and run["seed"] == 3
    one, three, hundred = run["rows"]
    for row, width in ((one, (7, 14)), (three, (7, 20)), (hundred, (30, 90))):
        low, high = row["ahead_ci95"]
        assert low < row["ahead"] < high and width[0] < high - low < width[1]
    assert long_run(results, grid=(1,))["rows"][0]["ahead_ci95"] is None
    # After one session, a replicate's chance of being ahead is its share of won sessions, drawn
    # as Binomial(300, 2/3) / 300: the interval's ends are that law's 2.5% and 97.5% points (within
    # a lattice step of 1/3 point; 90% ends would lie 0.9 points inside).
    low, high = long_run(results, ks=(1,), grid=(1,), replicates=4000, seed=5)["rows"][0]["ahead_ci95"]
    assert (low, high) == pytest.approx([100 * _binomial_point(q, 300, 2 / 3) / 300
                                         for q in (0.025, 0.975)], abs=0.4)


def _binomial_point(q, n, p):
    """The least k with P(Binomial(n, p) <= k) >= q."""
    total = 0.0
    for k in range(n + 1):
        total += math.comb(n, k) * p ** k * (1 - p) ** (n - k)
        if total >= q:
            return k
    return n


def test_edges():
    assert long_run([]) is None
    same = long_run([-500] * 4, grid=(1, 1000))
    assert same["rows"][-1] == {"sessions": 1000, "ahead": 0.0, "even": 0.0, "ahead_ci95": None,
                                "median": -5000.0, "p05": -5000.0, "p95": -5000.0,
                                "median_ci95": None, "p05_ci95": None, "p95_ci95": None}
    grid = series_grid()
    assert grid[0] == 1 and grid[-1] == 1000 and grid == sorted(set(grid)) and len(grid) > 20
