"""One configuration's sessions as columns, in session order: what every figure, the per-session
file and the sweep's pairing are computed from. Money is in integer cents, so sums are exact."""
from array import array

ENDINGS = ("Won", "Lost", "Table Limit", "Tied")
# Which limit stopped a session before a bet; "" for every other session.
LIMITS = ("", "loss limit", "table maximum")
INT_COLUMNS = ("index", "result", "final", "staked", "spins", "largest_stake", "drawdown")
MONEY_COLUMNS = ("result", "final", "staked", "largest_stake", "drawdown")
COLUMNS = ("index", "ending", "limit", "result", "final", "staked", "spins", "largest_stake",
           "drawdown")


def _codes_within(codes, count):
    """Whether every code lies in 0 .. count - 1 (min and max: a parent reads thousands of chunks
    a second)."""
    return not codes or (min(codes) >= 0 and max(codes) < count)


def _units(cents):
    return round(cents / 100, 2)


class Sessions:
    """Columns `index`, `ending`, `limit`, `result`, `final`, `staked`, `spins`, `largest_stake`,
    `drawdown` (money in cents), and the whole's `initial`, `loss_limit` and `goal` (cents).
    The int columns are `array("q")`; `ending` and `limit` are read as tuples of str (they are kept
    as small codes)."""

    def __init__(self, initial, loss_limit, goal):
        self.initial, self.loss_limit, self.goal = int(initial), int(loss_limit), int(goal)
        for name in INT_COLUMNS:
            setattr(self, name, array("q"))
        self._ending, self._limit = array("b"), array("b")

    @property
    def ending(self):
        return tuple(ENDINGS[c] for c in self._ending)

    @property
    def limit(self):
        return tuple(LIMITS[c] for c in self._limit)

    @property
    def ending_codes(self):
        """The endings as indices into ENDINGS (compact; for comparing plays)."""
        return self._ending

    @property
    def limit_codes(self):
        """The limits as indices into LIMITS."""
        return self._limit

    def _same_money(self, other):
        return (self.initial, self.loss_limit, self.goal) == (other.initial, other.loss_limit,
                                                              other.goal)

    def append(self, *, index, ending, limit="", result, final, staked, spins, largest_stake,
               drawdown):
        """Adds one session after the others; money in int cents. ValueError on an unknown ending
        or limit, or a session index not after the last one."""
        if ending not in ENDINGS:
            raise ValueError(f"unknown ending {ending!r}; one of {', '.join(ENDINGS)}")
        if limit not in LIMITS:
            raise ValueError(f"unknown limit {limit!r}; one of {', '.join(map(repr, LIMITS))}")
        if self.index and index <= self.index[-1]:
            raise ValueError(f"session {index} comes after session {self.index[-1]}")
        self._ending.append(ENDINGS.index(ending))
        self._limit.append(LIMITS.index(limit))
        for name, value in (("index", index), ("result", result), ("final", final),
                            ("staked", staked), ("spins", spins),
                            ("largest_stake", largest_stake), ("drawdown", drawdown)):
            getattr(self, name).append(int(value))

    def extend(self, other):
        """Adds another Sessions of the same money settings whose sessions all come later."""
        if not self._same_money(other):
            raise ValueError("sessions of other money settings cannot be joined")
        if not len(other):
            return
        if self.index and other.index[0] <= self.index[-1]:
            raise ValueError(f"session {other.index[0]} comes after session {self.index[-1]}")
        self._ending.extend(other._ending)
        self._limit.extend(other._limit)
        for name in INT_COLUMNS:
            getattr(self, name).extend(getattr(other, name))

    def __len__(self):
        return len(self.index)

    def __eq__(self, other):
        return isinstance(other, Sessions) and self.to_plain() == other.to_plain()

    def rows(self):
        """Yields a dict a session, in COLUMNS order, money in units rounded to cents (for CSV
        and JSON)."""
        endings, limits = self.ending, self.limit
        for k in range(len(self)):
            row = {"index": self.index[k], "ending": endings[k], "limit": limits[k]}
            for name in INT_COLUMNS[1:]:
                value = getattr(self, name)[k]
                row[name] = _units(value) if name in MONEY_COLUMNS else value
            yield {name: row[name] for name in COLUMNS}

    def to_plain(self):
        """Plain dicts and lists (they pickle, and travel through Dask, as plain values)."""
        plain = {"initial": self.initial, "loss_limit": self.loss_limit, "goal": self.goal,
                 "ending": list(self.ending), "limit": list(self.limit)}
        for name in INT_COLUMNS:
            plain[name] = getattr(self, name).tolist()
        return plain

    @classmethod
    def from_plain(cls, plain):
        """The Sessions to_plain() made."""
        sessions = cls(plain["initial"], plain["loss_limit"], plain["goal"])
        for ending in plain["ending"]:
            if ending not in ENDINGS:
                raise ValueError(f"unknown ending {ending!r}")
        sessions._ending = array("b", (ENDINGS.index(e) for e in plain["ending"]))
        sessions._limit = array("b", (LIMITS.index(x) for x in plain["limit"]))
        for name in INT_COLUMNS:
            setattr(sessions, name, array("q", plain[name]))
        lengths = {len(getattr(sessions, n)) for n in INT_COLUMNS} | {len(sessions._ending),
                                                                      len(sessions._limit)}
        if len(lengths) != 1:
            raise ValueError("the columns differ in length")
        return sessions

    @classmethod
    def from_codes(cls, initial, loss_limit, goal, ending, limit, columns):
        """The Sessions of ending and limit codes (array("b"), places in ENDINGS and LIMITS)
        and the int columns (name -> array("q")), as a native chunk hands them over."""
        sessions = cls(initial, loss_limit, goal)
        if not _codes_within(ending, len(ENDINGS)) or not _codes_within(limit, len(LIMITS)):
            raise ValueError("unknown ending or limit code")
        sessions._ending, sessions._limit = ending, limit
        for name in INT_COLUMNS:
            setattr(sessions, name, columns[name])
        if len({len(columns[n]) for n in INT_COLUMNS} | {len(ending), len(limit)}) != 1:
            raise ValueError("the columns differ in length")
        return sessions

    def __reduce__(self):
        return (Sessions.from_plain, (self.to_plain(),))
