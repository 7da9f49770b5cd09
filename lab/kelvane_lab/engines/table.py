"""The lab's lean host: a minimal simulated table behind plain functions, bound as the Kelvane
module's `Orvanta`, `Graphory` and `time` for the length of a run.

The stand-in host in simhost/ checks every call's signature and records everything; that is right
for tests and far too slow for thousands of sessions. This one keeps only what the figures need:
chips in whole cents on the areas, real payouts at every spin, the true balance with its peak and
drawdown, the largest stakes, and the records the session hands over at its end. Placement plans
come from simhost's planner (so the chips of a plan add up exactly), remembered per amount.

One table serves a run of sessions. With a random wheel each session brings a stream of its own
(`start_session(balance, stream)`): the results the table shows when the session sits down and
every spin after them, so session i meets the same wheel whatever else the table played before.
A recording of real results (`recording`, one byte per result) is played in order instead, session
after session, its shown history carrying on; its first results are what the table shows when
the first session sits down."""
import random
import sys
import types
from contextlib import contextmanager

from .._simhost import planner
from .._simhost.table import BLACK, DEFAULT_CHIPS, DEFAULT_MAXIMA, SIX_DS, cents

# Areas as small integers: dozens 1-3, columns 11-13, double streets 21-31, black 40.
_COLUMN, _SIX, _BLACK = 10, 20, 40
# Positions in max_bets(): double street 4, dozen or column 5, even chance 6.
_MAX_POSITION = {**{a: 5 for a in (1, 2, 3, 11, 12, 13)}, **{_SIX + d: 4 for d in SIX_DS},
                 _BLACK: 6}
HISTORY_KEEP = 64     # results kept on the table's display (the session reads at most 13)
SHOWN_AT_START = 13   # results shown on the display before a session (random wheel) or before a
                      # recording's first session


def _payout_factors():
    """area -> list over 0..36 of what one cent on the area returns (stake included)."""
    factors = {}
    for area in _MAX_POSITION:
        row = [0] * 37
        for n in range(1, 37):
            if area <= 3:
                wins = (n - 1) // 12 + 1 == area
            elif area < _SIX:
                wins = (n - 1) % 3 + 1 == area - _COLUMN
            elif area < _BLACK:
                wins = (n - 1) // 6 * 2 + 1 == area - _SIX
            else:
                wins = n in BLACK
            if wins:
                row[n] = 2 if area == _BLACK else (6 if area > _SIX else 3)
        factors[area] = row
    return factors


PAYOUT = _payout_factors()


class SessionCapped(Exception):
    """A session ran past the lab's spin cap (a configuration that never stops, such as a wait
    count the mode never reaches with nothing staked meanwhile)."""


class RecordingEnded(Exception):
    """The recording ran out in the middle of a session: that session is not a whole one."""


class _NullStream:
    """Where the sessions' console lines go: print() calls write() and discards the text."""
    write = len

    @staticmethod
    def flush():
        pass


NULL_STREAM = _NullStream()


class LabTable:
    """One table: betting window, wheel, layout in cents, the true balance and per-session
    figures. The session's calls arrive through the functions of `orvanta_module()`."""

    def __init__(self, *, chips=DEFAULT_CHIPS, maxima=DEFAULT_MAXIMA, max_spins=1_000_000,
                 recording=None):
        self.rng = None
        self.recording = recording
        self.played = 0            # results of the recording drawn so far
        self.chips = list(chips)
        self.maxima = list(maxima)
        self.chip_cents = {chip: cents(chip) for chip in self.chips}
        self.area_max = {area: cents(self.maxima[pos]) for area, pos in _MAX_POSITION.items()}
        self.max_spins = max_spins
        self.history = []
        if recording is not None:
            self.history = list(recording[:SHOWN_AT_START])
            self.played = len(self.history)
        self._plans = {}
        self._combinations = {}
        self.start_session(0)

    def _draw(self):
        recording = self.recording
        if recording is None:
            return int(self.rng.random() * 37)
        if self.played >= len(recording):
            raise RecordingEnded(f"the recording ends after {len(recording)} results")
        self.played += 1
        return recording[self.played - 1]

    def start_session(self, balance, stream=None):
        """A new session at `balance`; with a random wheel, `stream` (a seed) gives the session
        its own shown results and spins."""
        if stream is not None:
            if self.rng is None:
                self.rng = random.Random(stream)
            else:
                self.rng.seed(stream)
            self.history = [self._draw() for _ in range(SHOWN_AT_START)]
        self.balance = cents(balance)
        self.peak = self.balance
        self.drawdown = 0
        self.max_area = 0          # largest stake on one area, cents
        self.max_total = 0         # largest total on the layout at one spin, cents
        self.spins = 0
        self.refused = 0           # clicks the table refused (closed, balance, maximum)
        self.staked = 0            # everything that stayed on the layout at the spins, cents
        # The session asks for the maxima only just before a bet, after its loss-limit test has
        # passed; asked and no spin after it means the maximum stopped the session.
        self.asked_maxima = False
        self.bets = {}
        self.round_start = {}
        self.chip = None
        self.is_open = True
        self.series = []           # what save_balance received: x series, then y series
        self.record = None         # what save_data received

    # --- the betting window -------------------------------------------------------------------
    def can_I_bet(self, casino, table):
        if not self.is_open:
            self.is_open = True
            self.round_start = {}          # the layout was cleared by the last spin
        return True

    def bet_time_closed(self, casino, table):
        if self.is_open:
            self._spin()
        return True

    def _spin(self):
        if self.spins >= self.max_spins:
            raise SessionCapped(f"no end after {self.max_spins} spins")
        n = self._draw()
        self.is_open = False
        self.asked_maxima = False
        bets = self.bets
        if bets:
            staked = 0
            returned = 0
            for area, c in bets.items():
                staked += c
                returned += c * PAYOUT[area][n]
                if c > self.max_area:
                    self.max_area = c
            if staked > self.max_total:
                self.max_total = staked
            self.staked += staked
            self.balance += returned
            self.bets = {}
            if self.balance > self.peak:
                self.peak = self.balance
            elif self.peak - self.balance > self.drawdown:
                self.drawdown = self.peak - self.balance
        history = self.history
        history.append(n)
        if len(history) > 2 * HISTORY_KEEP:
            del history[:-HISTORY_KEEP]
        self.spins += 1

    def result_check(self, casino, table, k):
        history = self.history
        return history[-k] if 1 <= k <= len(history) else None

    # --- chips --------------------------------------------------------------------------------
    def optimize_bet_placement(self, casino, table, currency, areas, total, version):
        key = (areas, total)
        plan = self._plans.get(key)
        if plan is None:
            plan = self._plans[key] = planner.optimize_bet_placement(areas, total, self.chips)
        return plan

    def find_best_combination(self, casino, table, currency, amount, version):
        combination = self._combinations.get(amount)
        if combination is None:
            combination = planner.find_best_combination(amount, self.chips)
            self._combinations[amount] = combination
        return combination

    def click_at_base_unit(self, casino, table, currency, chip, balance, initial_balance, version):
        c = self.chip_cents.get(chip)
        if c is None:
            raise ValueError(f"no chip of value {chip!r} on this table")
        self.chip = c

    def _place(self, area):
        limit = self.area_max.get(area)
        if limit is None:
            raise ValueError(f"no such area on the layout: {area!r}")
        c = self.chip
        if not self.is_open or c is None or c > self.balance:
            self.refused += 1
            return
        placed = self.bets.get(area, 0) + c
        if placed > limit:
            self.refused += 1
            return
        self.bets[area] = placed
        self.balance -= c

    def click_on_twelve(self, casino, table, category):
        self._place(category if category in (1, 2, 3) else -1)

    def click_on_column(self, casino, table, category):
        self._place(_COLUMN + category if category in (1, 2, 3) else -1)

    def click_on_six(self, casino, table, ds):
        self._place(_SIX + ds if ds in SIX_DS else -1)

    def click_on_black(self, casino, table):
        self._place(_BLACK)

    def click_at_double(self, casino, table, initial_balance, version):
        bets = self.bets
        extra = sum(bets.values())
        if (not self.is_open or extra > self.balance
                or any(2 * c > self.area_max[a] for a, c in bets.items())):
            self.refused += 1
            return
        for area in bets:
            bets[area] *= 2
        self.balance -= extra

    def click_at_undo(self, casino, table, *, balance=0, initial_balance=0):
        """Takes the round back: the layout as it was when betting opened."""
        removed = sum(self.bets.values()) - sum(self.round_start.values())
        if removed <= 0:
            raise RuntimeError("UNDO: nothing to take back")
        self.bets = dict(self.round_start)
        self.balance += removed

    # --- table state and records ---------------------------------------------------------------
    def is_light(self, casino, table):
        return False

    def get_base_units(self, casino, table, currency):
        return self.chips

    def max_bets(self, casino, table):
        self.asked_maxima = True
        return self.maxima

    def save_balance(self, series):
        self.series.append(series)

    def save_data(self, record):
        self.record = record


def _nothing(*args, **kwargs):
    return None


def _format_time(seconds):
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def orvanta_module(table):
    """A module object standing for the host's Orvanta, its functions bound to `table`."""
    module = types.ModuleType("Orvanta", "The strategy lab's lean host.")
    for name in ("is_light", "get_base_units", "max_bets", "can_I_bet", "bet_time_closed",
                 "result_check", "optimize_bet_placement", "find_best_combination",
                 "click_at_base_unit", "click_on_twelve", "click_on_column", "click_on_six",
                 "click_on_black", "click_at_double", "click_at_undo", "save_balance",
                 "save_data"):
        setattr(module, name, getattr(table, name))
    module.mute = module.speak_message = module.send_email = _nothing
    module.format_time = _format_time
    return module


def _no_live_graph(*args):
    raise RuntimeError("the strategy lab runs its sessions with liveStats false")


def graphory_module():
    module = types.ModuleType("Graphory", "The lab has no live graph.")
    module.LiveGraph = _no_live_graph
    return module


class LabClock:
    """The module's `time` for the lab: sleep() moves a clock on instead of waiting."""

    def __init__(self, start=1_700_000_000.0):
        self.now = start

    def time(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds


@contextmanager
def bound(kelvane, table):
    """Binds the lean host, the clock and a null console for the block; restores them after."""
    names = ("Orvanta", "Graphory", "time")
    saved = {name: getattr(kelvane, name) for name in names}
    saved_stdout = sys.stdout
    kelvane.Orvanta = orvanta_module(table)
    kelvane.Graphory = graphory_module()
    kelvane.time = LabClock()
    sys.stdout = NULL_STREAM
    try:
        yield
    finally:
        sys.stdout = saved_stdout
        for name, value in saved.items():
            setattr(kelvane, name, value)
