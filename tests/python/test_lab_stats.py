"""The lab's small statistics pinned against published values."""

import pytest

from kelvane_lab.stats.intervals import (mean_interval, mean_t_interval, percentile,
                               t_quantile, wilson)


@pytest.mark.parametrize("k, n, low, high", [
    # Newcombe (1998), two-sided intervals for a single proportion, the score method's examples
    (81, 263, 0.2553, 0.3662),
    (15, 148, 0.0624, 0.1605),
    (0, 20, 0.0, 0.1611),
    (1, 29, 0.0061, 0.1718),
    (36, 100, 0.2727, 0.4576),                  # 27.3%-45.8%
    (0, 0, 0.0, 1.0),
])
def test_wilson_published_values(k, n, low, high):
    got = wilson(k, n)
    assert got == pytest.approx((low, high), abs=5e-5)


@pytest.mark.parametrize("df, t", [(29, 2.045230), (30, 2.042272), (60, 2.000298),
                                   (120, 1.979930), (1000, 1.962339)])
def test_t_quantile_matches_the_tables(df, t):
    assert t_quantile(0.975, df) == pytest.approx(t, abs=2e-6)


def test_mean_t_interval_and_the_too_small_rule():
    assert mean_t_interval([]) == (None, None, None)
    assert mean_t_interval([1.0] * 29) == (1.0, None, None)
    mean, low, high = mean_t_interval([0, 1] * 15)      # s^2 = 7.5/29, t(29) = 2.045230
    assert (mean, low, high) == pytest.approx((0.5, 0.5 - 0.189895, 0.5 + 0.189895), abs=1e-6)


def test_moved_helpers_keep_their_behaviour():
    assert percentile([4, 1, 3, 2], 50) == 2.5
    assert percentile([1, 2, 3, 4, 5], 95) == pytest.approx(4.8)
    assert mean_interval([]) == (0.0, 0.0) and mean_interval([3]) == (3, 0.0)
    assert mean_interval([1, 3]) == pytest.approx((2.0, 1.959964 * 1.0))
