"""The player's local worker processes (the 'spawn' start method, the same on every platform): a
pool started with Ctrl+C held back, chunks handed out in any order or in order with a few played
ahead, looked at often enough that Ctrl+C is seen within a fraction of a second."""
import contextlib
import multiprocessing
import os
import signal
import threading

from .. import engines
from ..engines import host, native

POLL = 0.2     # seconds between looks at the workers, so Ctrl+C is seen on every platform


def default_workers():
    """The cores this process may run on (as nproc counts them)."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0)) or 1
    return os.cpu_count() or 1


def play_task(task):
    """One chunk: (run number, first session, how many, config) -> (run number, first session,
    result)."""
    number, first, count, config = task
    return number, first, engines.play_sessions(config, first, count)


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


def _waited(result):
    """A pool result's value, looked for every POLL seconds."""
    while True:
        try:
            return result.get(timeout=POLL)
        except multiprocessing.TimeoutError:
            continue


class LocalPool:
    """`workers` worker processes loading the Kelvane module and the native module from `build`.
    A generator of it stopped early (Ctrl+C, an error, enough played) ends the workers at once:
    the chunks still running are dropped; the pool is then `closed` and a new one is needed."""

    def __init__(self, workers, build):
        self.workers = workers
        context = multiprocessing.get_context("spawn")
        with _interrupt_held():
            self._pool = context.Pool(workers, initializer=_init_worker, initargs=(build,))
        self.closed = False

    def unordered(self, tasks):
        """Yields play_task's answers as the workers finish them."""
        played = self._pool.imap_unordered(play_task, tasks)
        whole = False
        try:
            for _ in range(len(tasks)):
                while True:
                    try:
                        item = played.next(timeout=POLL)
                        break
                    except multiprocessing.TimeoutError:
                        continue
                yield item
            whole = True
        finally:
            if not whole:
                self.close(at_once=True)

    def in_order(self, tasks, ahead):
        """Yields play_task's answers in the tasks' order, `ahead` tasks handed out beyond the one
        awaited."""
        pending = {}
        try:
            for k in range(len(tasks)):
                for j in range(k, min(len(tasks), k + ahead)):
                    if j not in pending:
                        pending[j] = self._pool.apply_async(play_task, (tasks[j],))
                yield _waited(pending.pop(k))
        finally:
            if pending:
                self.close(at_once=True)

    def close(self, at_once=False):
        if self.closed:
            return
        self.closed = True
        if at_once:
            self._pool.terminate()
        else:
            self._pool.close()
        self._pool.join()
