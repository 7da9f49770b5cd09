"""A simulated single-zero roulette table: the layout of chips, the betting window, the wheel, and
settlement with the house's payouts, so the table keeps its own true balance apart from whatever the
strategy books."""
import random

# Positions of the maxima in max_bets(), as the strategy indexes them.
MAX_INDEX = {"straight_up": 0, "split": 1, "street": 2, "corner": 3,
             "double_street": 4, "dozen_or_column": 5, "even_chance": 6}
DEFAULT_CHIPS = (0.1, 0.5, 1, 2, 5, 10, 25, 100)
DEFAULT_MAXIMA = (100, 200, 300, 400, 600, 1500, 2000)

BLACK = frozenset({2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35})
SIX_DS = (1, 3, 5, 7, 9, 11)

# What a winning area returns, stake included: 2:1, 5:1 and 1:1.
RETURN_FACTOR = {"dozen": 3, "column": 3, "six": 6, "black": 2}
AREA_MAX_INDEX = {"dozen": 5, "column": 5, "six": 4, "black": 6}


def cents(x):
    """Money in whole cents, so chips add up without float drift."""
    return int(round(float(x) * 100))


def money(c):
    return round(c / 100, 2)


def area_wins(area, n):
    kind = area[0]
    if kind == "dozen":
        return 1 <= n <= 36 and (n - 1) // 12 + 1 == area[1]
    if kind == "column":
        return 1 <= n <= 36 and (n - 1) % 3 + 1 == area[1]
    if kind == "six":
        return 1 <= n <= 36 and (n - 1) // 6 * 2 + 1 == area[1]
    if kind == "black":
        return n in BLACK
    raise ValueError(f"unknown area {area!r}")


def payout_cents(area, stake_cents, n, la_partage=False):
    """What the house gives back on an area for winning number n (stake included)."""
    if area_wins(area, n):
        return stake_cents * RETURN_FACTOR[area[0]]
    if n == 0 and la_partage and area[0] == "black":
        return stake_cents // 2
    return 0


def check_area(area):
    kind = area[0]
    valid = {"dozen": (1, 2, 3), "column": (1, 2, 3), "six": SIX_DS, "black": ()}
    if kind not in valid or (area[1:] and area[1] not in valid[kind]) or (kind != "black") != bool(area[1:]):
        raise ValueError(f"no such area on the layout: {area!r}")
    return area


class Layout:
    """Chips on the table (area -> cents), the selected chip value, and what UNDO takes back.

    A round is everything placed since the betting window opened or since the last UNDO; UNDO
    restores the layout as it was when the round began (chips and DOUBLEs alike)."""

    def __init__(self):
        self.bets = {}
        self.chip = None
        self._round_start = {}

    def select(self, chip):
        self.chip = chip

    def total(self):
        return sum(self.bets.values())

    def place(self, area):
        if self.chip is None:
            raise RuntimeError("no chip selected")
        self.bets[area] = self.bets.get(area, 0) + cents(self.chip)

    def double(self):
        for area in self.bets:
            self.bets[area] *= 2

    def undo(self):
        """Takes the round back; returns the cents removed (0 when the round placed nothing)."""
        removed = self.total() - sum(self._round_start.values())
        self.bets = dict(self._round_start)
        return removed

    def clear(self):
        self.bets = {}
        self._round_start = {}

    def new_round(self):
        self._round_start = dict(self.bets)

    def amounts(self):
        """The layout in money: area -> amount."""
        return {area: money(c) for area, c in self.bets.items()}


class Table:
    """One table: betting window, wheel, history and the player's true balance.

    The window is driven by the host's calls: bet_time_closed() while betting is open spins the wheel
    (the window closes, the ball lands, the layout is settled) and answers True; can_I_bet() after
    that opens the next window. Clicks while betting is closed, beyond the balance or beyond a table
    maximum are refused as a real table would (nothing happens) and listed in `refused`."""

    def __init__(self, *, seed=0, balance=1000.0, chips=DEFAULT_CHIPS, maxima=DEFAULT_MAXIMA,
                 la_partage=False, warmup=20, results=None, max_spins=None, weights=None):
        self.rng = random.Random(seed)
        # A wheel that favours some numbers: 37 relative weights of 0..36 (None: a fair wheel).
        self.weights = None if weights is None else list(weights)
        self.chips = list(chips)
        self.maxima = list(maxima)
        self.la_partage = la_partage
        self._balance = cents(balance)
        self._results = list(results or ())
        self.max_spins = max_spins
        self.layout = Layout()
        self.is_open = True
        self.history = [self._draw() for _ in range(warmup)]
        self.spins = 0
        self.settlements = []   # one dict per spin: result, staked, returned (money)
        self.refused = []       # (action, reason)

    @property
    def balance(self):
        return money(self._balance)

    # --- the betting window -------------------------------------------------------------------
    def open_betting(self):
        if not self.is_open:
            self.is_open = True
            self.layout.new_round()
        return True

    def close_betting(self):
        if self.is_open:
            self.spin()
        return True

    def spin(self):
        if self.max_spins is not None and self.spins >= self.max_spins:
            raise RuntimeError(f"the simulated table closed after {self.max_spins} spins")
        self.is_open = False
        n = self._results.pop(0) if self._results else self._draw()
        staked = self.layout.total()
        returned = sum(payout_cents(a, c, n, self.la_partage) for a, c in self.layout.bets.items())
        self._balance += returned
        self.layout.clear()
        self.history.append(n)
        self.spins += 1
        self.settlements.append({"result": n, "staked": money(staked), "returned": money(returned)})
        return n

    def _draw(self):
        if self.weights is None:
            return self.rng.randrange(37)
        return self.rng.choices(range(37), self.weights)[0]

    def result(self, k):
        """Winning number of the k-th latest spin (1 = latest); None beyond the shown history."""
        return self.history[-k] if 1 <= k <= len(self.history) else None

    # --- chips --------------------------------------------------------------------------------
    def select(self, chip):
        if cents(chip) not in {cents(c) for c in self.chips}:
            raise ValueError(f"no chip of value {chip!r} on this table")
        self.layout.select(chip)

    def _refuse(self, action, reason):
        self.refused.append((action, reason))

    def place(self, area):
        check_area(area)
        if not self.is_open:
            return self._refuse(("place", area), "betting closed")
        if self.layout.chip is None:
            return self._refuse(("place", area), "no chip selected")
        c = cents(self.layout.chip)
        if c > self._balance:
            return self._refuse(("place", area), "balance too low")
        if self.layout.bets.get(area, 0) + c > cents(self.maxima[AREA_MAX_INDEX[area[0]]]):
            return self._refuse(("place", area), "table maximum")
        self.layout.place(area)
        self._balance -= c

    def double(self):
        if not self.is_open:
            return self._refuse(("double",), "betting closed")
        extra = self.layout.total()
        if extra > self._balance:
            return self._refuse(("double",), "balance too low")
        if any(2 * c > cents(self.maxima[AREA_MAX_INDEX[a[0]]]) for a, c in self.layout.bets.items()):
            return self._refuse(("double",), "table maximum")
        self.layout.double()
        self._balance -= extra

    def undo(self):
        removed = self.layout.undo()
        if removed <= 0:
            raise RuntimeError("UNDO: nothing to take back")
        self._balance += removed
