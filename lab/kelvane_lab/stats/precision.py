"""run --precision P: play chunk after chunk until the ranking figure's 95% interval is at most
±P (points of a share, or money per session for the mean), and how many sessions a precision
would take with a count fixed in advance.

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
import multiprocessing
import statistics
import time
from dataclasses import replace

from ..engines import host
from ..engines.result import LabResult
from ..play import chunks
from ..play import pool as play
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


def _in_process(config, kelvane, build):
    kelvane = kelvane or host.kelvane_module(build)
    for k in range(chunks.chunk_count(config)):
        yield chunks.play_chunk(config, k, kelvane)


def _on_workers(config, workers, build):
    """The chunks in order, `2 x workers` of them played ahead; closing the generator ends the
    workers at once (the chunks played ahead are dropped)."""
    context = multiprocessing.get_context("spawn")
    pool = context.Pool(workers, initializer=play._init_worker, initargs=(build,))
    total, ahead, pending = chunks.chunk_count(config), 2 * workers, {}
    try:
        for k in range(total):
            for j in range(k, min(total, k + ahead)):
                if j not in pending:
                    pending[j] = pool.apply_async(play.play_task, ((0, j, config),))
            while True:
                try:
                    _, _, result = pending[k].get(timeout=play.POLL)
                    break
                except multiprocessing.TimeoutError:
                    continue
            del pending[k]
            yield result
        pool.close()
    finally:
        pool.terminate()
        pool.join()


def _on_cluster(config, client, slots, build, status, worker_timeout):
    """The chunks in order from a Dask cluster, a batch of 2 x slots at a time."""
    from ..play import cluster
    total, batch = chunks.chunk_count(config), max(2, 2 * slots)
    for first in range(0, total, batch):
        tasks = [(0, k, config) for k in range(first, min(total, first + batch))]
        played = {k: r for _, k, r in cluster.play(tasks, client, build, status=status,
                                                    worker_timeout=worker_timeout)}
        for k in sorted(played):
            yield played[k]


def play_until(config, sequence, *, workers=1, scheduler=None, build=None, kelvane=None,
               progress=None, status=None, worker_timeout=60.0):
    """Plays config's chunks in order until `sequence` is narrow enough or config.sessions are
    played; returns (result, play.Outcome, what the sequence found)."""
    if scheduler is not None:
        from ..play import cluster
        played = _on_cluster(config, scheduler, cluster.worker_threads(scheduler), build, status,
                             worker_timeout)
    elif workers > 1:
        played = _on_workers(config, workers, build)
    else:
        played = _in_process(config, kelvane, build)
    result = LabResult(config, chunks_total=chunks.chunk_count(config))
    outcome = play.Outcome()
    report = progress or (lambda done, total: None)
    started = time.perf_counter()
    report(0, None)
    try:
        for chunk in played:
            result.absorb(chunk)
            values = figures_of(chunk.sessions, sequence.rank_by)
            if sequence.rho is None:
                sequence.tune(values)
            else:
                sequence.add(values)
            report(result.chunks_done, None)
            if sequence.reached():
                break
    except KeyboardInterrupt:
        outcome.interrupted = True
    except play.WorkersGone as gone:
        outcome.stopped = str(gone)
    finally:
        played.close()
    result.elapsed = time.perf_counter() - started
    reached = sequence.reached()
    if reached:
        # stopped by the precision: the run is whole at the sessions it took
        result.config = replace(config, sessions=result.finished + result.capped)
        result.chunks_total = result.chunks_done
    pilot = result.finished - sequence.n
    return result, outcome, {
        "precision": sequence.precision, "unit": UNITS[sequence.rank_by],
        "figure": sequence.rank_by, "method": METHOD, "confidence": 1 - sequence.alpha,
        "reached": reached, "sessions": result.finished, "pilot_sessions": pilot,
        "sequence_sessions": sequence.n, "mean": sequence.mean if sequence.n else None,
        "half_width": None if math.isinf(sequence.half_width()) else sequence.half_width(),
        "interval": sequence.interval(), "most_sessions": config.sessions}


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


def play_with_bar(config, sequence, args, progress, **go):
    """play_until with the command's progress bar (as run and sweep show it)."""
    from ..commands.common import Progress
    go.update(worker_timeout=args.worker_timeout)
    if progress is not None or args.no_progress:
        return play_until(config, sequence, progress=progress, **go)
    shown = Progress()
    with shown.bar:
        return play_until(config, sequence, progress=shown.update, status=shown.status, **go)


def sizes_json(sizes):
    return [{"half_width": h, "sessions": n} for h, n in sizes.items()]
