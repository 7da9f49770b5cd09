"""The statistics of run --precision P: when chunk after chunk (the player's play_until) may stop,
once the ranking figure's 95% interval is at most ±P (points of a share, or money per session for
the mean), and how many sessions a precision would take with a count fixed in advance.

Looking after every chunk and stopping once an ordinary 95% interval is narrow enough would hold
the truth less often than 95%: the run would stop on the chunks where chance made it narrow. So
the stopping interval is a confidence sequence, valid at every look at once: Robbins' two-sided
normal mixture boundary on the running sum, over the running variance (the asymptotic confidence
sequence of Waudby-Smith, Arbour, Sinha, Kennedy and Ramdas, "Time-uniform central limit theory
and asymptotic confidence sequences", 2024): after n sessions of figures with variance s²,

    mean ± sqrt((v + rho) * (log(1 + v / rho) + 2 log(1 / alpha))) / n,   v = n s²

(`mixture_bound`: the two-sided normal mixture boundary of Howard, Ramdas, McAuliffe and Sekhon,
2021). rho tunes where the boundary is tightest; it is set from a pilot, the run's first chunk,
to the variance time at which the precision is expected, and the pilot's sessions are left out of
the sequence so that rho depends on none of the sessions it covers. The boundary is asymptotic
(its 95% holds as the sessions grow, as a t interval's does); bench/precision_bench.py measures
how often its final interval holds a basic form's exact chance.

Session i is still session i of the run: the chunks are played in order (several at once on
several workers), and the run stops at the first chunk, in chunk order, after which the interval
is narrow enough, so the sessions taken do not depend on the workers."""
import math
import statistics

from . import compare
from .intervals import Z95

METHOD = ("asymptotic confidence sequence (Robbins' normal mixture over the running variance; "
          "Waudby-Smith et al. 2024), looked at after every chunk")
ALPHA = 0.05
MAX_SESSIONS = 1_000_000        # the most a run with --precision plays unless --sessions says
UNITS = {"goal": "points", "ruin": "points", "mean": "per session"}


def mixture_rho(v_opt, alpha=ALPHA):
    """The normal mixture's rho that makes its two-sided boundary tightest at variance time
    v_opt."""
    log_alpha = math.log(1 / alpha)
    return v_opt / (2 * log_alpha + math.log(1 + 2 * log_alpha))


def mixture_bound(v, rho, alpha=ALPHA):
    """Robbins' two-sided normal mixture boundary on a sum at variance time v: the sum stays
    within ± this, at every v at once, with probability at least 1 - alpha."""
    return math.sqrt((v + rho) * (math.log(1 + v / rho) + 2 * math.log(1 / alpha)))


def figures_of(sessions, rank_by):
    """The ranking figure of each session in its reported unit: 100 or 0 (points) for a share,
    the result in units for the mean."""
    values = compare.per_session(sessions, rank_by)
    return values if rank_by == "mean" else [100 * v for v in values]


class Sequence:
    """The running confidence sequence of the mean of per-session figures, after a pilot."""

    def __init__(self, precision, rank_by, alpha=ALPHA):
        self.precision, self.rank_by, self.alpha = precision, rank_by, alpha
        self.rho = None
        self.n, self.mean, self.squares = 0, 0.0, 0.0      # Welford's running sums

    def _variance(self, n, mean, squares):
        if self.rank_by != "mean":
            # a share: the variance of 0/100 figures, kept off 0 (p nudged off 0 and 1)
            p = (mean / 100 * n + 0.5) / (n + 1)
            return 100 * 100 * p * (1 - p)
        return squares / (n - 1) if n > 1 else 0.0

    def tune(self, pilot):
        """Sets rho from the pilot's figures: tightest where the precision is expected."""
        n = len(pilot)
        mean = math.fsum(pilot) / n if n else 0.0
        variance = self._variance(n, mean, math.fsum((x - mean) ** 2 for x in pilot))
        # the variance time at which the interval reaches ±precision, about (3 s² / P)²
        v_opt = (3 * variance / self.precision) ** 2
        self.rho = mixture_rho(max(v_opt, 1e-9), self.alpha)

    def add(self, values):
        for x in values:
            self.n += 1
            delta = x - self.mean
            self.mean += delta / self.n
            self.squares += delta * (x - self.mean)

    def half_width(self):
        if self.n < 2 or self.rho is None:
            return math.inf
        v = self.n * self._variance(self.n, self.mean, self.squares)
        return mixture_bound(v, self.rho, self.alpha) / self.n

    def interval(self):
        h = self.half_width()
        return None if math.isinf(h) else [self.mean - h, self.mean + h]

    def reached(self):
        return self.half_width() <= self.precision

    def look(self, sessions):
        """Takes the next chunk's sessions, the first chunk as the pilot; True once the interval
        is narrow enough."""
        values = figures_of(sessions, self.rank_by)
        if self.rho is None:
            self.tune(values)
        else:
            self.add(values)
        return self.reached()


def found(sequence, sessions, most_sessions):
    """What the sequence found, for the report: `sessions` played (the pilot's among them), of
    `most_sessions` at most."""
    return {
        "precision": sequence.precision, "unit": UNITS[sequence.rank_by],
        "figure": sequence.rank_by, "method": METHOD, "confidence": 1 - sequence.alpha,
        "reached": sequence.reached(), "sessions": sessions,
        "pilot_sessions": sessions - sequence.n, "sequence_sessions": sequence.n,
        "mean": sequence.mean if sequence.n else None,
        "half_width": None if math.isinf(sequence.half_width()) else sequence.half_width(),
        "interval": sequence.interval(), "most_sessions": most_sessions}


# --- a count fixed in advance ---------------------------------------------------------------------
def sessions_for_share(share, half_width, z=Z95):
    """Sessions for a share's normal 95% interval to be ±half_width (both fractions):
    z² p (1 - p) / h², rounded up (statsmodels' samplesize_confint_proportion)."""
    return math.ceil(z * z * share * (1 - share) / half_width ** 2)


def sessions_for_mean(sd, half_width, z=Z95):
    return math.ceil((z * sd / half_width) ** 2)


def sample_sizes(sessions, rank_by, half_widths=(0.5, 1.0)):
    """{half width: sessions a fixed count would need} for the ranking figure, from the observed
    share or spread (points for a share, money per session for the mean); None where the figures
    do not vary."""
    values = compare.per_session(sessions, rank_by)
    if len(values) < 2:
        return {h: None for h in half_widths}
    if rank_by == "mean":
        sd = statistics.stdev(values)
        return {h: sessions_for_mean(sd, h) if sd > 0 else None for h in half_widths}
    p = math.fsum(values) / len(values)
    return {h: sessions_for_share(p, h / 100) if 0 < p < 1 else None for h in half_widths}


def sizes_json(sizes):
    return [{"half_width": h, "sessions": n} for h, n in sizes.items()]
