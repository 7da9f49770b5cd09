"""Choosing the best of many configurations with as few sessions as the answer needs: KN++, the
fully sequential elimination with an indifference zone of Kim and Nelson (2006, after KN, 2001),
on paired per-session differences.

Every configuration still in plays the same next sessions (a stage); after each stage every
survivor i is compared with every other survivor l on the sessions both played (session j met the
same wheel in each), and i drops out once its mean is behind l's by more than

    W_il(r) = max(0, D / (2r) * (h^2 * S_il^2 / D^2 - r))

after r sessions, where D is the indifference zone (a difference the player does not mind),
S_il^2 the sample variance of the r paired differences X_ij - X_lj and h^2 = 2 * eta * (r - 1)
with eta = ((2 * beta)^(-2 / (r - 1)) - 1) / 2, beta = 1 - confidence^(1 / (k - 1)) for k
configurations (Sidak's split of the error over the k - 1 comparisons with the best).

The variance is KN++'s updated one: S_il^2 and h^2 are taken again after every stage from every
session played so far, not frozen after the first stage as in KN. Outcomes of 0/1 (won or not) make
a small first stage dangerous: two configurations that won every one of 20 sessions show no
variance at all, and KN would then drop one at the first session they differ. So the first stage is
a whole stage of sessions (a chunk, 250 by default), and the estimate keeps growing with the
sessions; the benchmark bench/selection_bench.py measures the rate of correct selection that
results on a grid whose chances are known exactly.

The promise (Kim and Nelson 2006): with probability at least `confidence` the configuration chosen
is the best, when the best leads every other by at least D, asymptotically as D shrinks for
sessions that are independent and share their variance structure (normal differences make it
exact for KN); within D of the best, any choice is good. Where the budget runs out first, the
survivors are the group the sessions did not tell apart within D, and the best is among them with
the same confidence.

Two configurations whose figures were the same in every session so far give the comparisons
nothing to go on: KN++ would keep both to the budget. For figures bounded by a spread (0/1
outcomes: 1), configurations whose true figures are D apart differ in at least a share D / spread
of their sessions, so r sessions without one difference happen with a chance of at most
(1 - D / spread)^r. Once that is below a hundredth of the error allowed, split over the k - 1
comparisons, the later of the two is taken as tied with the earlier (within D of it) and stops;
KN++ then has the other 99 hundredths.

Selection is the procedure's state alone: feed it each stage's per-session figures of the
survivors; it says who is left. Playing the sessions is the caller's."""
import math

import numpy as np


TIE_SHARE = 0.01         # of the error allowed, spent on taking configurations as tied


class SelectionError(ValueError):
    """Settings the procedure cannot run with, with the reason."""


def sidak_beta(confidence, count):
    """The error share of each of the count - 1 comparisons with the best."""
    return 1 - confidence ** (1 / (count - 1))


def eta(confidence, count, sessions):
    """KN++'s eta after `sessions` sessions (sessions - 1 degrees of freedom)."""
    beta = sidak_beta(confidence, count)
    return 0.5 * ((2 * beta) ** (-2 / (sessions - 1)) - 1)


def h_squared(confidence, count, sessions):
    return 2 * eta(confidence, count, sessions) * (sessions - 1)


def elimination_distance(within, h2, variance, sessions):
    """W_il(r): how far a mean may fall behind another's after r sessions before it drops out
    (numpy arrays welcome)."""
    return np.maximum(0.0, within / (2 * sessions) * (h2 * variance / within ** 2 - sessions))


def sessions_to_decide(within, h2, variance):
    """The r at which W_il(r) reaches 0: from then on the better mean alone decides the pair."""
    return math.ceil(h2 * variance / within ** 2)


class Selection:
    """The state of one selection over `count` configurations: who is still in, the sessions each
    played, the stage each dropped out at, and the sums the comparisons are taken from.

    within: the indifference zone D, in the unit of the figures fed (a share 0..1 for 0/1
    outcomes: 1 point is 0.01). Larger figures are better (feed -x to prefer small ones).
    max_sessions: the budget per configuration; None for none (the procedure then ends by itself
    once every pair's W has reached 0, unless two configurations play exactly alike).
    spread: the most two configurations' figures in one session can differ by (1 for 0/1
    outcomes), for taking configurations as tied; None takes none as tied."""

    def __init__(self, count, within, confidence=0.95, max_sessions=None, spread=None):
        if count < 2:
            raise SelectionError("one configuration: there is nothing to choose")
        if not within > 0 or not math.isfinite(within):
            raise SelectionError(f"the indifference zone must be above 0, not {within}")
        if not 0.5 < confidence < 1:
            raise SelectionError(f"the confidence must lie between 0.5 and 1, not {confidence}")
        self.count, self.within, self.confidence = count, float(within), float(confidence)
        self.max_sessions = max_sessions
        alpha = 1 - self.confidence
        self.spread = spread
        self.kn_confidence = self.confidence if spread is None else 1 - (1 - TIE_SHARE) * alpha
        self.tie_sessions = None if spread is None else tie_sessions(
            self.within / spread, TIE_SHARE * alpha / (count - 1))
        self.tied = [False] * count                        # dropped as tied with dropped_by
        self.survivors = list(range(count))
        self.sessions = np.zeros(count, dtype=np.int64)     # sessions each configuration played
        self.dropped_at = [None] * count                   # the stage it dropped out at
        self.dropped_by = [None] * count                   # the configuration it fell behind
        self.stage = 0
        self.history = []                                  # survivors after each stage
        self._sums = np.zeros(count)
        self._cross = np.zeros((count, count))             # sum over sessions of x_i * x_l
        self._trail = []          # (sums, sums of squares) after each stage, for late pairings

    @property
    def sessions_each(self):
        """Sessions every survivor has played (they all play every stage)."""
        return int(self.sessions[self.survivors[0]])

    @property
    def done(self):
        return len(self.survivors) == 1 or self.out_of_budget

    @property
    def out_of_budget(self):
        return self.max_sessions is not None and self.sessions_each >= self.max_sessions

    def means(self):
        """Each configuration's mean over the sessions it played (nan before any)."""
        with np.errstate(invalid="ignore", divide="ignore"):
            return self._sums / self.sessions

    def feed(self, values):
        """One stage: values[j, s] is survivor s's figure (in self.survivors' order) in the
        stage's j-th session. Returns the configurations that dropped out at this stage."""
        values = np.asarray(values, dtype=float)
        alive = np.asarray(self.survivors)
        if values.ndim != 2 or values.shape[1] != len(alive) or len(values) == 0:
            raise SelectionError(f"a stage is sessions x {len(alive)} survivors, not "
                                 f"{values.shape}")
        if self.stage == 0 and len(values) < 2:
            raise SelectionError("the first stage needs at least 2 sessions for a variance")
        self.stage += 1
        self.sessions[alive] += len(values)
        self._sums[alive] += values.sum(axis=0)
        self._cross[np.ix_(alive, alive)] += values.T @ values
        self._trail.append((self._sums.copy(), np.diag(self._cross).copy()))
        dropped = self._screen(alive)
        self.history.append(len(self.survivors))
        return dropped

    def pair_variances(self, alive=None):
        """S_il^2 over the survivors (or `alive`): the sample variance of their paired
        differences over the sessions played, a matrix in `alive`'s order."""
        alive = np.asarray(self.survivors if alive is None else alive)
        r = self.sessions_each
        sums = self._sums[alive]
        cross = self._cross[np.ix_(alive, alive)]
        squares = np.diag(cross)
        diff_sums = sums[:, None] - sums[None, :]
        # sum of (x_i - x_l)^2 = sum x_i^2 + sum x_l^2 - 2 sum x_i x_l
        square_sums = squares[:, None] + squares[None, :] - 2 * cross
        return np.maximum(0.0, (square_sums - diff_sums ** 2 / r) / (r - 1))

    def totals(self, i):
        """(sessions, sum, sum of squares) of configuration i's figures."""
        return int(self.sessions[i]), float(self._sums[i]), float(self._cross[i, i])

    def pair_variance(self, a, b):
        """S^2 of a's and b's paired differences over the sessions both played (the first
        min(n_a, n_b): each played from the first session until it dropped out)."""
        if self.sessions[a] < self.sessions[b]:
            a, b = b, a
        n = int(self.sessions[b])
        stage = self.dropped_at[b] or self.stage
        sums, squares = self._trail[stage - 1]
        d = sums[a] - sums[b]
        return max(0.0, (squares[a] + squares[b] - 2 * self._cross[a, b] - d * d / n) / (n - 1))

    def h_squared(self):
        return h_squared(self.kn_confidence, self.count, self.sessions_each)

    def distances(self, alive=None):
        """W_il(r) over the survivors, a matrix in their order."""
        return elimination_distance(self.within, self.h_squared(), self.pair_variances(alive),
                                    self.sessions_each)

    def _screen(self, alive):
        r = self.sessions_each
        means = self._sums[alive] / r
        behind = means[None, :] - means[:, None]          # [i, l]: how far i is behind l
        # i drops when some l leads it by more than W_il; the strict test keeps exact ties in.
        out = behind > self.distances(alive)
        np.fill_diagonal(out, False)
        dropped = []
        for position in np.flatnonzero(out.any(axis=1)):
            i = int(alive[position])
            leaders = np.flatnonzero(out[position])
            self.dropped_at[i] = self.stage
            self.dropped_by[i] = int(alive[leaders[np.argmax(means[leaders])]])
            dropped.append(i)
        if self.tie_sessions is not None and r >= self.tie_sessions:
            dropped += self._ties([i for i in alive if self.dropped_at[i] is None])
        if dropped:
            gone = set(dropped)
            self.survivors = [i for i in self.survivors if i not in gone]
        return dropped

    def _ties(self, alive):
        """The later of two survivors that differed in no session so far: tied with the
        earlier."""
        alive = np.asarray(alive)
        cross = self._cross[np.ix_(alive, alive)]
        squares = np.diag(cross)
        never_apart = squares[:, None] + squares[None, :] - 2 * cross == 0
        tied = []
        for position, i in enumerate(alive):
            earlier = [int(alive[q]) for q in np.flatnonzero(never_apart[position][:position])
                       if int(alive[q]) not in tied]
            if earlier:
                self.dropped_at[i], self.dropped_by[i], self.tied[i] = self.stage, earlier[0], True
                tied.append(int(i))
        return tied

    def chosen(self):
        """The configuration chosen, or None while more than one is left."""
        return self.survivors[0] if len(self.survivors) == 1 else None

    def leader(self):
        """The survivor with the best mean."""
        means = self.means()
        return max(self.survivors, key=lambda i: means[i])


def tie_sessions(share, error):
    """The sessions without one difference after which two figures at least `share` of a spread
    apart would have differed in one with a chance above `error`."""
    if share >= 1:
        return 1
    return math.ceil(math.log(error) / math.log1p(-share))


def flat_sessions(within, confidence, count, variance):
    """Sessions per configuration a flat sweep needs for the same promise: every configuration
    plays n sessions and the best mean is chosen; with the error split over the count - 1
    comparisons with the best (Bonferroni) and paired differences of variance `variance`, n is
    the least with z * sqrt(variance / n) <= D, z the normal quantile at 1 - (1 - confidence) /
    (count - 1) (Nelson and Matejcik's paired two-stage rule, with the variance known)."""
    from statistics import NormalDist
    z = NormalDist().inv_cdf(1 - (1 - confidence) / (count - 1))
    return max(2, math.ceil(z * z * variance / within ** 2))
