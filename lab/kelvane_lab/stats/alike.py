"""Configurations that play alike, found and proven before a selection enters them once.

Every configuration plays a short first stage; those whose every session (the caller's key of
each one's sessions: index, ending, result) was the same form a group. The members of a group of
two or more play on, stage by stage on the same sessions, and a member that plays a stage
differently leaves with those it played that stage alike with (a group of its own). A group is
proven once its members have played alike `tie_sessions` sessions: a configuration whose figure
(bounded by a spread: 1 for 0/1 outcomes) is D from another's differs from it in at least a share
D / spread of the sessions, so that many sessions without a difference happen with a chance of at
most (1 - D / spread)^r. Its bound is a share of the error split over the count - 1 pairs with
the best (Bonferroni), as selection.py's tie rule: the best is merged with a configuration D
behind it with a chance of at most that share, whatever the order of the configurations.

The sessions are a span of their own, from `start` on (the caller puts it past every session the
selection plays), so the selection's sessions are independent of how the groups were found.
The parent holds a group number for each configuration; the keys of a stage are let go once it
is fed."""
import numpy as np

from .selection import SelectionError, tie_sessions

FIRST_STAGE = 50          # sessions every configuration plays: most plays part within a few


class Alike:
    """The groups of configurations playing alike among `count`, to be proven.

    within, spread: the zone D and the largest difference of two figures in one session;
    error: the share of the selection's error spent on the groups; start: the first session."""

    def __init__(self, count, within, spread, error, start=0, first_stage=FIRST_STAGE):
        if count < 2:
            raise SelectionError("one configuration: there is nothing to merge")
        self.count, self.start, self.first_stage = count, int(start), int(first_stage)
        self.error = float(error)
        self.tie_sessions = tie_sessions(within / spread, self.error / (count - 1))
        self.group = np.zeros(count, dtype=np.int64)     # all one group before any session
        self.played = 0                                  # sessions each member still in played
        self.total_sessions = 0

    @property
    def done(self):
        return self.played >= self.tie_sessions or len(self.playing()) == 0

    def playing(self):
        """The configurations that play the next stage, in number order: every one at first,
        then the members of groups of two or more."""
        if self.played == 0:
            return np.arange(self.count)
        sizes = np.bincount(self.group)
        return np.flatnonzero(sizes[self.group] > 1)

    def next_stage(self, stage=250):
        """(first session, sessions) of the next stage: the first stage's, then at most
        `stage`, never past the sessions that prove a group."""
        size = self.first_stage if self.played == 0 else stage
        return self.start + self.played, min(size, self.tie_sessions - self.played)

    def feed(self, keys, sessions):
        """One stage of playing(): keys[s] stands for playing()[s]'s every session of the stage
        (equal keys, the same play), `sessions` the stage's sessions. Members of a group whose
        keys differ part, each with those of the same key."""
        members = self.playing()
        if len(keys) != len(members):
            raise SelectionError(f"a stage is {len(members)} keys, not {len(keys)}")
        if self.done:
            raise SelectionError("the groups are proven: nothing more to play")
        fresh = int(self.group.max()) + 1      # each part a number no group has yet
        parts = {}
        for member, key in zip(members.tolist(), keys):
            place = (int(self.group[member]), key)
            self.group[member] = parts.setdefault(place, fresh + len(parts))
        _, self.group = np.unique(self.group, return_inverse=True)
        self.played += sessions
        self.total_sessions += sessions * len(members)

    def firsts(self):
        """The first member (lowest number) of each group, in number order."""
        _, first = np.unique(self.group, return_index=True)
        return np.sort(first)

    def members(self, number):
        """The members of `number`'s group, in number order."""
        return np.flatnonzero(self.group == self.group[number]).tolist()

    def memory_bytes(self):
        return self.group.nbytes
