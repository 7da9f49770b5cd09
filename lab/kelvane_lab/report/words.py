"""A configuration in the words a player knows: the control panel's texts for the family and the
modes, the lab's option names for what the panel has no field for."""

# The control panel's texts of the family and of the mode menu (and the ultimate mode's boxes).
FAMILY_WORDS = {"dozens": "Dozens", "columns": "Columns"}
MODE_WORDS = {"static 1&2": "First and Second", "static 1&3": "First and Third",
              "static 2&3": "Second and Third", "ftw": "F.T.W.", "plague": "Plague",
              "slut": "Slut", "reverse slut": "Reverse Slut", "rarest": "Rarest",
              "ultimate": "Ultimate"}


def _money(value):
    return f"{value:,.2f}".rstrip("0").rstrip(".") if isinstance(value, float) else f"{value:,}"


def mode_words(mode, ultimate=()):
    text = MODE_WORDS.get(str(mode).strip().lower(), str(mode))
    if str(mode).strip().lower() == "ultimate":
        modes = ", ".join(MODE_WORDS.get(str(m).strip().lower(), str(m)) for m in ultimate or ())
        text += f" ({modes or 'no modes'})"
    return text


def _dummy(point):
    if not point.get("dummy_every") or point.get("dummy_type") in (None, "none"):
        return "no dummy bets"
    return f"a {point['dummy_type']} dummy bet every {point['dummy_every']} waiting spins"


PARTS = {
    "base_unit": lambda p: f"base unit {_money(p['base_unit'])}",
    "balance": lambda p: f"initial balance {_money(p['balance'])}",
    "goal": lambda p: f"goal +{_money(p['goal'])}",
    "max_loss": lambda p: f"loss limit {_money(p['max_loss'])}",
    "family": lambda p: FAMILY_WORDS.get(str(p["family"]).strip().lower(), str(p["family"])),
    "mode": lambda p: mode_words(p["mode"], p.get("ultimate")),
    "reset": lambda p: ("never reset" if not p["reset"] else
                        f"reset after {p['reset']} losses"),
    "wait": lambda p: "no waiting" if not p["wait"] else f"wait count {p['wait']}",
    "dummy_every": _dummy,
    "progression": lambda p: "progression " + ",".join(f"{x:g}" for x in p["progression"]),
}
# the ultimate list is said with its mode, the dummy type with its spacing
FOLDED = {"ultimate": "mode", "dummy_type": "dummy_every"}


def configuration_words(point, names=None):
    """The configuration (a grid point: base_unit, balance, ..., ultimate) in words, the named
    parts only when `names` is given (those a grid varies), in the panel's order."""
    # the live session ignores the progression: said only where a grid varies it
    if names is None:
        wanted = [n for n in PARTS if n != "progression"]
    else:
        wanted = [FOLDED.get(n, n) for n in names]
    shown = [PARTS[n](point) for n in PARTS if n in wanted and n in point]
    return ", ".join(shown) or "the one configuration"


def axes_varied(rows, key="configurations"):
    """The grid's axes that differ between the rows, for short configuration words."""
    points = [point for row in rows for point in row[key]]
    return [n for n in points[0] if len({repr(p[n]) for p in points}) > 1] if points else []


def row_words(row, names, key="configurations"):
    """A row's configuration, and those that played every session as it did, in words."""
    first, *alike = (configuration_words(point, names) for point in row[key])
    return first + (f" (playing alike: {'; '.join(alike)})" if alike else "")


def run_point(configuration):
    """A run's JSON "configuration" as a grid point."""
    options = configuration["options"]
    return {"base_unit": configuration["base_unit"], "balance": configuration["balance"],
            "goal": configuration["goal"], "max_loss": configuration["max_loss"],
            "family": options["family"], "mode": options["mode"],
            "ultimate": options["ultimate modes"], "reset": options["reset count"],
            "wait": options["wait count"], "dummy_every": options["dummy spacing"],
            "dummy_type": options["dummy type"]}
