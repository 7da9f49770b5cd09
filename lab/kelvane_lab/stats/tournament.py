"""Choosing the best of very many configurations: a knockout tournament (after Zhong and Hong,
2022) whose matches are two-configuration KN++ selections on paired sessions.

The configurations are drawn into a bracket (a permutation fixed by a seed) and paired off; each
pair plays a match, and the match's winner goes on to the next round, an odd one out goes on
unplayed. The bracket halves every round, so it ends after R = ceil(log2 k) rounds and no
configuration plays more than R matches. A match is KN++ with k = 2 (selection.py's bound, a
stage at a time, the variance updated after every stage) at the error alpha / R: the best, ahead
of every other by at least the zone D, loses one of its at most R matches with a chance of at most
alpha (Bonferroni over its matches), so it wins the tournament with a chance of at least
1 - alpha. That is the same promise as KN++ over all k at once, on the same assumptions.

Every match of a round plays fresh sessions: round r plays sessions from r * max_sessions on (rounded up to a whole stage), so
a match never sees the sessions that brought its two members there (a winner's sessions read
high), and the rounds' errors are independent. Within a round every match still on plays the
same next stage, the two members on the same sessions (their differences are paired).

Two members whose figures were the same in every session of their match are taken as tied after
tie_sessions (as in selection.py: a hundredth of the match's error); the first of the bracket goes
on. A match that reaches the budget (max_sessions) undecided sends on the better mean and leaves
both in the group not told apart: the best is then either the winner or in that group, with the
same confidence.

Memory: the parent holds, for each configuration, its sessions, sum and sum of squares (for its
figures) and its place in the bracket; for each match still on, 4 sums. 10^6 configurations take
about 80 MB (memory_bytes()), whatever the sessions. Tournament is fed stage by stage like
Selection; playing the sessions is the caller's."""
import math

import numpy as np

from .selection import TIE_SHARE, SelectionError, elimination_distance, h_squared, tie_sessions


def rounds_for(count):
    """The rounds a bracket of `count` takes: ceil(log2 count)."""
    return max(1, math.ceil(math.log2(count)))


def round_span(max_sessions, first_stage=250):
    """How far apart the rounds' sessions start: the budget of a match, in whole stages."""
    return -(-max_sessions // first_stage) * first_stage


def past_every_round(count, max_sessions, first_stage=250):
    """The first session past every round of a tournament of at most `count` configurations."""
    return rounds_for(count) * round_span(max_sessions, first_stage)


class Tournament:
    """The state of one tournament over `count` configurations.

    within, confidence, max_sessions, spread: as for Selection (max_sessions is required here: it
    is the most a match plays, and it sets where each round's sessions start). seed: fixes the
    bracket (the same seed, the same draw)."""

    def __init__(self, count, within, confidence=0.95, max_sessions=100_000, spread=None,
                 seed=0, first_stage=250):
        if count < 2:
            raise SelectionError("one configuration: there is nothing to choose")
        if not within > 0 or not math.isfinite(within):
            raise SelectionError(f"the indifference zone must be above 0, not {within}")
        if not 0.5 < confidence < 1:
            raise SelectionError(f"the confidence must lie between 0.5 and 1, not {confidence}")
        if max_sessions is None or max_sessions < first_stage:
            raise SelectionError("a tournament needs a budget of at least one stage a match")
        self.count, self.within, self.confidence = count, float(within), float(confidence)
        self.max_sessions, self.spread = int(max_sessions), spread
        self.rounds = rounds_for(count)
        alpha = (1 - self.confidence) / self.rounds          # each match's error
        self.match_error = alpha
        tie_error = 0.0 if spread is None else TIE_SHARE * alpha
        self.kn_confidence = 1 - (alpha - tie_error)         # KN++ with k = 2
        self.tie_sessions = None if spread is None else tie_sessions(self.within / spread,
                                                                     tie_error)
        self.sessions = np.zeros(count, dtype=np.int64)
        self._sums = np.zeros(count)
        self._squares = np.zeros(count)
        self.dropped_at = np.zeros(count, dtype=np.int32)     # the round it lost (0: not)
        self.dropped_by = np.full(count, -1, dtype=np.int64)
        self.tied = np.zeros(count, dtype=bool)
        self.lost_variance = np.zeros(count)    # S^2 of the paired differences of the match lost
        self.undecided = []          # pairs of matches that reached the budget
        self.round = 0
        self.stage = 0               # stages (or parts of stages) fed in all
        self.history = []            # configurations still in after each round
        # Each round's sessions start at a whole stage, so a stage is whole chunks of sessions.
        self.round_span = round_span(self.max_sessions, first_stage)
        self._bracket = np.random.default_rng(seed).permutation(count)
        self._start_round()

    # --- the round ---------------------------------------------------------------------------------
    def _start_round(self):
        self.round += 1
        bracket = self._bracket
        pairs = len(bracket) // 2
        self._a, self._b = bracket[0:2 * pairs:2].copy(), bracket[1:2 * pairs:2].copy()
        self._bye = bracket[2 * pairs:].copy()
        self._on = np.ones(pairs, dtype=bool)                 # matches still playing
        self._winner = np.full(pairs, -1, dtype=np.int64)
        self._n = np.zeros(pairs, dtype=np.int64)              # sessions each match played
        self._sum_a = np.zeros(pairs)
        self._sum_b = np.zeros(pairs)
        self._apart = np.zeros(pairs)                         # sum of squared differences

    @property
    def done(self):
        return len(self._bracket) == 1

    def chosen(self):
        """The configuration chosen once the tournament is done (the bracket's last)."""
        return int(self._bracket[0]) if self.done else None

    def group(self):
        """The chosen one and every member of a match that reached the budget undecided."""
        if not self.done:
            return None
        members = [self.chosen()]
        for a, b in self.undecided:
            members += [m for m in (a, b) if m not in members]
        return members

    def live(self):
        """The matches still on (numbers within the round)."""
        return np.flatnonzero(self._on)

    def playing(self, matches=None):
        """The configurations of the matches (by default every match still on), in the order
        feed() takes their columns: the matches' first members, then their second members."""
        matches = self.live() if matches is None else np.asarray(matches)
        return np.concatenate([self._a[matches], self._b[matches]])

    def next_stage(self, stage=250):
        """(first session, sessions) of the next stage: the round's sessions go on where its
        matches stopped, a stage at most, never past the budget. Every match still on has
        played as many as the others once a stage has been fed to all of them."""
        played = int(self._n[self._on].max())
        return (self.round - 1) * self.round_span + played, min(stage,
                                                                  self.max_sessions - played)

    def feed(self, values, matches=None):
        """One stage of some matches still on (by default all): values[j, s] is
        playing(matches)[s]'s figure in the stage's j-th session (larger better). A stage may be
        fed in parts, each match once. Returns the configurations that lost a match."""
        values = np.asarray(values, dtype=float)
        on = self.live() if matches is None else np.asarray(matches, dtype=np.int64)
        if not self._on[on].all():
            raise SelectionError("a stage for a match that is over")
        if values.ndim != 2 or values.shape[1] != 2 * len(on) or len(values) == 0:
            raise SelectionError(f"a stage is sessions x {2 * len(on)} members, not "
                                 f"{values.shape}")
        if (self._n[on] == 0).any() and len(values) < 2:
            raise SelectionError("a match's first stage needs at least 2 sessions")
        if (self._n[on] + len(values) > self.max_sessions).any():
            raise SelectionError(f"the stage passes the budget of {self.max_sessions} a match")
        self.stage += 1
        a_values, b_values = values[:, :len(on)], values[:, len(on):]
        members = np.concatenate([self._a[on], self._b[on]])
        np.add.at(self.sessions, members, len(values))
        np.add.at(self._sums, members, values.sum(axis=0))
        np.add.at(self._squares, members, (values ** 2).sum(axis=0))
        self._n[on] += len(values)
        self._sum_a[on] += a_values.sum(axis=0)
        self._sum_b[on] += b_values.sum(axis=0)
        self._apart[on] += ((a_values - b_values) ** 2).sum(axis=0)
        lost = self._judge(on)
        if not self._on.any():
            self._next_round()
        return lost

    def _judge(self, on):
        n = self._n[on]
        a, b = self._a[on], self._b[on]
        diff = self._sum_a[on] - self._sum_b[on]
        variance = np.maximum(0.0, (self._apart[on] - diff * diff / n) / (n - 1))
        h2 = h_squared(self.kn_confidence, 2, n)
        distance = elimination_distance(self.within, h2, variance, n)
        lead = diff / n                                  # how far a is ahead of b
        a_wins, b_wins = lead > distance, -lead > distance
        lost = []
        self.lost_variance[a] = self.lost_variance[b] = variance
        self._close(on[a_wins], b[a_wins], a[a_wins], lost)
        self._close(on[b_wins], a[b_wins], b[b_wins], lost)
        rest = ~(a_wins | b_wins)
        if self.tie_sessions is not None:
            never_apart = rest & (n >= self.tie_sessions) & (self._apart[on] == 0)
            self.tied[b[never_apart]] = True
            self._close(on[never_apart], b[never_apart], a[never_apart], lost)
            rest &= ~never_apart
        rest &= n >= self.max_sessions                   # the budget: the better mean goes on
        if rest.any():
            ahead = rest & (lead >= 0)
            for a_i, b_i in zip(a[rest], b[rest]):
                self.undecided.append((int(a_i), int(b_i)))
            self._close(on[ahead], b[ahead], a[ahead], lost)
            behind = rest & ~ahead
            self._close(on[behind], a[behind], b[behind], lost)
        return lost

    def _close(self, matches, losers, winners, lost):
        self._on[matches] = False
        self._winner[matches] = winners
        self.dropped_at[losers] = self.round
        self.dropped_by[losers] = winners
        lost += [int(x) for x in losers]

    def _next_round(self):
        self._bracket = np.concatenate([self._winner, self._bye])
        self.history.append(len(self._bracket))
        if not self.done:
            self._start_round()

    # --- the figures -------------------------------------------------------------------------------
    def totals(self, i):
        """(sessions, sum, sum of squares) of configuration i's figures over all it played."""
        return int(self.sessions[i]), float(self._sums[i]), float(self._squares[i])

    def means(self):
        with np.errstate(invalid="ignore", divide="ignore"):
            return self._sums / self.sessions

    @property
    def total_sessions(self):
        return int(self.sessions.sum())

    def flat_variance(self):
        """The largest paired variance between the chosen one and a configuration it beat."""
        beaten = self.dropped_by == self.chosen()
        return float(self.lost_variance[beaten].max()) if beaten.any() else 0.0

    def memory_bytes(self):
        """What the parent holds for the procedure, in bytes."""
        arrays = [self.sessions, self._sums, self._squares, self.dropped_at, self.dropped_by,
                  self.tied, self.lost_variance, self._bracket, self._a, self._b, self._bye, self._on, self._winner,
                  self._sum_a, self._sum_b, self._apart]
        return sum(x.nbytes for x in arrays)
