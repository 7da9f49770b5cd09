"""The current backend behind the host modules, and the simulated host.

Orvanta and Graphory hand every call, arguments unchanged, to `current().call(name, args, kwargs)`.
A backend is any object with that method: the SimulatedHost below (the default, a simulated table)
or scripted.ScriptedHost (the test double). `install(b)` swaps it and returns the one it replaced."""
import functools
import inspect
from contextlib import contextmanager

from . import planner
from .graph import LiveGraph
from .outputs import Outputs, format_time
from .table import DEFAULT_CHIPS, DEFAULT_MAXIMA, Table

_current = None


def current():
    global _current
    if _current is None:
        _current = SimulatedHost()
    return _current


def install(backend):
    """Makes `backend` current; returns the previous one (None when none was made yet)."""
    global _current
    previous, _current = _current, backend
    return previous


@contextmanager
def using(backend):
    previous = install(backend)
    try:
        yield backend
    finally:
        install(previous)


def host_op(template):
    """Turns a signature-only function into a host operation: the arguments are checked against the
    signature as the real function would (TypeError), then passed on as given."""
    sig = inspect.signature(template)
    name = template.__name__

    @functools.wraps(template)
    def op(*args, **kwargs):
        sig.bind(*args, **kwargs)
        return current().call(name, args, kwargs)
    return op


class SimulatedHost:
    """The host over one simulated table. Every operation of the host modules is a method here, with
    the host's parameters; `calls` counts them by name."""

    def __init__(self, *, seed=0, balance=1000.0, chips=DEFAULT_CHIPS, maxima=DEFAULT_MAXIMA,
                 output_dir=None, light_polls=0, la_partage=False, results=None, max_spins=None,
                 chart=None, weights=None):
        self.table = Table(seed=seed, balance=balance, chips=chips, maxima=maxima,
                           la_partage=la_partage, results=results, max_spins=max_spins,
                           weights=weights)
        self.outputs = Outputs(output_dir)
        self.graphs = []
        # What the balance chart marks besides the initial balance, which the host's graph does not
        # learn from the strategy: {"currency", "goal", "max_loss"}, any of them, or None.
        self.chart = dict(chart or {})
        self.light_polls = light_polls     # is_light answers True this many times first
        self.muted = 0
        self.spoken = 0
        self.calls = {}

    def call(self, name, args, kwargs):
        self.calls[name] = self.calls.get(name, 0) + 1
        return getattr(self, name)(*args, **kwargs)

    # --- table state --------------------------------------------------------------------------
    def is_light(self, casino, table):
        if self.light_polls > 0:
            self.light_polls -= 1
            return True
        return False

    def mute(self, casino, table):
        self.muted += 1

    def speak_message(self):
        self.spoken += 1

    def get_base_units(self, casino, table, currency):
        return list(self.table.chips)

    def max_bets(self, casino, table):
        return list(self.table.maxima)

    def can_I_bet(self, casino, table):
        return self.table.open_betting()

    def bet_time_closed(self, casino, table):
        return self.table.close_betting()

    def result_check(self, casino, table, k):
        return self.table.result(k)

    # --- planning and clicks ------------------------------------------------------------------
    def optimize_bet_placement(self, casino, table, currency, areas, total, version):
        return planner.optimize_bet_placement(areas, total, self.table.chips)

    def find_best_combination(self, casino, table, currency, amount, version):
        return planner.find_best_combination(amount, self.table.chips)

    def click_at_base_unit(self, casino, table, currency, chip, balance, initial_balance, version):
        self.table.select(chip)

    def click_on_twelve(self, casino, table, category):
        self.table.place(("dozen", category))

    def click_on_column(self, casino, table, category):
        self.table.place(("column", category))

    def click_on_six(self, casino, table, ds):
        self.table.place(("six", ds))

    def click_on_black(self, casino, table):
        self.table.place(("black",))

    def click_at_double(self, casino, table, initial_balance, version):
        self.table.double()

    def click_at_undo(self, casino, table, *, balance=0, initial_balance=0):
        self.table.undo()

    # --- records ------------------------------------------------------------------------------
    def format_time(self, seconds):
        return format_time(seconds)

    def save_balance(self, series):
        self.outputs.save_balance(series)

    def save_data(self, record):
        self.outputs.save_data(record)

    def send_email(self, *values, from_addr):
        self.outputs.send_email(*values, from_addr=from_addr)

    def LiveGraph(self, title, label, icon_path, initial_balance):
        graph = LiveGraph(title, label, icon_path, initial_balance, folder=lambda: self.outputs.folder,
                          marks=dict(self.chart, table_spins=lambda: self.table.spins))
        self.graphs.append(graph)
        return graph
