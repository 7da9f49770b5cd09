"""The exact chance of reaching the goal for the strategy's basic form, against which the lab's
simulated share can be read.

The basic form is the play the offline simulator makes: two of the three dozens (or columns) with
equal stakes, base_unit * 3**losses on each, losses counted since the last win (no reset, no
waiting, no dummies), on an unlimited table (no table maximum; any stake in cents can be placed).
Before every spin it stops when the balance has reached initial + goal, or when paying the next
stake would take the balance below initial - max_loss. A lab configuration is this play when it is
a static pair, resets never (reset 0), waits 0 spins, and its table has no maximum that a stake
can reach.

Each run of k losses ended by a win gains exactly one base unit, so the balance at the start of a
run is initial + j * base_unit; from there the run may last m(j) losses (while the stakes can still
be paid) and fails only if all of them lose. The chance is the product over the runs needed of
(1 - q**m(j)), q the chance one spin loses (13/37 on a single zero).
"""
from fractions import Fraction

WIN_SINGLE_ZERO = Fraction(24, 37)


def exact_goal_chance(base_unit, initial_balance, goal, max_loss, *, win=WIN_SINGLE_ZERO):
    """The chance (0..1) that a session of the basic form reaches the goal; None when the money
    is not whole cents, the base unit is not positive, or the amounts are beyond exact cents."""
    raise NotImplementedError
