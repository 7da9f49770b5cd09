"""Stand-in for the host's automation module Orvanta.

Each operation checks its arguments against the host's signature and hands the call, unchanged, to
the current backend (simhost.backend): a simulated table by default, a scripted host in tests."""
import _package_path  # noqa: F401  (puts the simhost package on the import path)
from simhost.backend import host_op

__simhost__ = True


@host_op
def is_light(casino, table):
    """True while the table shows light; the session waits while it is."""


@host_op
def mute(casino, table):
    """Mutes the table's sound."""


@host_op
def speak_message():
    """Speaks the waiting message."""


@host_op
def get_base_units(casino, table, currency):
    """The table's chip values."""


@host_op
def max_bets(casino, table):
    """The table's maxima, by bet kind (straight up ... even chance)."""


@host_op
def can_I_bet(casino, table):
    """True when bets can be placed now."""


@host_op
def bet_time_closed(casino, table):
    """True once betting has closed for the running spin."""


@host_op
def result_check(casino, table, k):
    """Winning number of the k-th latest spin (1 = latest)."""


@host_op
def optimize_bet_placement(casino, table, currency, areas, total, version):
    """"Old way", or a plan (bets, doubles) spreading total evenly over the areas."""


@host_op
def find_best_combination(casino, table, currency, amount, version):
    """Map chip value -> count adding up to amount."""


@host_op
def click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version):
    """Selects the chip of that value."""


@host_op
def click_on_twelve(casino, table, category):
    """One chip of the selected value on dozen 1-3."""


@host_op
def click_on_column(casino, table, category):
    """One chip of the selected value on column 1-3."""


@host_op
def click_on_six(casino, table, ds):
    """One chip of the selected value on the double street starting at street ds."""


@host_op
def click_on_black(casino, table):
    """One chip of the selected value on black."""


@host_op
def click_at_double(casino, table, initial_balance, version):
    """One press of DOUBLE: every chip on the layout doubles."""


@host_op
def click_at_undo(casino, table, *, balance=0, initial_balance=0):
    """Takes the last round of chips back; fails when there is nothing to take back."""


@host_op
def format_time(seconds):
    """A duration in whole seconds as H:MM:SS."""


@host_op
def save_balance(series):
    """Stores one balance series."""


@host_op
def save_data(record):
    """Stores one session record."""


@host_op
def send_email(casino, table, to_addr, outcome, currency, base_unit, initial_balance, balance,
               goal, duration, strategy, *, from_addr):
    """Writes the end-of-session report as a message file."""
