"""Plays the chunks of one or more lab runs: in this process, in local worker processes (the
'spawn' start method, the same on every platform), or on an existing Dask cluster. Chunks come
back in any order and are put together in their own order, so the figures do not depend on where
or by how many workers they were played. Ctrl+C stops the run within a fraction of a second; the
chunks done so far make up a partial result."""
import contextlib
import multiprocessing
import os
import signal
import threading
import time
from pathlib import Path

from ..engines import host, native
from ..engines.result import LabResult
from . import chunks

POLL = 0.2     # seconds between looks at the workers, so Ctrl+C is seen on every platform


class WorkersGone(Exception):
    """The Dask cluster had no worker for longer than the run waits; says so in words."""


def default_workers():
    """The cores this process may run on (as nproc counts them)."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0)) or 1
    return os.cpu_count() or 1


def play_task(task):
    """One chunk of one run: (run number, chunk index, config) -> (run number, chunk index,
    result)."""
    number, index, config = task
    return number, index, chunks.play_chunk(config, index)


def _init_worker(build):
    # The parent handles Ctrl+C for the whole run and ends the workers itself. A Ctrl+C held
    # back since the worker started (see _interrupt_held) is dropped here, with SIGINT ignored.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    if hasattr(signal, "SIGBREAK"):
        signal.signal(signal.SIGBREAK, signal.SIG_IGN)
    if hasattr(signal, "pthread_sigmask"):
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})
    host.kelvane_module(build)
    native.use_build(build)


@contextlib.contextmanager
def _interrupt_held():
    """Ctrl+C held back while the pool starts its workers, then let through. On POSIX, SIGINT is
    blocked in this thread: a worker inherits the block, so a Ctrl+C to the process group while
    it is still starting (unpickling what the pool sends it) waits in it until _init_worker
    ignores it, instead of ending it with a traceback; here it arrives once the pool is whole,
    as the KeyboardInterrupt that ends the run. Elsewhere (Windows sends the workers nothing) a
    SIGINT meanwhile is noted and raised again once the pool is whole."""
    if hasattr(signal, "pthread_sigmask"):
        from multiprocessing import resource_tracker
        # The tracker starts with the pool's first lock and unblocks SIGINT once it has started
        # its own process: started first, it leaves the block below in place.
        resource_tracker.ensure_running()
        held = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
        try:
            yield
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, held)
        return
    previous = signal.getsignal(signal.SIGINT)
    if threading.current_thread() is not threading.main_thread() or not callable(previous):
        yield
        return
    noted = []
    signal.signal(signal.SIGINT, lambda signum, frame: noted.append(signum))
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)
    if noted:
        signal.raise_signal(signal.SIGINT)


class Run:
    """The runs of a set of configurations, their chunks and how far they got."""

    def __init__(self, configs):
        self.configs = list(configs)
        self.counts = [chunks.chunk_count(c) for c in self.configs]
        self.whole = {}          # run number -> its result, once all its chunks are in
        self.tasks = [(n, k, c) for n, c in enumerate(self.configs)
                      for k in range(chunks.chunk_count(c))]
        self.chunks = [{} for _ in self.configs]
        self.done = 0
        self.elapsed = 0.0

    def take(self, number, index, result):
        held = self.chunks[number]
        held[index] = result
        self.done += 1
        if len(held) == self.counts[number]:
            self.whole[number] = self._merge(number)
            held.clear()

    def _merge(self, number):
        result = LabResult(self.configs[number], chunks_total=self.counts[number])
        for index in sorted(self.chunks[number]):
            result.absorb(self.chunks[number][index])
        return result

    def results(self):
        out = [self.whole.get(number) or self._merge(number) for number in range(len(self.configs))]
        for result in out:
            result.elapsed = self.elapsed
        return out


class Outcome:
    """How a run ended: whole, interrupted (Ctrl+C), or stopped for want of workers (`stopped`
    says why). True when the run is partial."""

    def __init__(self, interrupted=False, stopped=None):
        self.interrupted, self.stopped = interrupted, stopped

    @property
    def partial(self):
        return self.interrupted or self.stopped is not None

    __bool__ = partial.fget

    def exit_code(self):
        return 130 if self.interrupted else (1 if self.stopped else 0)


def run_configs(configs, *, workers=1, scheduler=None, build=None, progress=None, kelvane=None,
                status=None, worker_timeout=60.0):
    """Plays every chunk of every configuration; returns (results in the configurations' order,
    an Outcome). `progress(done, total)` is called after each chunk; `status(text)` says what a
    Dask run waits for (None once it goes on). A Dask run with no worker for `worker_timeout`
    seconds ends as Ctrl+C does, with the chunks done so far."""
    run = Run(configs)
    outcome = Outcome()
    build = build or os.environ.get("KELVANE_BUILD_DIR")
    build = str(Path(build).resolve()) if build else None     # the same folder for every worker
    native.use_build(build)
    total = len(run.tasks)
    report = progress or (lambda done, total: None)
    started = time.perf_counter()
    report(0, total)
    try:
        if scheduler:
            from . import cluster
            played = cluster.play(run.tasks, scheduler, build, status=status,
                                  worker_timeout=worker_timeout)
        elif min(workers, total) <= 1:
            kelvane = kelvane or host.kelvane_module(build)
            played = ((n, k, chunks.play_chunk(c, k, kelvane)) for n, k, c in run.tasks)
        else:
            played = _play_locally(run.tasks, min(workers, total), build)
        with contextlib.closing(played):        # ends the workers however the loop ends
            for item in played:
                run.take(*item)
                report(run.done, total)
    except KeyboardInterrupt:
        outcome.interrupted = True
    except WorkersGone as gone:
        outcome.stopped = str(gone)
    run.elapsed = time.perf_counter() - started
    return run.results(), outcome


def _play_locally(tasks, workers, build):
    context = multiprocessing.get_context("spawn")
    pool = None
    try:
        with _interrupt_held():
            pool = context.Pool(workers, initializer=_init_worker, initargs=(build,))
        played = pool.imap_unordered(play_task, tasks)
        for _ in range(len(tasks)):
            while True:
                try:
                    item = played.next(timeout=POLL)
                    break
                except multiprocessing.TimeoutError:
                    continue
            yield item
        pool.close()
    finally:
        if pool is not None:  # at once: on Ctrl+C or an error the chunks still running are dropped
            pool.terminate()
            pool.join()
