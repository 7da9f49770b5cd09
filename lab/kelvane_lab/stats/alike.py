"""Configurations that play alike, found and proven before a selection enters them once.

Every configuration plays a short first stage; those whose every session (the caller's key of
each one's sessions: index, ending, result) was the same form a group. The members of a group of
m >= 2 play on, stage by stage on the same sessions, and a member that plays a stage differently
leaves with those it played that stage alike with (a group of its own). A stage runs to the
proof of the last group still playing, 250 sessions at most, and a group whose proof ends sooner
plays only up to it: each group is parted by its members' play up to its own proof, however the
stages fall, and the groups still proving are visited once a stage, not once a proof (groups of
many sizes have proofs a session or two apart). The group is proven once
its members have played alike prove(m) sessions after the first stage: a configuration whose
figure (bounded by a spread: 1 for 0/1 outcomes) is D from another's differs from it in at least
a share D / spread of the sessions, so r fresh sessions without a difference happen with a chance
of at most (1 - D / spread)^r, and prove(m) makes that at most error / (m - 1) for each of the
m - 1 others of the best's group (Bonferroni). Whatever the first stage grouped with the best, and
whatever the order of the configurations, the best is merged with a configuration D behind it with
a chance of at most `error`. The first stage only finds the groups; the proof counts none of its
sessions, so the sessions a group plays grow with the log of its own size, not of the count.

A group whose proof would pass `most` sessions (a configuration's budget) is not merged: its
members are entered one by one.

The sessions are a span of their own, from `start` on (the caller puts it past every session the
selection plays), so the selection's sessions are independent of how the groups were found.
The parent holds a group number and a target for each configuration (16 bytes); a stage's keys
(16-byte digests from the caller) and their sort, about 60 bytes a configuration playing it, are
let go once it is fed."""
import numpy as np

from .selection import SelectionError, tie_sessions

FIRST_STAGE = 50          # sessions every configuration plays: most plays part within a few


class Alike:
    """The groups of configurations playing alike among `count`, to be proven.

    within, spread: the zone D and the largest difference of two figures in one session;
    error: the share of the selection's error spent on the groups; start: the first session;
    most: the most sessions a configuration may play here (None: no bound)."""

    def __init__(self, count, within, spread, error, start=0, first_stage=FIRST_STAGE,
                 most=None):
        if count < 2:
            raise SelectionError("one configuration: there is nothing to merge")
        self.count, self.start, self.first_stage = count, int(start), int(first_stage)
        self.share, self.error, self.most = within / spread, float(error), most
        self.group = np.zeros(count, dtype=np.int64)     # all one group before any session
        self.target = np.zeros(count, dtype=np.int64)    # the sessions that prove its group
        self.played = 0                                  # sessions of the stages so far
        self.total_sessions = 0

    def prove(self, size):
        """Sessions after the first stage that prove a group of `size` found by it."""
        return tie_sessions(self.share, self.error / (size - 1))

    @property
    def done(self):
        return self.played > 0 and len(self.playing()) == 0

    def playing(self):
        """The configurations that play the next stage, in number order: every one at first,
        then the members of groups of two or more not yet proven."""
        if self.played == 0:
            return np.arange(self.count)
        sizes = np.bincount(self.group)
        return np.flatnonzero((sizes[self.group] > 1) & (self.target > self.played))

    def next_stage(self, stage=250):
        """(first session, sessions) of the next stage: the first stage's, then at most
        `stage`, up to the proof of the last group still playing. Each member plays its own
        share of it (counts()): a group whose proof ends sooner stops there, so a stage need not
        end at every group's proof, and the groups playing are visited once a stage, not once a
        proof."""
        if self.played == 0:
            return self.start, self.first_stage
        left = int(self.target[self.playing()].max()) - self.played
        return self.start + self.played, min(stage, left)

    def counts(self, sessions):
        """The sessions each of playing() plays of a stage of `sessions` from next_stage():
        all of them, or up to its group's proof. A group's members share one proof, so they
        play the same sessions."""
        members = self.playing()
        if self.played == 0:
            return np.full(len(members), sessions, dtype=np.int64)
        return np.minimum(sessions, self.target[members] - self.played)

    def feed(self, keys, sessions):
        """One stage of playing(): keys[s] (bytes, all of one length) stands for playing()[s]'s
        every session of the stage, counts(sessions)[s] of them (equal keys, the same play),
        `sessions` the stage's from next_stage(). Members of a group whose keys differ part,
        each with those of the same key."""
        members = self.playing()
        if self.done:
            raise SelectionError("the groups are proven: nothing more to play")
        if len(keys) != len(members):
            raise SelectionError(f"a stage is {len(members)} keys, not {len(keys)}")
        counts = self.counts(sessions)
        # each part a number no group has yet
        self.group[members] = int(self.group.max()) + 1 + _parts(self.group[members], keys)
        _, self.group = np.unique(self.group, return_inverse=True)
        first = self.played == 0
        self.played += sessions
        self.total_sessions += int(counts.sum())
        if first:
            self._set_targets()

    def _set_targets(self):
        """Each group the first stage found: the sessions that prove it, or parted when they
        would pass `most`."""
        sizes = np.bincount(self.group)
        for size in np.unique(sizes[sizes > 1]).tolist():
            target = self.first_stage + self.prove(size)
            members = np.flatnonzero(sizes[self.group] == size)
            if self.most is not None and target > self.most:
                self.group[members] = self.group.max() + 1 + np.arange(len(members))
            else:
                self.target[members] = target
        _, self.group = np.unique(self.group, return_inverse=True)

    def firsts(self):
        """The first member (lowest number) of each group, in number order."""
        _, first = np.unique(self.group, return_index=True)
        return np.sort(first)

    def members(self, number):
        """The members of `number`'s group, in number order."""
        return np.flatnonzero(self.group == self.group[number]).tolist()

    def memory_bytes(self):
        return self.group.nbytes + self.target.nbytes


def _parts(groups, keys):
    """A number for each (group, key) pair, the same for the same pair: the keys read as
    8-byte words and sorted with the group (numpy's sort of bytes is several times slower)."""
    keys = np.asarray(keys, dtype=bytes)
    count, width = len(keys), max(1, keys.dtype.itemsize)
    raw = np.zeros((count, -(-width // 8) * 8), dtype=np.uint8)
    raw[:, :keys.dtype.itemsize] = np.frombuffer(keys.tobytes(), np.uint8).reshape(
        count, keys.dtype.itemsize)
    words = raw.view(np.uint64)
    order = np.lexsort([*words.T[::-1], groups])          # the group first, then the words
    sorted_groups, sorted_words = groups[order], words[order]
    starts = np.ones(count, dtype=bool)
    starts[1:] = (sorted_groups[1:] != sorted_groups[:-1]) | (
        sorted_words[1:] != sorted_words[:-1]).any(axis=1)
    part = np.empty(count, dtype=np.int64)
    part[order] = np.cumsum(starts) - 1
    return part
