"""What one lab run is (LabConfig) and what it found (LabResult): every session on record (a
Sessions, in session order) and what the table noticed besides. A run is played in chunks; a
chunk's result and a whole run's result are the same kind of object, and absorbing the chunks in
their order gives the same sessions whoever played them."""
from dataclasses import dataclass, field

from .._simhost.table import cents
from .sessions import ENDINGS, Sessions

OUTCOMES = ENDINGS
OPTION_NAMES = ("family", "progression", "mode", "reset count", "wait count", "dummy spacing",
                "dummy type", "ultimate modes")
CHUNK_SESSIONS = 250


@dataclass
class LabConfig:
    options: list
    base_unit: object = 1
    initial_balance: object = 100
    goal: object = 10
    max_loss: object = 50
    sessions: int = 10000
    seed: int = 0
    chips: tuple = None          # the table's chips; the stand-in host's default table when None
    maxima: tuple = None         # the table's maxima (max_bets order); its default when None
    max_spins: int = 1_000_000   # a session still running after this many spins is given up
    sample_paths: int = 5
    chunk_sessions: int = CHUNK_SESSIONS
    recording: bytes = None      # recorded results to replay instead of a random wheel
    stream: str = ""             # the sessions' family: "" the run's own (streams.py)
    engine: str = "native"       # "native" (native.py) or "host" (the real
                                 # Kelvane_Strategy through the host contract): the same sessions

    def new_sessions(self):
        return Sessions(cents(self.initial_balance), cents(self.max_loss), cents(self.goal))


@dataclass
class LabResult:
    config: LabConfig
    sessions: Sessions = None     # every finished session, in session order
    paths: list = field(default_factory=list)     # (x series, y series) of the first sessions
    max_total: int = 0       # the largest total on the layout at one spin, cents
    capped: int = 0          # sessions given up at the spin cap (no ending, not in `sessions`)
    mismatches: int = 0      # sessions whose booked balance differs from the table's
    refused: int = 0         # clicks the table refused
    elapsed: float = 0.0
    chunks_done: int = 0
    chunks_total: int = 0
    recorded_spins: int = 0  # replay: results in the recording, and how many the sessions used
    used_spins: int = 0

    def __post_init__(self):
        if self.sessions is None:
            self.sessions = self.config.new_sessions()
        elif isinstance(self.sessions, dict):
            self.sessions = Sessions.from_plain(self.sessions)

    @property
    def finished(self):
        return len(self.sessions)

    @property
    def partial(self):
        return self.chunks_done < self.chunks_total

    def absorb(self, other):
        """Adds a chunk's sessions after the ones already here."""
        self.sessions.extend(other.sessions)
        self.paths += other.paths[:max(0, self.config.sample_paths - len(self.paths))]
        self.max_total = max(self.max_total, other.max_total)
        self.capped += other.capped
        self.mismatches += other.mismatches
        self.refused += other.refused
        self.chunks_done += other.chunks_done
        self.recorded_spins = max(self.recorded_spins, other.recorded_spins)
        self.used_spins += other.used_spins

    def to_plain(self):
        """The result's fields as plain values (the config aside), as they travel through Dask."""
        fields = {k: v for k, v in vars(self).items() if k != "config"}
        fields["sessions"] = self.sessions.to_plain()
        return fields
