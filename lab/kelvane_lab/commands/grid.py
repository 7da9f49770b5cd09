"""A grid of lab configurations: for each of the money values and the eight options, the values to
try, from a small JSON or TOML file or from command-line lists; every combination is one
configuration. Names and values are checked before anything is played.

  base_unit = [0.5, 1, "every chip"]   # "every chip": each chip of the table
  max_loss = 50
  mode = ["ftw", "plague", "ultimate"]
  wait = [0, 2]
  ultimate = ["ftw,plague", "ftw,rarest"] # each text (or list) is one ultimate list to try

A single value stands for a list of one. For `progression` and `ultimate`, whose value is itself a
list, each alternative is a comma-separated text or a list."""
import itertools
import json
import math
import tomllib
from pathlib import Path

from ..engines.result import LabConfig

# The axes in the order the options go to the session; the values when a grid leaves one out.
DEFAULTS = {"base_unit": 1, "balance": 100, "goal": 10, "max_loss": 50,
            "family": "dozens", "progression": [1, 2, 3, 4, 5, 6], "mode": "ftw", "reset": 0,
            "wait": 0, "dummy_every": 0, "dummy_type": None, "ultimate": []}
MONEY = ("base_unit", "balance", "goal", "max_loss")
LIST_AXES = ("progression", "ultimate")
EVERY_CHIP = ("every chip", "chips")
FAMILIES = ("dozens", "columns")
# The mode texts the control panel offers and the names they resolve to; a text the session
# does not recognise would quietly play "ftw", so the grid refuses it.
ULTIMATE_ITEMS = ("static 1&2", "static 1&3", "static 2&3", "static12", "static13", "static23",
                  "1&2", "1&3", "2&3", "first and second", "first and third", "second and third",
                  "ftw", "plague", "slut", "reverse slut", "reverse_slut", "rarest")
MODES = ULTIMATE_ITEMS + ("ultimate",)
STATIC_MODES = ULTIMATE_ITEMS[:6]       # a fixed pair: the play of the basic form
DUMMY_TYPES = (None, "black", "six_ds")

# Conservative rates of one worker process for the time a grid will take (waiting sessions with
# dummies, the slowest kind, ran at about 350 sessions and 12,000 spins a second on each of 15 busy
# cores), and what a user is taken to expect without saying so.
SESSIONS_PER_SECOND = 150
REPLAY_SPINS_PER_SECOND = 5_000
EXPECTED_MINUTES = 10


class GridError(ValueError):
    """A grid the lab refuses, with the reason."""


def read_grid_file(path):
    path = Path(path)
    try:
        text = path.read_text(encoding="utf-8")
        grid = tomllib.loads(text) if path.suffix.lower() == ".toml" else json.loads(text)
    except (OSError, UnicodeDecodeError, ValueError) as error:
        raise GridError(f"{path}: cannot be read as a grid ({error})") from None
    if not isinstance(grid, dict):
        raise GridError(f"{path}: a grid is a table of names and values, not "
                        f"{type(grid).__name__}")
    return grid


def _alternatives(name, value):
    if name in LIST_AXES:
        if isinstance(value, str):
            return [value]
        if isinstance(value, list) and all(isinstance(v, (list, str)) for v in value):
            return value or [[]]
        raise GridError(f"{name}: give a text such as 'ftw,plague' or a list of them")
    return value if isinstance(value, list) else [value]


def _as_list(name, value):
    items = [v.strip() for v in value.split(",")] if isinstance(value, str) else value
    items = [v for v in items if v != ""]
    if name == "progression":
        if not all(isinstance(v, (int, float, str)) for v in items):
            raise GridError(f"progression: {value!r} is not a list of numbers")
        try:
            return [float(v) for v in items]
        except ValueError:
            raise GridError(f"progression: {value!r} is not a list of numbers") from None
    for item in items:
        if not isinstance(item, str) or item.strip().lower() not in ULTIMATE_ITEMS:
            raise GridError(f"ultimate: unknown mode {item!r} (known: "
                            f"{', '.join(ULTIMATE_ITEMS)})")
    return [item.strip() for item in items]


def _money(name, value, chips):
    if name == "base_unit" and isinstance(value, str) and value.strip().lower() in EVERY_CHIP:
        return list(chips)
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value) \
            or value <= 0:
        raise GridError(f"{name}: {value!r} is not an amount above 0")
    return [value]


def _check(name, value):
    if name == "family":
        if not isinstance(value, str) or value.strip().lower() not in FAMILIES:
            raise GridError(f"family: {value!r} is neither dozens nor columns")
        return value.strip().lower()
    if name == "mode":
        if not isinstance(value, str) or value.strip().lower() not in MODES:
            raise GridError(f"mode: unknown mode {value!r} (known: {', '.join(MODES)})")
        return value.strip()
    if name in ("reset", "wait", "dummy_every"):
        if isinstance(value, bool) or not isinstance(value, int) or value < 0:
            raise GridError(f"{name}: {value!r} is not a whole number from 0 up")
        return value
    if name == "dummy_type":
        text = None if value is None else str(value).strip().lower()
        text = None if text in ("", "none", "null") else text
        if text not in DUMMY_TYPES:
            raise GridError(f"dummy_type: {value!r} is not none, black or six_ds")
        return text
    raise AssertionError(name)


def expand(grid, chips):
    """Every combination of the grid's values (a dict of the axes each) in a fixed order, each
    configuration once. `chips` are the table's chips, for the base unit "every chip"."""
    unknown = [name for name in grid if name not in DEFAULTS]
    if unknown:
        raise GridError(f"unknown name{'s' if len(unknown) > 1 else ''} in the grid: "
                        f"{', '.join(map(str, unknown))} (known: {', '.join(DEFAULTS)})")
    axes = {}
    for name, default in DEFAULTS.items():
        values = _alternatives(name, grid.get(name, [default] if name in LIST_AXES else default))
        if not values:
            raise GridError(f"{name}: an empty list leaves nothing to try")
        checked = []
        for value in values:
            if name in MONEY:
                checked += _money(name, value, chips)
            elif name in LIST_AXES:
                checked.append(_as_list(name, value))
            else:
                checked.append(_check(name, value))
        unique = []
        for value in checked:          # the same value twice is one configuration
            if value not in unique:
                unique.append(value)
        axes[name] = unique
    names = list(axes)
    points, seen = [], set()
    for combo in itertools.product(*axes.values()):
        point = _settle(dict(zip(names, combo)))
        if repr(point) not in seen:
            seen.add(repr(point))
            points.append(point)
    return points


def _settle(point):
    """Leaves out what a configuration does not play: the ultimate list outside the ultimate mode,
    the dummies of a session that never waits. Two points that differ only there are one."""
    if point["mode"].lower() != "ultimate":
        point["ultimate"] = []
    if point["wait"] == 0:
        point["dummy_every"], point["dummy_type"] = 0, None
    return point


def varying(points):
    """The axes whose value differs between the grid's configurations."""
    return [name for name in DEFAULTS if len({repr(p[name]) for p in points}) > 1]


def label(point, names):
    def text(v):
        if isinstance(v, list):
            return ",".join(map(str, v)) or "none"
        return str(v)
    shown = [n for n in names if not (n == "ultimate" and not point[n])]
    return " ".join(f"{name}={text(point[name])}" for name in shown) or "the one configuration"


def lab_config(point, **run):
    """The LabConfig of one grid point; `run` holds the run's own settings (sessions, seed, table,
    recording)."""
    options = [point["family"], point["progression"], point["mode"], point["reset"],
               point["wait"], point["dummy_every"], point["dummy_type"], point["ultimate"]]
    return LabConfig(options=options, base_unit=point["base_unit"],
                     initial_balance=point["balance"], goal=point["goal"],
                     max_loss=point["max_loss"], **run)


def estimate_seconds(configurations, sessions, workers, recording=None):
    """How long a grid will take at worst: configurations x sessions (a replay: x the
    recording's results) at the conservative rates above."""
    if recording is not None:
        work = configurations * len(recording) / REPLAY_SPINS_PER_SECOND
    else:
        work = configurations * sessions / SESSIONS_PER_SECOND
    return work / max(1, workers)
