"""A space of configurations: for each money value and option, a set of values written as in a
grid (a value, a list) or as a range or a combination, read without listing the product.

  reset = "0..6"                 # every whole number from 0 to 6
  goal = "5..50/5"               # 5, 10, ..., 50 (a step in the value's own unit)
  base_unit = "every chip"       # each chip of the table
  ultimate = "any 2 or 3 of ftw,plague,rarest,slut"

A combination "any N of A,B,..." (N: "2", "2 or 3", "1..3") stands for every ordered list of N
different modes: the ultimate mode bets with the first listed mode to reach the wait count, so
"ftw,plague" and "plague,ftw" break a tie differently and are two configurations. "any set of N
of ..." gives each choice of modes once, in the order written, for a player who does not mind
the order. With a wait of 0 the ultimate mode never reads its list (it bets with the ftw rule
throughout): those configurations keep no list, one for every list.

The configurations are numbered; `Space[i]` builds the i-th alone (a dict as grid.expand gives),
so a space of millions costs its axes' values, not a list of its points. The space is a sum of
products (blocks): the modes other than ultimate with no list, the ultimate mode with its lists,
each with a wait of 0 (no dummies) or above 0 (the dummies' values): every point of a block is a
distinct configuration, as grid.expand's settling would leave it."""
import itertools
import math
import re
from decimal import Decimal, InvalidOperation
from pathlib import Path

from . import grid

DEFAULT_SPACE_FILE = Path(__file__).with_name("default_space.toml")
WHOLE = ("reset", "wait", "dummy_every")
RANGE = re.compile(r"^\s*(?P<low>[^/]*?)\s*\.\.\s*(?P<high>[^/]*?)\s*(?:/\s*(?P<step>.*?)\s*)?$")
COMBINATION = re.compile(r"^\s*any\s+(?P<set>set\s+of\s+)?(?P<sizes>.+?)\s+of\s+(?P<items>.+)$",
                         re.IGNORECASE)
# The most values one range may give: a typo such as 0..100000 is refused, not played.
MOST_VALUES = 10_000


class SpaceError(grid.GridError):
    """A space the lab refuses, with the reason."""


def _decimal(name, text):
    try:
        value = Decimal(text.strip())
    except InvalidOperation:
        raise SpaceError(f"{name}: {text.strip()!r} is not a number") from None
    if not value.is_finite():
        raise SpaceError(f"{name}: {text.strip()!r} is not a number")
    return value


def range_values(name, text):
    """The values of a range text "low..high" or "low..high/step" (both ends in), or None when
    the text is no range."""
    match = RANGE.match(text)
    if match is None:
        return None
    low, high, step = match["low"], match["high"], match["step"]
    if not low or not high:
        raise SpaceError(f"{name}: the range {text!r} is empty (write both ends: low..high)")
    low, high = _decimal(name, low), _decimal(name, high)
    step = Decimal(1) if step is None else _decimal(name, step)
    if step <= 0:
        raise SpaceError(f"{name}: the range {text!r} has a step of {step}: it must be above 0")
    if high < low:
        raise SpaceError(f"{name}: the range {text!r} has its ends reversed ({high} is below "
                         f"{low})")
    count = int((high - low) // step) + 1
    if count > MOST_VALUES:
        raise SpaceError(f"{name}: the range {text!r} gives {count:,} values (at most "
                         f"{MOST_VALUES:,})")
    values = [low + k * step for k in range(count)]
    if name in WHOLE:
        if any(v != v.to_integral_value() for v in values + [step]):
            raise SpaceError(f"{name}: the range {text!r} holds a value that is not a whole "
                             f"number")
        return [int(v) for v in values]
    return [int(v) if v == v.to_integral_value() else float(v) for v in values]


def _sizes(text, items):
    sizes = set()
    for part in re.split(r"\s*(?:,|\bor\b)\s*", text.strip()):
        if not part:
            continue
        spread = range_values("ultimate", part) if ".." in part else None
        if spread is None:
            if not part.isdigit():
                raise SpaceError(f"ultimate: {text!r} is not a number of modes (such as "
                                 f"'2 or 3')")
            spread = [int(part)]
        sizes.update(spread)
    if not sizes or min(sizes) < 1 or max(sizes) > len(items):
        raise SpaceError(f"ultimate: any {text} of {len(items)} modes leaves nothing to try "
                         f"(each number from 1 to {len(items)})")
    return sorted(sizes)


def combination_lists(text):
    """The ultimate lists a combination text stands for, or None when it is no combination."""
    match = COMBINATION.match(text)
    if match is None:
        return None
    items = grid._as_list("ultimate", match["items"])
    seen = set()
    for item in items:
        if item.lower() in seen:
            raise SpaceError(f"ultimate: {item!r} is named twice in {text!r}")
        seen.add(item.lower())
    choose = itertools.combinations if match["set"] else itertools.permutations
    return [list(c) for size in _sizes(match["sizes"], items) for c in choose(items, size)]


def axis_values(name, value, chips):
    """The checked values of one axis, duplicates dropped, in the order given."""
    alternatives = grid._alternatives(name, value)
    if not alternatives:
        raise SpaceError(f"{name}: an empty list leaves nothing to try")
    checked = []
    for alternative in alternatives:
        text = alternative if isinstance(alternative, str) else None
        if name in grid.LIST_AXES:
            lists = combination_lists(text) if name == "ultimate" and text else None
            checked += lists if lists is not None else [grid._as_list(name, alternative)]
            continue
        spread = range_values(name, text) if text is not None and ".." in text else None
        for one in (spread if spread is not None else [alternative]):
            if name in grid.MONEY:
                checked += grid._money(name, one, chips)
            else:
                checked.append(grid._check(name, one))
    unique = []
    for one in checked:
        if one not in unique:
            unique.append(one)
    return unique


def spread(values, chips):
    """A grid's values with each range and combination written out as the values it stands for
    (checked as a space's are): what sweep expands. Names the lab does not know are left for
    the grid to refuse."""
    return {name: axis_values(name, value, chips) if name in grid.DEFAULTS else value
            for name, value in values.items()}


class Space:
    """The configurations of a grid or space, numbered 0 .. len - 1 in a fixed order."""

    def __init__(self, values, chips):
        unknown = [name for name in values if name not in grid.DEFAULTS]
        if unknown:
            raise SpaceError(f"unknown name{'s' if len(unknown) > 1 else ''} in the space: "
                             f"{', '.join(map(str, unknown))} (known: "
                             f"{', '.join(grid.DEFAULTS)})")
        self.axes = {}
        for name, default in grid.DEFAULTS.items():
            given = values.get(name, [default] if name in grid.LIST_AXES else default)
            self.axes[name] = axis_values(name, given, chips)
        modes = self.axes["mode"]
        ultimate = [m for m in modes if m.lower() == "ultimate"]
        plain = [m for m in modes if m.lower() != "ultimate"]
        waits = self.axes["wait"]
        self.blocks = []
        for mode_values, lists in ((plain, [[]]), (ultimate, self.axes["ultimate"])):
            for wait_values in ([w for w in waits if w == 0], [w for w in waits if w > 0]):
                block = dict(self.axes, mode=mode_values, wait=wait_values, ultimate=lists)
                if wait_values == [0]:
                    block.update(dummy_every=[0], dummy_type=[None])
                    if mode_values is ultimate:
                        block["ultimate"] = [[]]     # never read with no waiting
                size = math.prod(len(v) for v in block.values())
                if size:
                    self.blocks.append((size, block))
        self.size = sum(size for size, _ in self.blocks)

    def __len__(self):
        return self.size

    def __getitem__(self, index):
        if not 0 <= index < self.size:
            raise IndexError(index)
        for size, block in self.blocks:
            if index < size:
                break
            index -= size
        point = {}
        for name in reversed(grid.DEFAULTS):       # the last axis turns fastest
            values = block[name]
            index, at = divmod(index, len(values))
            point[name] = values[at]
        return {name: point[name] for name in grid.DEFAULTS}

    def __iter__(self):
        return (self[i] for i in range(self.size))

    def varying(self):
        """The axes whose value differs between the configurations."""
        return [name for name in grid.DEFAULTS
                if len({repr(v) for _, block in self.blocks for v in block[name]}) > 1]


def read_space(path):
    """The names and values of a space file (TOML or JSON); "default" names the default space."""
    return grid.read_grid_file(DEFAULT_SPACE_FILE if str(path) == "default" else path)


def check_budget(configurations, first_stage, budget):
    """Refuses a space whose first stage alone (first_stage sessions of each configuration)
    passes the budget of sessions in all."""
    need = configurations * first_stage
    if need > budget:
        raise SpaceError(f"the space holds {configurations:,} configurations: a first stage of "
                         f"{first_stage:,} sessions each is {need:,} sessions, beyond the budget "
                         f"of {budget:,} (--budget); narrow the space or raise the budget")
