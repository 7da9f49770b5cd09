"""The scripted host: the test double behind Orvanta, Graphory and Wheelsim.

It records every call as (name, args, kwargs) in `calls` (list and dict arguments copied at the
call), answers each operation from its script, and otherwise from defaults under which a whole
session runs: the table is not light, betting is always open and always closes, every close lands
the next result (scripted ones, else seeded random ones), plans and chip combinations come from the
real planner, records are kept but not written.

Scripting, per operation name ("can_I_bet", "LiveGraph.run", "spin_wheel", ...):
    host.on(name, *answers)        queued answers, used once each, in order
    host.default(name, answer)     the answer once the queue is empty
    host.fail(name, exc, times=None)   raise exc (the same object) always, or the next `times` calls
    host.land(*results)            results the next closes of betting land
An answer is a value, a callable (called with the operation's arguments), or an exception instance
or class (raised). Wrap a callable that should be returned as a value in value().

Installing, for a test:
    host = install(Kelvane)        # current backend, Kelvane.time = host.time, Wheelsim.spin_wheel
    ...; host.uninstall()
    with installed(Kelvane) as host: ...
"""
import copy
import importlib
import random
import sys
from collections import defaultdict, deque
from contextlib import contextmanager

from . import backend, planner
from .faketime import FakeTime
from .outputs import format_time
from .table import DEFAULT_CHIPS, DEFAULT_MAXIMA, Layout

DEFAULT_HISTORY = (5, 17, 32, 0, 12, 25, 8, 19, 36, 3, 14, 27, 21)
_NOTHING = object()
# One shared record for every spin: offline analysis spins hundreds of thousands of times.
_SPIN_CALL = ("spin_wheel", (), {})


class ScriptExhausted(Exception):
    """The script ran out (no result left to land, or too many calls): the session cannot go on."""


class value:
    """An answer returned as it is, even when callable or an exception."""
    def __init__(self, v):
        self.v = v


def _snapshot(x):
    if isinstance(x, (list, dict, set)):
        try:
            return copy.deepcopy(x)
        except Exception:
            return x
    if isinstance(x, tuple):
        return tuple(_snapshot(i) for i in x)
    return x


def _resolve(answer, args, kwargs):
    if isinstance(answer, value):
        return answer.v
    if isinstance(answer, BaseException) or (isinstance(answer, type) and issubclass(answer, BaseException)):
        raise answer
    if callable(answer):
        return answer(*args, **kwargs)
    return answer


class ScriptedGraph:
    """A LiveGraph whose calls are recorded on the host as "LiveGraph.<method>"."""

    def __init__(self, host, title, label, icon_path, initial_balance):
        self.host = host
        self.title, self.label, self.icon_path, self.initial_balance = title, label, icon_path, initial_balance
        self.updates = []

    def update_graph(self, label, xs, ys, stake):
        result = self.host.call("LiveGraph.update_graph", (label, xs, ys, stake), {})
        self.updates.append((label, list(xs), list(ys), stake))
        return result

    def keep_alive(self):
        return self.host.call("LiveGraph.keep_alive", (), {})

    def run(self):
        return self.host.call("LiveGraph.run", (), {})


class ScriptedHost:
    def __init__(self, *, history=DEFAULT_HISTORY, results=None, chips=DEFAULT_CHIPS,
                 maxima=DEFAULT_MAXIMA, seed=0, max_calls=200_000, time_start=1_700_000_000.0):
        self.calls = []
        self.history = list(history)           # oldest first; result_check(k) reads history[-k]
        self._to_land = None if results is None else deque(results)
        self._rng = random.Random(seed)
        self.chips = list(chips)
        self.maxima = list(maxima)
        self.max_calls = max_calls             # a guard against a session that never ends
        self._host_calls = 0
        self._queues = defaultdict(deque)
        self._defaults = {}
        self.time = FakeTime(time_start, recorder=self.calls)
        self.layout = Layout()                 # chips the clicks put on the layout this spin
        self.spin_layouts = []                 # layout amounts at each close of betting
        self.graphs = []
        self._undo = []

    # --- the script ---------------------------------------------------------------------------
    def on(self, name, *answers):
        self._queues[name].extend(answers)
        return self

    def default(self, name, answer):
        self._defaults[name] = answer
        return self

    def fail(self, name, exc, times=None):
        if times is None:
            return self.default(name, exc)
        return self.on(name, *[exc] * times)

    def land(self, *results):
        if self._to_land is None:
            self._to_land = deque()
        self._to_land.extend(results)
        return self

    # --- what was called ----------------------------------------------------------------------
    def names(self):
        return [c[0] for c in self.calls]

    def calls_to(self, name):
        return [(args, kwargs) for n, args, kwargs in self.calls if n == name]

    def count(self, name):
        return sum(1 for c in self.calls if c[0] == name)

    # --- dispatch -----------------------------------------------------------------------------
    def call(self, name, args, kwargs):
        self.calls.append((name, _snapshot(args), _snapshot(kwargs)))
        self._host_calls += 1
        if self._host_calls > self.max_calls:
            raise ScriptExhausted(f"more than {self.max_calls} host calls")
        return self._answer(name, args, kwargs)

    def _answer(self, name, args, kwargs):
        queue = self._queues.get(name)
        if queue:
            answer = queue.popleft()
        else:
            answer = self._defaults.get(name, _NOTHING)
        if answer is _NOTHING:
            result = getattr(self, "_" + name.replace(".", "_"))(*args, **kwargs)
        else:
            result = _resolve(answer, args, kwargs)
        self._track(name, args, result)
        return result

    def spin_wheel(self):
        """Bound as Wheelsim.spin_wheel while installed; not counted against max_calls."""
        self.calls.append(_SPIN_CALL)
        return self._answer("spin_wheel", (), {})

    def _track(self, name, args, result):
        """Keeps the layout as a table would after a call that went through."""
        area = {"click_on_twelve": "dozen", "click_on_column": "column", "click_on_six": "six"}.get(name)
        if name == "click_at_base_unit":
            self.layout.select(args[3])
        elif area or name == "click_on_black":
            if self.layout.chip is not None:    # a click with no chip selected puts nothing down
                self.layout.place((area, args[2]) if area else ("black",))
        elif name == "click_at_double":
            self.layout.double()
        elif name == "click_at_undo":
            self.layout.undo()
        elif name == "bet_time_closed" and result:
            self.spin_layouts.append(self.layout.amounts())
            self.layout.clear()
            self._land()

    def _land(self):
        if self._to_land is None:
            self.history.append(self._rng.randrange(37))
        elif self._to_land:
            self.history.append(self._to_land.popleft())
        else:
            raise ScriptExhausted("no scripted result left to land")

    # --- defaults -----------------------------------------------------------------------------
    def _is_light(self, casino, table):
        return False

    def _mute(self, casino, table):
        return None

    def _speak_message(self):
        return None

    def _get_base_units(self, casino, table, currency):
        return list(self.chips)

    def _max_bets(self, casino, table):
        return list(self.maxima)

    def _can_I_bet(self, casino, table):
        return True

    def _bet_time_closed(self, casino, table):
        return True

    def _result_check(self, casino, table, k):
        return self.history[-k] if 1 <= k <= len(self.history) else None

    def _optimize_bet_placement(self, casino, table, currency, areas, total, version):
        return planner.optimize_bet_placement(areas, total, self.chips)

    def _find_best_combination(self, casino, table, currency, amount, version):
        return planner.find_best_combination(amount, self.chips)

    def _click_at_base_unit(self, *args):
        return None

    _click_on_twelve = _click_on_column = _click_on_six = _click_on_black = _click_at_base_unit
    _click_at_double = _save_balance = _save_data = _click_at_base_unit

    def _click_at_undo(self, casino, table, *, balance=0, initial_balance=0):
        return None

    def _format_time(self, seconds):
        return format_time(seconds)

    def _send_email(self, *values, from_addr):
        return None

    def _LiveGraph(self, title, label, icon_path, initial_balance):
        graph = ScriptedGraph(self, title, label, icon_path, initial_balance)
        self.graphs.append(graph)
        return graph

    def _LiveGraph_update_graph(self, *args):
        return None

    _LiveGraph_keep_alive = _LiveGraph_run = _LiveGraph_update_graph

    def _spin_wheel(self):
        return self._rng.randrange(37)

    # --- installing ---------------------------------------------------------------------------
    def uninstall(self):
        while self._undo:
            self._undo.pop()()


def _wheel_module(kelvane):
    if kelvane is not None and hasattr(kelvane, "Wheelsim"):
        return kelvane.Wheelsim
    return sys.modules.get("Wheelsim") or importlib.import_module("Wheelsim")


def install(kelvane=None, host=None, *, fake_time=True, wheel=True):
    """Makes `host` (a fresh ScriptedHost when None) the current backend; with the strategy module
    given, binds its `time` to host.time; with `wheel`, binds Wheelsim.spin_wheel to the host.
    host.uninstall() puts everything back."""
    host = host if host is not None else ScriptedHost()
    if kelvane is not None and not getattr(getattr(kelvane, "Orvanta", None), "__simhost__", False):
        raise RuntimeError("the module's Orvanta is not the stand-in host's")
    previous = backend.install(host)
    host._undo.append(lambda: backend.install(previous))
    if kelvane is not None and fake_time:
        old_time = kelvane.time
        kelvane.time = host.time
        host._undo.append(lambda: setattr(kelvane, "time", old_time))
    if wheel:
        wheelsim = _wheel_module(kelvane)
        old_spin = wheelsim.spin_wheel
        wheelsim.spin_wheel = host.spin_wheel
        host._undo.append(lambda: setattr(wheelsim, "spin_wheel", old_spin))
    return host


@contextmanager
def installed(kelvane=None, host=None, **options):
    h = install(kelvane, host, **options)
    try:
        yield h
    finally:
        h.uninstall()
