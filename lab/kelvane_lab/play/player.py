"""The one player: every command plays its sessions through it. It plays a list of
configurations over a range of sessions (first session, count), in chunks, in this process, on
local worker processes (pool.py) or on a Dask cluster (cluster.py), and stays open from call to
call (a selection's stages, a sweep and its confirmation). Chunks come back in any order and are
put together in their own order, so the figures do not depend on where or by how many workers
they were played.

Handled here once: the engine (the player's, else each configuration's), the build folder every
process loads its modules from, the stream of sessions, progress and what a Dask run waits for,
Ctrl+C (held back while the pool starts; the chunks done so far make up a partial result) and a
cluster left without workers (the run ends as Ctrl+C ends it, saying why)."""
import contextlib
import dataclasses
import functools
import os
import time
from pathlib import Path

from .. import engines
from ..engines import host, native
from ..engines.result import LabResult
from . import chunks, cluster
from .pool import LocalPool


class Outcome:
    """How a play ended: whole, interrupted (Ctrl+C), or stopped for want of workers (`stopped`
    says why). True when the play is partial."""

    def __init__(self, interrupted=False, stopped=None):
        self.interrupted, self.stopped = interrupted, stopped

    @property
    def partial(self):
        return self.interrupted or self.stopped is not None

    __bool__ = partial.fget

    def exit_code(self):
        return 130 if self.interrupted else (1 if self.stopped else 0)


class Player:
    """Plays on `workers` local processes, or on the Dask scheduler `scheduler` (an address, or a
    client the caller keeps); `workers` is then the cluster's task slots. `engine` replaces each
    configuration's engine when given. `progress(done, total)` is called as chunks come in (total
    None when the play stops once it has enough), `status(text)` says what a Dask run waits for
    (None once it goes on), and each play runs inside `showing()` (a progress bar's display).
    Use it as a context manager: it ends its workers at the end, at once after an error."""

    def __init__(self, *, workers=1, scheduler=None, build=None, engine=None, kelvane=None,
                 progress=None, status=None, showing=None, worker_timeout=60.0):
        build = build or os.environ.get("KELVANE_BUILD_DIR")
        self.build = str(Path(build).resolve()) if build else None   # the same for every worker
        native.use_build(self.build)
        self.engine, self.kelvane, self.worker_timeout = engine, kelvane, worker_timeout
        self.progress = progress or (lambda done, total: None)
        self.status = status
        self.showing = showing or contextlib.nullcontext
        self.client, self._own_client, self._pool = None, False, None
        self._pace = cluster.Pace()      # the cluster's batches sized by what it has shown
        self.workers = workers
        if scheduler is not None:
            self._own_client = isinstance(scheduler, str)
            self.client = cluster.connect(scheduler) if self._own_client else scheduler
            self.workers = cluster.worker_threads(self.client)

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        self.close(at_once=kind is not None)

    def close(self, at_once=False):
        if self._pool is not None:
            self._pool.close(at_once)
            self._pool = None
        if self._own_client:
            self.client.close()
            self.client, self._own_client = None, False

    # --- plays ------------------------------------------------------------------------------------
    def play(self, configs, first=0, count=None, *, stream=None, chunk_sessions=None,
             kept=None):
        """Sessions first .. first + count - 1 of every configuration (count None: up to its
        sessions; a list: one count each), in chunks of `chunk_sessions` (its own when None), from `stream` (its own when
        None). Returns (a LabResult each, in the configurations' order; the Outcome); with
        `kept`, kept(LabResult) each in place of it, taken as soon as the configuration's
        sessions are all in, so the parent holds no more of them than the caller keeps. `kept`
        must pickle (a module's function, or a functools.partial of one): where every
        configuration's sessions are one chunk, the local workers run it."""
        keep = kept or (lambda result: result)
        configs = [self._settled(config, stream) for config in configs]
        counts = count if isinstance(count, list) else [count] * len(configs)
        cut = [chunks.pieces(config, first, each, chunk_sessions)
               for config, each in zip(configs, counts)]
        tasks = [(number, at, size, config) for number, config in enumerate(configs)
                 for at, size in cut[number]]
        held, whole = [{} for _ in configs], {}
        # Kept by the workers, each chunk comes back as the little the caller keeps of it.
        kept_there = (kept is not None and all(len(pieces) == 1 for pieces in cut)
                      and self._kept_there(tasks))

        def merged(number):
            result = LabResult(configs[number], chunks_total=len(cut[number]))
            for at in sorted(held[number]):
                result.absorb(held[number][at])
            return result

        def take(item, done):
            number, at, result = item
            if kept_there:
                whole[number] = result
            elif len(cut[number]) == 1:      # a run of one chunk is that chunk
                whole[number] = keep(result)
            else:
                held[number][at] = result
                if len(held[number]) == len(cut[number]):    # whole: merged now, chunks let go
                    whole[number] = keep(merged(number))
                    held[number].clear()
            self.progress(done, len(tasks))

        outcome, elapsed = self._run(
            lambda: self._unordered(tasks, kept if kept_there else None), take, len(tasks))
        results = [whole[number] if number in whole else keep(merged(number))
                   for number in range(len(configs))]
        for result in results if kept is None else ():
            result.elapsed = elapsed
        return results, outcome

    def play_made(self, make, numbers, first, counts, *, chunk_sessions=None, kept):
        """kept(result) of sessions first .. first + counts[i] - 1 of make(numbers[i]), each in
        the numbers' order, and the Outcome, as play() gives them. On a Dask cluster, where each
        configuration's sessions are one chunk, the workers make the configurations (`make` must
        pickle as `kept` does): the parent handles numbers, not configurations."""
        sample = self._settled(make(numbers[0]), None) if numbers else None
        if (self.client is None or sample is None or sample.recording is not None
                or min(counts) < 1 or max(counts) > (chunk_sessions or sample.chunk_sessions)):
            return self.play([make(n) for n in numbers], first, list(counts),
                             chunk_sessions=chunk_sessions, kept=kept)
        made = make if self.engine is None else functools.partial(_with_engine, make,
                                                                   self.engine)
        tasks = [(at, first, count, number)
                 for at, (number, count) in enumerate(zip(numbers, counts))]
        whole = {}

        def take(item, done):
            whole[item[0]] = item[2]
            self.progress(done, len(tasks))

        outcome, _ = self._run(
            lambda: cluster.play(tasks, self.client, self.build, status=self.status,
                                 worker_timeout=self.worker_timeout, pace=self._pace,
                                 kept=kept, made=made, engine=sample.engine),
            take, len(tasks))
        return [whole.get(at) for at in range(len(tasks))], outcome

    def play_until(self, config, enough, *, stream=None):
        """The configuration's chunks in their order, absorbed one by one until `enough(chunk)`
        says so or its sessions are all played. Returns (the LabResult, the Outcome); chunks
        played ahead of the one that was enough are dropped."""
        config = self._settled(config, stream)
        cut = chunks.pieces(config)
        tasks = [(0, at, size, config) for at, size in cut]
        result = LabResult(config, chunks_total=len(cut))

        def take(item, done):
            result.absorb(item[2])
            stop = enough(item[2])
            self.progress(result.chunks_done, None)
            return stop

        outcome, result.elapsed = self._run(lambda: self._in_order(tasks), take, None)
        return result, outcome

    def _run(self, chunks_played, take, total):
        """Feeds what `chunks_played()` yields to `take(item, done)` until it is all in or take
        says enough; (the Outcome, the seconds it took). Ctrl+C (from the pool's start on) and a
        cluster left without workers end it with what came in."""
        outcome = Outcome()
        started = time.perf_counter()
        with self.showing():
            self.progress(0, total)
            try:
                played = chunks_played()
                with contextlib.closing(played):      # ends the workers however the loop ends
                    for done, item in enumerate(played, 1):
                        if take(item, done):
                            break
            except KeyboardInterrupt:
                outcome.interrupted = True
            except cluster.WorkersGone as gone:
                outcome.stopped = str(gone)
        return outcome, time.perf_counter() - started

    # --- where the chunks are played --------------------------------------------------------------
    def _settled(self, config, stream):
        changes = {}
        if self.engine is not None and config.engine != self.engine:
            changes["engine"] = self.engine
        if stream is not None and config.stream != stream:
            changes["stream"] = stream
        return dataclasses.replace(config, **changes) if changes else config

    def _here(self, tasks):
        self.kelvane = self.kelvane or host.kelvane_module(self.build)
        for number, first, count, config in tasks:
            yield number, first, engines.play_sessions(config, first, count, self.kelvane)

    def _local(self, workers):
        if self._pool is None or self._pool.closed:
            self._pool = LocalPool(workers, self.build)
        return self._pool

    def _on_cluster(self, tasks, kept=None):
        return cluster.play(tasks, self.client, self.build, status=self.status,
                            worker_timeout=self.worker_timeout, pace=self._pace, kept=kept)

    def _kept_there(self, tasks):
        """Whether these tasks are played by worker processes, local or the cluster's (see
        _unordered): they can run what a play keeps."""
        return self.client is not None or not self._played_here(tasks)

    def _played_here(self, tasks):
        return (self._pool is None or self._pool.closed) and min(self.workers, len(tasks)) <= 1

    def _unordered(self, tasks, kept=None):
        """The tasks' answers as they come; with `kept`, kept(result) in place of each result
        (by worker processes only: see _kept_there)."""
        if self.client is not None:
            return self._on_cluster(tasks, kept)
        if self._played_here(tasks):
            return self._here(tasks)
        return self._local(min(self.workers, len(tasks))).unordered(tasks, kept)

    def _in_order(self, tasks):
        if self.client is not None:
            return self._batches(tasks, max(2, 2 * self.workers))
        if self.workers > 1:
            return self._local(self.workers).in_order(tasks, 2 * self.workers)
        return self._here(tasks)

    def _batches(self, tasks, batch):
        """The tasks' answers in order from the cluster, a batch at a time."""
        for start in range(0, len(tasks), batch):
            with contextlib.closing(self._on_cluster(tasks[start:start + batch])) as played:
                by_first = {item[1]: item for item in played}
            for at in sorted(by_first):
                yield by_first[at]


def _with_engine(make, engine, number):
    """make(number) played on `engine` (the player's, over each configuration's own)."""
    config = make(number)
    return config if config.engine == engine else dataclasses.replace(config, engine=engine)


def play_configs(configs, **settings):
    """Every session of every configuration on a Player made with `settings` and closed after:
    (a LabResult each, the Outcome)."""
    with Player(**settings) as player:
        return player.play(configs)
