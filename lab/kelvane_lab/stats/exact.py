"""The exact chance of reaching the goal for the strategy's basic form, against which the lab's
simulated share can be read.

The basic form is the play the offline simulator makes: two of the three dozens (or columns) with
equal stakes, base_unit * 3**losses on each, losses counted since the last win (no reset, no
waiting, no dummies), on an unlimited table (no table maximum; any stake in cents can be placed).
Before every spin it stops when the balance has reached initial + goal, or when paying the next
stake would take the balance below initial - max_loss. A lab configuration plays it when it is a
static pair, resets never (reset 0) and waits 0 spins (so it places no dummies), and its table
can take every stake: no maximum a stake reaches (no session ends at the "table maximum") and
chips that make up every stake exactly. The live strategy's own stops (the next bet would go below
the loss floor; the balance below the floor; the goal reached) are then the simulator's.

The dynamic program over (balance, losses) collapses to a product: each run of k losses ended by a
win gains exactly one base unit (the stakes lost add to base_unit * (3**k - 1), the win nets
base_unit * 3**k), so the balance when a run starts is initial + j * base_unit. From there the
stake after k losses can be paid while
    initial + j * base_unit - base_unit * (3**k - 1) >= initial - max_loss + 2 * base_unit * 3**k,
that is while base_unit * 3**(k + 1) <= max_loss + (j + 1) * base_unit: for m(j) spins. The run
fails only if all m(j) of them lose, so the chance of the goal is the product over the
runs j = 0 .. ceil(goal / base_unit) - 1 of (1 - q**m(j)), q the chance one spin loses (13/37 on
a single zero). m(j) steps up only where 3**L * base_unit passes max_loss + (j + 1) * base_unit,
so the product is taken a level at a time: any goal costs a few dozen steps.

Exact in the money, too: with every amount in whole cents, each stake, balance and win return
is a whole number of cents (the win returns 3 * base_unit * 3**k), so the balance's rounding to
2 decimals never moves it.
"""
import math
from decimal import Decimal, InvalidOperation
from fractions import Fraction

WIN_SINGLE_ZERO = Fraction(24, 37)
# Beyond this many cents a float balance no longer holds every cent exactly.
LARGEST_CENTS = 2 ** 52


def cents(amount):
    """amount as an int of cents, or None when it is not a whole number of cents (or no number)."""
    try:
        if isinstance(amount, bool):
            return None
        value = Decimal(repr(amount)) if isinstance(amount, float) else Decimal(amount)
        scaled = value * 100
    except (InvalidOperation, TypeError, ValueError):
        return None
    if not scaled.is_finite() or scaled != scaled.to_integral_value():
        return None
    return int(scaled)


def _levels(base_unit, max_loss, runs):
    """{m: runs whose stakes can be paid for m losses in a row}, over runs j = 0 .. runs - 1."""
    counts, level, start = {}, 0, 0
    while start < runs:
        # runs j >= first reach level + 1: base_unit * 3**(level + 1) <= max_loss + (j + 1) * bu
        need = base_unit * 3 ** (level + 1) - max_loss
        first = max(0, -(-need // base_unit) - 1)
        end = min(runs, first)
        if end > start:
            counts[level] = end - start
            start = end
        level += 1
    return counts


def exact_goal_chance(base_unit, initial_balance, goal, max_loss, *, win=WIN_SINGLE_ZERO):
    """The chance (0..1) that a session of the basic form reaches the goal; None when an amount is
    not a whole number of cents or beyond exact cents, or the base unit is negative. A base unit
    of 0 never reaches a positive goal (0.0), as the simulator answers."""
    money = [cents(a) for a in (base_unit, initial_balance, goal, max_loss)]
    if None in money or any(abs(a) > LARGEST_CENTS for a in money):
        return None
    bu, initial, goal_c, max_loss_c = money
    if goal_c <= 0:
        return 1.0
    if bu < 0:
        return None
    if bu == 0:
        return 0.0
    if abs(initial) + goal_c > LARGEST_CENTS:
        return None
    runs = -(-goal_c // bu)
    lose = 1 - float(win)
    log_chance = 0.0
    for level, count in _levels(bu, max_loss_c, runs).items():
        if level == 0:
            return 0.0
        log_chance += count * math.log1p(-lose ** level)
    return math.exp(log_chance)


def stakes_placeable(base_unit, goal, max_loss, chips):
    """True when the chips make up every stake the basic form can place exactly: base_unit *
    3**k on one area, for every k whose two stakes fit between the goal and the loss floor."""
    from .._simhost.planner import find_best_combination
    bu, reach = cents(base_unit), cents(goal) + cents(max_loss) if None not in (
        cents(goal), cents(max_loss)) else None
    if bu is None or reach is None or bu <= 0:
        return False
    stake = bu
    while 2 * stake <= reach:
        made = find_best_combination(stake / 100, chips)
        if sum(round(chip * 100) * n for chip, n in made.items()) != stake:
            return False
        stake *= 3
    return True
