"""The exact chance of the goal for the basic form: by hand, against a plain Markov chain over
(balance, losses), and against the offline simulator's estimate."""
from fractions import Fraction
from functools import lru_cache

import pytest

from kelvane_lab.stats.exact import exact_goal_chance
from kelvane_lab.stats.intervals import wilson

P, Q = Fraction(24, 37), Fraction(13, 37)


def chain(bu, initial, goal, max_loss):
    """The session as a Markov chain over (balance, losses), in cents, exactly."""
    floor, target = initial - max_loss, initial + goal

    @lru_cache(maxsize=None)
    def reach(balance, losses):
        stake = 2 * bu * 3 ** losses
        if balance >= target:
            return Fraction(1)
        if balance < floor + stake:
            return Fraction(0)
        return P * reach(balance + stake // 2, 0) + Q * reach(balance - stake, losses + 1)
    return reach(initial, 0)


@pytest.mark.parametrize("money, expected", [
    ((1, 100, 1, 2), P),                          # one stake of 2 can be paid, then the floor
    ((1, 100, 1, 8), 1 - Q ** 2),                 # 2 and 6
    ((1, 100, 1, 26), 1 - Q ** 3),                # 2, 6 and 18
    ((1, 100, 2, 7), P * (1 - Q ** 2)),           # the second run has one more unit to lose
    ((1, 100, 10, 50), (1 - Q ** 3) ** 10),
    ((1, 100, 0, 50), 1), ((1, 100, -3, 50), 1),  # the goal is met before a spin
    ((1, 100, 10, 1), 0),                         # the first stake cannot be paid
    ((0, 100, 10, 50), 0),                        # nothing staked never reaches a goal
])
def test_by_hand(money, expected):
    assert exact_goal_chance(*money) == pytest.approx(float(expected), rel=1e-12, abs=1e-15)


@pytest.mark.parametrize("bu, initial, goal, max_loss", [
    (100, 10000, 1000, 2000), (100, 10000, 1000, 5000), (50, 10000, 1000, 5000),
    (250, 10000, 1000, 9500), (30, 2000, 700, 1234), (100, 10000, 950, 8100),
])
def test_agrees_with_the_markov_chain(bu, initial, goal, max_loss):
    units = [c / 100 for c in (bu, initial, goal, max_loss)]
    assert exact_goal_chance(*units) == pytest.approx(float(chain(bu, initial, goal, max_loss)),
                                                      rel=1e-12)


@pytest.mark.parametrize("money", [(0.001, 100, 10, 50), (1, 100.005, 10, 50), (-1, 100, 10, 50),
                                   (1, 1e300, 10, 50), (1, float("nan"), 10, 50),
                                   (1, "x", 10, 50)])
def test_none_where_the_money_is_not_exact_cents(money):
    assert exact_goal_chance(*money) is None


@pytest.mark.parametrize("money", [(1, 100, 10, 50), (0.5, 100, 10, 20)])
def test_the_simulators_estimate_holds_it(monkeypatch, money):
    Kelvane = pytest.importorskip("Kelvane")
    import Wheelsim
    monkeypatch.setattr(Kelvane, "Wheelsim", Wheelsim)
    Wheelsim.seed(11)
    try:
        estimate = Kelvane.Kelvane_Percentage(*money, "lab", True)
    finally:
        Wheelsim.reset()
    low, high = wilson(round(estimate * 100), 10000, z=3.29)     # 99.9%
    assert low <= exact_goal_chance(*money) <= high
