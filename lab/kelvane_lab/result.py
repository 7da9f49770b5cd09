"""What one lab run is (LabConfig) and what it found (LabResult): the sessions' outcomes and the
figures a player reads from them. A run is played in chunks; a chunk's result and a whole run's
result are the same kind of object, and absorbing the chunks in their order gives the same
figures whoever played them."""
from dataclasses import dataclass, field

OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")
OPTION_NAMES = ("family", "progression", "mode", "reset count", "wait count", "dummy spacing",
                "dummy type", "ultimate modes")
# Why a session stopped. The strategy records both of the last two as "Table Limit" (or "Tied"
# when the balance happens to be the initial one).
STOPS = ("goal", "below loss limit", "loss limit before a bet", "table maximum before a bet")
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
    chips: tuple = None          # the table's chips; simhost's default table when None
    maxima: tuple = None         # the table's maxima (max_bets order); simhost's default when None
    max_spins: int = 1_000_000   # a session still running after this many spins is given up
    sample_paths: int = 5
    chunk_sessions: int = CHUNK_SESSIONS
    recording: bytes = None      # recorded results to replay instead of a random wheel


@dataclass
class LabResult:
    config: LabConfig
    counts: dict = field(default_factory=lambda: {o: 0 for o in OUTCOMES})
    stops: dict = field(default_factory=lambda: {s: 0 for s in STOPS})
    table_limit_ends: dict = field(default_factory=lambda: {"loss limit": 0, "table maximum": 0})
    finals: list = field(default_factory=list)
    drawdowns: list = field(default_factory=list)
    spins: list = field(default_factory=list)
    staked: list = field(default_factory=list)    # per session, cents
    paths: list = field(default_factory=list)     # (x series, y series) of the first sessions
    max_area: float = 0.0
    max_total: float = 0.0
    capped: int = 0          # sessions given up at the spin cap (no outcome)
    mismatches: int = 0      # sessions whose booked balance differs from the table's
    refused: int = 0         # clicks the table refused
    elapsed: float = 0.0
    chunks_done: int = 0
    chunks_total: int = 0
    recorded_spins: int = 0  # replay: results in the recording, and how many the sessions used
    used_spins: int = 0
    settled: dict = None     # the figures, once the sessions' own values are let go

    def settle(self):
        """Keeps the figures and lets the per-session values go."""
        self.settled = self.figures()
        self.finals, self.drawdowns, self.spins, self.staked, self.paths = [], [], [], [], []

    @property
    def finished(self):
        return sum(self.counts.values())

    @property
    def partial(self):
        return self.chunks_done < self.chunks_total

    def absorb(self, other):
        """Adds a chunk's sessions after the ones already here."""
        for outcome, k in other.counts.items():
            self.counts[outcome] = self.counts.get(outcome, 0) + k
        for stop, k in other.stops.items():
            self.stops[stop] += k
        for stop, k in other.table_limit_ends.items():
            self.table_limit_ends[stop] += k
        self.finals += other.finals
        self.drawdowns += other.drawdowns
        self.spins += other.spins
        self.staked += other.staked
        self.paths += other.paths[:max(0, self.config.sample_paths - len(self.paths))]
        self.max_area = max(self.max_area, other.max_area)
        self.max_total = max(self.max_total, other.max_total)
        self.capped += other.capped
        self.mismatches += other.mismatches
        self.refused += other.refused
        self.chunks_done += other.chunks_done
        self.recorded_spins = max(self.recorded_spins, other.recorded_spins)
        self.used_spins += other.used_spins

    def figures(self):
        """The report's figures as plain values (shares and intervals in percent, money as is)."""
        if self.settled is not None:
            return self.settled
        from .stats import mean_interval, percentile, wilson
        n = self.finished
        c = self.config

        def share(k):
            low, high = wilson(k, n)
            return {"count": k, "share": 100 * k / n if n else 0.0, "ci95": [100 * low, 100 * high]}

        initial = round(c.initial_balance * 100)
        results = [round(f * 100) - initial for f in self.finals]    # cents, exact
        total, staked = sum(results), sum(self.staked)
        mean, half = mean_interval(results)
        fig = {
            "sessions": self.finished + self.capped, "requested": c.sessions, "finished": n,
            "capped": self.capped,
            "partial": self.partial,
            "chunks": {"done": self.chunks_done, "total": self.chunks_total},
            "shares": {outcome: share(k) for outcome, k in self.counts.items()},
            "risk_of_ruin": share(sum(1 for r in results if r < 0)),
            "result": {"mean": mean / 100, "ci95": [(mean - half) / 100, (mean + half) / 100],
                       "total": total / 100, "staked": staked / 100,
                       "return_on_stakes": total / staked if staked else 0.0},
            "stops": dict(self.stops),
            # The "Table Limit" outcome told apart: which limit stopped the session before a bet.
            "table_limit_ends": dict(self.table_limit_ends),
            "drawdown": {"mean": sum(self.drawdowns) / n if n else 0.0,
                         "worst": max(self.drawdowns, default=0.0)},
            "spins": {"median": percentile(self.spins, 50), "p95": percentile(self.spins, 95)},
            "largest_stake": {"one_area": self.max_area, "one_spin": self.max_total},
            "final_balance": {"mean": sum(self.finals) / n if n else 0.0,
                              "min": min(self.finals, default=0.0),
                              "max": max(self.finals, default=0.0)},
            "mismatches": self.mismatches, "refused_clicks": self.refused,
        }
        if c.recording is not None:
            fig["recording"] = {"spins": self.recorded_spins, "used": self.used_spins,
                                "whole_sessions": self.finished + self.capped}
        return fig
