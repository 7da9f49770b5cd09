"""Stand-in for the host's wheel simulation: spin_wheel() gives the winning number 0-36 of one spin
of a single-zero wheel, from a seedable random source.

spin_wheel is a plain module attribute bound to a chain of C-level iterators, so a call runs no
Python frame: offline analysis calls it millions of times. seed(n) restarts the source, use(x)
replaces it (a callable, or an iterable of numbers), reset() brings back the random one."""
import itertools
import operator
import random

DEFAULT_SEED = 20240601
_rng = random.Random(DEFAULT_SEED)


def _random_spinner(rng):
    # int(random() * 37): uniform over 0..36 up to a bias of 37 / 2**53; never 37.
    return map(int, map(operator.mul, itertools.repeat(37.0), iter(rng.random, None))).__next__


spin_wheel = _random_spinner(_rng)


def seed(n=DEFAULT_SEED):
    """Restarts the random source from seed n (None: from the system) and puts it back in place."""
    global spin_wheel
    _rng.seed(n)
    spin_wheel = _random_spinner(_rng)


def use(source):
    """Replaces spin_wheel: a callable is used as is; an iterable gives its numbers in order
    (StopIteration once it runs out)."""
    global spin_wheel
    spin_wheel = source if callable(source) else iter(source).__next__


def reset():
    seed(DEFAULT_SEED)
