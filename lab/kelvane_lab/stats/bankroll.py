"""A player's bankroll over sessions in a row.

The model: the player brings one bankroll B and plays session after session from it. Every
session sits down as the configuration says (its initial balance, goal and loss limit do not
change), and its result, the final balance minus the initial one, is added to the bankroll; so
the sessions' results are independent draws from one session's distribution. The bankroll is
ruined once it can no longer cover a session: it is below `cover`, the most one session can
lose (the loss limit, or the largest loss the sessions show when one lost more). Play stops at
ruin, once the bankroll reaches the target T (when one is given), or after the horizon of K
sessions. A ruined or target bankroll stays where it stopped.

Exact from one session's empirical distribution of results: a Markov chain on the lattice of the
results' greatest common divisor, ruin and the target absorbing, stepped by FFT convolution
(numpy). The chance of the target before ruin and the expected sessions until play ends are the
unbounded ones (no horizon), from the chain's linear equations. Each figure carries a 95%
percentile bootstrap interval: the sessions resampled, the chain run again on each replicate.

`bankroll_figures(results, bankroll=..., cover=..., target=None, horizon=1000)` returns
  {"model": {"bankroll", "cover", "target" (units | None), "horizon", "sessions"},
   "method": "exact chain", "bootstrap": replicates | None, "seed": int | None,
   "target": {"chance": percent, "ci95"} | None   (reached before ruin, however long it takes)
   "sessions_to_end": {"mean", "ci95"} | None     (expected sessions until target or ruin)
   "played": {"mean", "ci95"}                     (expected sessions played within the horizon)
   "ruin": [{"sessions": k, "chance": percent, "ci95"}]   (ruined within k sessions)
   "ahead": [{"sessions": k, "chance": percent, "ci95"}]  (bankroll above B after k sessions)
   "series": {"sessions": [k...], "median", "p05", "p95" (units), "ruined" (percent)}}
`direct_play(results, ...)` plays the given results in their order instead, path after path,
with the same figures and Wilson or t intervals: what the chain is checked against.
"""
import math

import numpy as np

from .intervals import mean_t_interval, wilson
from .longrun import series_grid

KS = (1, 10, 100, 1000)
HORIZON = 1000
MAX_STATES = 1 << 18        # the largest lattice (points) the chain is run on
REPLICATES = 100
_SLACK = 1e-9               # FFT round-off in a cumulative chance


class BankrollError(ValueError):
    """A bankroll the chain cannot be run for, with the reason in words."""


def _units(cents):
    return round(cents / 100, 2)


class Chain:
    """The bankroll's chain for one distribution of results (cents): states B + step * m for
    m = low .. low + size - 1; `transient` marks where play goes on."""

    def __init__(self, values, bankroll, cover, target, horizon):
        values = np.asarray(values, dtype=np.int64)
        self.step = math.gcd(*(int(v) for v in values)) or 1
        self.jumps = values // self.step
        self.down, self.up = int(min(0, self.jumps.min())), int(max(0, self.jumps.max()))
        self.bankroll, self.cover, self.target, self.horizon = bankroll, cover, target, horizon
        first = -((bankroll - cover) // self.step)       # the lowest m still covered
        self.low = first + self.down
        if target is None:
            high = horizon * self.up
        else:
            self.target_m = -((bankroll - target) // self.step)   # the lowest m at the target
            high = self.target_m - 1 + self.up
        self.size = high - self.low + 1
        if self.size > MAX_STATES:
            raise BankrollError(f"the bankroll's lattice would hold {self.size:,} points (at most "
                                f"{MAX_STATES:,}): a target closer to the bankroll, or a shorter "
                                f"horizon")
        self.money = bankroll + self.step * np.arange(self.low, high + 1, dtype=np.int64)
        self.transient = self.money >= cover
        if target is not None:
            self.transient &= self.money < target

    def kernel(self, probabilities):
        """probabilities over self.jumps (rows: replicates) as kernels over down..up."""
        p = np.atleast_2d(probabilities)
        out = np.zeros((p.shape[0], self.up - self.down + 1))
        for j, jump in enumerate(self.jumps):
            out[:, jump - self.down] += p[:, j]
        return out

    def run(self, probabilities, ks, grid):
        """Steps the chain `horizon` times for each row of probabilities; returns
        {"at": {k: state distribution (rows x size)}, "played": expected sessions played}."""
        kernels = self.kernel(probabilities)
        rows, width = kernels.shape
        n = 1 << (self.size + width - 2).bit_length()
        spectrum = np.fft.rfft(kernels, n, axis=1)
        state = np.zeros((rows, self.size))
        state[:, -self.low] = 1.0
        keep = set(ks) | set(grid)
        at, played = {0: state.copy()} if 0 in keep else {}, np.zeros(rows)
        stay = ~self.transient
        for k in range(1, self.horizon + 1):
            going = state * self.transient
            played += going.sum(axis=1)
            moved = np.fft.irfft(np.fft.rfft(going, n, axis=1) * spectrum, n, axis=1)
            # moved[i + j] is the chance of state i and jump down + j: state i + j + down
            state = state * stay + moved[:, -self.down:-self.down + self.size]
            np.clip(state, 0.0, None, out=state)
            if k in keep:
                at[k] = state.copy()
        return {"at": at, "played": played}

    def absorption(self, probabilities):
        """(chance of the target before ruin, expected sessions until either) from B, for one
        distribution; None, None without a target."""
        if self.target is None:
            return None, None
        kernel = self.kernel(probabilities)[0]
        inside = np.flatnonzero(self.transient)
        size = len(inside)
        start = int(np.flatnonzero(self.money == self.bankroll)[0]) - inside[0]
        # (I - Q) h = (chance of jumping to the target), (I - Q) e = 1, Q banded
        upper, lower = self.up, -self.down
        band = np.zeros((upper + lower + 1, size))
        band[upper] = 1.0
        for offset in range(self.down, self.up + 1):
            chance = kernel[offset - self.down]
            if chance == 0:
                continue
            # row i, column i + offset: band[upper - offset, i + offset]
            row = upper - offset
            if offset >= 0:
                band[row, offset:] -= chance
            else:
                band[row, :size + offset] -= chance
        reach = np.zeros(size)
        positions = np.arange(size)
        for offset in range(1, self.up + 1):
            reach[positions + offset >= size] += kernel[offset - self.down]
        solved = _solve_banded(lower, upper, band, np.column_stack([reach, np.ones(size)]))
        return float(solved[start, 0]), float(solved[start, 1])


def _solve_banded(lower, upper, band, rhs):
    try:
        from scipy.linalg import solve_banded
    except ImportError:                 # a dense solve: fine for a few thousand states
        size = band.shape[1]
        dense = np.zeros((size, size))
        for r in range(band.shape[0]):
            offset = upper - r
            for i in range(max(0, -offset), min(size, size - offset)):
                dense[i, i + offset] = band[r, i + offset]
        return np.linalg.solve(dense, rhs)
    return solve_banded((lower, upper), band, rhs)


def _point(money, distribution, q):
    cumulative = np.cumsum(distribution)
    return int(money[min(np.searchsorted(cumulative, q - _SLACK), len(money) - 1)])


def _interval(values):
    return [float(x) for x in np.percentile(values, (2.5, 97.5))]


def bankroll_figures(results, *, bankroll, cover, target=None, horizon=HORIZON, ks=KS,
                     replicates=REPLICATES, seed=0, grid=None):
    """The figures of the module docstring, from per-session results in cents. bankroll, cover
    and target in cents; BankrollError when the bankroll cannot cover one session, the target is
    not above it, or the lattice is too large; None when there are no results."""
    if len(results) == 0:
        return None
    if bankroll < cover:
        raise BankrollError(f"a bankroll of {_units(bankroll):,.2f} cannot cover one session "
                            f"(it can lose {_units(cover):,.2f})")
    if target is not None and target <= bankroll:
        raise BankrollError(f"the target {_units(target):,.2f} is not above the bankroll "
                            f"{_units(bankroll):,.2f}")
    values, counts = np.unique(np.asarray(results, dtype=np.int64), return_counts=True)
    chain = Chain(values, bankroll, cover, target, horizon)
    ks = [k for k in ks if k <= horizon] + ([horizon] if horizon not in ks else [])
    grid = sorted({0} | set(series_grid(horizon) if grid is None else grid))
    probabilities = counts / counts.sum()
    rng = np.random.default_rng(seed)
    drawn = (rng.multinomial(len(results), probabilities, size=replicates) / len(results)
             if replicates > 0 else np.zeros((0, len(values))))
    rows = np.vstack([probabilities, drawn])
    ran = chain.run(rows, ks, grid)
    at = ran["at"]
    ruined = {k: 100 * (at[k] * (chain.money < cover)).sum(axis=1) for k in ks}
    ahead = {k: 100 * (at[k] * (chain.money > bankroll)).sum(axis=1) for k in ks}

    def figure(values_, key="chance"):
        ci = _interval(values_[1:]) if replicates > 0 else None
        return {key: float(values_[0]), "ci95": ci}

    absorbed = [chain.absorption(row) for row in rows] if target is not None else None
    target_fig = steps_fig = None
    if absorbed is not None:
        target_fig = figure(np.array([100 * a[0] for a in absorbed]))
        steps_fig = figure(np.array([a[1] for a in absorbed]), "mean")
    series_states = [at[k][0] for k in grid]
    return {
        "model": {"bankroll": _units(bankroll), "cover": _units(cover),
                  "target": None if target is None else _units(target), "horizon": horizon,
                  "sessions": len(results)},
        "method": "exact chain",
        "bootstrap": replicates or None, "seed": seed if replicates else None,
        "target": target_fig,
        "sessions_to_end": steps_fig,
        "played": figure(ran["played"], "mean"),
        "ruin": [{"sessions": k, **figure(ruined[k])} for k in ks],
        "ahead": [{"sessions": k, **figure(ahead[k])} for k in ks],
        "series": {"sessions": grid,
                   "median": [_units(_point(chain.money, s, 0.5)) for s in series_states],
                   "p05": [_units(_point(chain.money, s, 0.05)) for s in series_states],
                   "p95": [_units(_point(chain.money, s, 0.95)) for s in series_states],
                   "ruined": [float(100 * s[chain.money < cover].sum()) for s in series_states]},
    }


def cover_for(results, loss_limit):
    """What one session can lose (cents): the loss limit, or the largest loss when larger."""
    return max(int(loss_limit), -int(min(results, default=0)))


def direct_play(results, *, bankroll, cover, target=None, horizon=HORIZON, ks=KS):
    """The results played in their order from the bankroll, path after path (a path ends at
    ruin, at the target or after `horizon` sessions; the next begins with the next result; a path
    the results run out in is left out). Figures as bankroll_figures' with Wilson intervals of the
    paths' shares and t intervals of their means ("target" and "sessions_to_end" count the paths
    that ended at the target or in ruin within the horizon)."""
    ks = [k for k in ks if k <= horizon] + ([horizon] if horizon not in ks else [])
    paths = []
    position, total = 0, len(results)
    while True:
        money, k, ends, marks = bankroll, 0, None, {}
        while k < horizon and ends is None:
            if position >= total:
                return _direct_figures(paths, ks, bankroll)
            money += results[position]
            position += 1
            k += 1
            if money < cover:
                ends = ("ruin", k)
            elif target is not None and money >= target:
                ends = ("target", k)
            if k in ks:
                marks[k] = money
        for j in ks:                    # a stopped bankroll stays where it stopped
            if j not in marks:
                marks[j] = money
        paths.append({"ends": ends, "played": k, "at": marks})
        if position >= total:
            return _direct_figures(paths, ks, bankroll)


def _direct_figures(paths, ks, bankroll):
    if not paths:
        return None
    n = len(paths)

    def share(count_):
        low, high = wilson(count_, n)
        return {"chance": 100 * count_ / n, "ci95": [100 * low, 100 * high], "paths": n}

    def mean(values):
        m, low, high = mean_t_interval(values)
        return {"mean": m, "ci95": None if low is None else [low, high], "paths": len(values)}

    ended = [p for p in paths if p["ends"] is not None]
    return {
        "paths": n,
        "ruin": [{"sessions": k, **share(sum(1 for p in paths if p["ends"] and
                                             p["ends"][0] == "ruin" and p["ends"][1] <= k))}
                 for k in ks],
        "ahead": [{"sessions": k, **share(sum(1 for p in paths if p["at"][k] > bankroll))}
                  for k in ks],
        "played": mean([p["played"] for p in paths]),
        "target": share(sum(1 for p in paths if p["ends"] and p["ends"][0] == "target")),
        "sessions_to_end": mean([p["ends"][1] for p in ended]) if ended else None,
    }


def for_sessions(sessions, *, bankroll, target=None, horizon=HORIZON, seed=0,
                 replicates=REPLICATES):
    """bankroll_figures() for a run's Sessions, money in units as the command line gives it;
    {"error": reason} when the chain cannot be run (too few sessions, a bankroll that cannot
    cover one session, a target not above it, a lattice too large)."""
    from .exact import cents
    from .intervals import SMALL_SAMPLE
    results = list(sessions.result)
    if len(results) < SMALL_SAMPLE:
        return {"error": f"the sample is too small: {len(results)} sessions, under "
                         f"{SMALL_SAMPLE}"}
    money = [cents(bankroll), None if target is None else cents(target)]
    if money[0] is None or (target is not None and money[1] is None):
        return {"error": "the bankroll and the target must be whole numbers of cents"}
    try:
        return bankroll_figures(results, bankroll=money[0],
                                cover=cover_for(results, sessions.loss_limit), target=money[1],
                                horizon=horizon, seed=seed, replicates=replicates)
    except BankrollError as error:
        return {"error": str(error)}
