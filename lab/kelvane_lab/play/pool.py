"""The player's local worker processes (the 'spawn' start method, the same on every platform),
each reached through a pipe of its own: a chunk is handed to an idle worker and its answer read when
it comes, in any order or in order with a few played ahead; the parent looks at them often enough
that Ctrl+C is seen within a fraction of a second, and a pool's start holds Ctrl+C back.

The workers share no lock with the parent or with each other, so a pool ended at once (Ctrl+C, an
error, enough played) simply ends its processes. multiprocessing.Pool cannot be ended so: its
terminate() can hang for good when it ends a worker that holds its result queue's lock, which
short chunks make likely. A worker that dies on its own ends the play with BrokenProcessPool, where
a Pool would wait for it for ever.

One parent takes in every worker's answers, so what a chunk costs it besides the play bounds how
many workers it can keep busy: a message carries a group of chunks (up to GROUP_SESSIONS sessions,
fewer near the end so the last groups end together), and the chunks come back as plain arrays
(cluster.compact), which read many times faster than a pickled LabResult."""
import contextlib
import multiprocessing
import os
import signal
import threading
import traceback
from concurrent.futures.process import BrokenProcessPool
from multiprocessing import connection as connections

from .. import engines
from ..engines import host, native
from .cluster import compact, expanded

POLL = 0.2     # seconds between looks at the workers, so Ctrl+C is seen on every platform
# Sessions a message carries at most: a few hundredths of a second of short sessions, so the
# parent reads a few messages a second from each worker whatever the chunks' size.
GROUP_SESSIONS = 2000
SPREAD = 4     # at least as many groups a worker in what is left, so the last ones end together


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


def play_group(message):
    """(kept, a group of tasks as play_task takes them) -> (run number, first session, kept(the
    result), or the result as cluster.compact makes it when kept is None) of each task, in the
    group's order."""
    kept, group = message
    shown = compact if kept is None else kept
    return [(number, first, shown(result)) for number, first, result in map(play_task, group)]


def group_sessions(left, workers):
    """The most sessions the next group holds, `left` sessions not yet handed out."""
    return min(GROUP_SESSIONS, -(-left // (SPREAD * workers)))


def group_end(tasks, following, most_sessions, may_hand_out):
    """Where the group starting at task `following` ends: one task at least, then those after it
    that may be handed out while the group holds at most `most_sessions` sessions."""
    end, sessions = following + 1, tasks[following][2]
    while (end < len(tasks) and may_hand_out(end)
           and sessions + tasks[end][2] <= most_sessions):
        sessions += tasks[end][2]
        end += 1
    return end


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
        # The tracker starts with the first spawned worker and unblocks SIGINT once it has
        # started its own process: started first, it leaves the block below in place.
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


class RemoteTraceback(Exception):
    """The worker's traceback, set as the cause of the error it raised."""

    def __str__(self):
        return self.args[0]


def _serve(pipe, build):
    """A worker: plays the groups of tasks it is sent until None or the parent's end; answers
    (True, play_group's answer) or (False, the error, its traceback). An error in setting up is the
    answer to every task, so the parent raises it."""
    try:
        _init_worker(build)
        failed = None
    except Exception as error:
        failed = (False, error, traceback.format_exc())
    while True:
        try:
            task = pipe.recv()
        except EOFError:
            return
        if task is None:
            return
        answer = failed
        if answer is None:
            try:
                answer = (True, play_group(task))
            except Exception as error:
                answer = (False, error, traceback.format_exc())
        try:
            pipe.send(answer)
        except OSError:                    # the parent is gone
            return
        except Exception:                  # an error that cannot be pickled: its words instead
            pipe.send((False, RuntimeError(repr(answer[1])), answer[-1]))


class _Worker:
    def __init__(self, context, build):
        self.pipe, theirs = context.Pipe()
        self.process = context.Process(target=_serve, args=(theirs, build), daemon=True)
        self.process.start()
        theirs.close()

    def hand(self, task):
        try:
            self.pipe.send(task)
        except OSError:
            raise self.broken() from None

    def answer(self):
        try:
            if not self.pipe.poll():       # ready by its process's end alone: nothing will come
                raise EOFError
            answer = self.pipe.recv()
        except (EOFError, OSError):
            raise self.broken() from None
        if not answer[0]:
            error = answer[1]
            error.__cause__ = RemoteTraceback(answer[2])
            raise error
        return answer[1]

    def broken(self):
        self.process.join(1)
        return BrokenProcessPool("a worker process ended unexpectedly (exit code "
                                 f"{self.process.exitcode})")


class LocalPool:
    """`workers` worker processes loading the Kelvane module and the native module from `build`.
    A generator of it stopped early (Ctrl+C, an error, enough played) ends the workers at once:
    the chunks still running are dropped; the pool is then `closed` and a new one is needed."""

    def __init__(self, workers, build):
        self.workers, self.closed, self._workers = workers, False, []
        context = multiprocessing.get_context("spawn")
        try:
            with _interrupt_held():
                for _ in range(workers):
                    self._workers.append(_Worker(context, build))
        except BaseException:
            self.close(at_once=True)
            raise

    def _played(self, tasks, may_hand_out, grouped, kept=None):
        """Yields (task number, play_task's answer, its result replaced by kept(result) when
        `kept` is given) as the workers finish; task i is handed to an idle worker, in the tasks'
        order, once may_hand_out(i) says so; several at a time when `grouped` (see
        GROUP_SESSIONS)."""
        idle, busy, following = list(self._workers), {}, 0
        left = sum(task[2] for task in tasks)         # sessions not yet handed out

        def hand_out():
            nonlocal following, left
            while idle and following < len(tasks) and may_hand_out(following):
                most = group_sessions(left, self.workers) if grouped else 0
                end = group_end(tasks, following, most, may_hand_out)
                worker = idle.pop()
                worker.hand((kept, tasks[following:end]))
                busy[worker.pipe] = worker, following
                left -= sum(task[2] for task in tasks[following:end])
                following = end

        while following < len(tasks) or busy:
            hand_out()
            # A worker's pipe says when its answer comes; its process's sentinel, when it dies
            # without one (a dead peer's pipe need not wake the wait on every platform).
            ends = {worker.process.sentinel: pipe for pipe, (worker, _) in busy.items()}
            came = []
            for ready in connections.wait([*busy, *ends], timeout=POLL):
                pipe = ends.get(ready, ready)
                if pipe not in busy:       # its pipe and its sentinel both ready: taken already
                    continue
                worker, start = busy.pop(pipe)
                came.append((start, worker.answer()))
                idle.append(worker)
            hand_out()                     # the workers play on while their answers are read
            for start, answers in came:
                for number, (run, first, shown) in enumerate(answers, start):
                    yield number, (run, first, shown if kept is not None
                                   else expanded(tasks[number][3], shown))

    def unordered(self, tasks, kept=None):
        """Yields play_task's answers as the workers finish them; with `kept` (a function that
        pickles: the workers run it), kept(result) in place of each result, so only what the
        caller keeps travels back."""
        return self._ended_at_once_unless_whole(
            answer for _, answer in self._played(tasks, lambda number: True, grouped=True,
                                                 kept=kept))

    def in_order(self, tasks, ahead):
        """Yields play_task's answers in the tasks' order, at most `ahead` tasks from the one
        awaited on handed out."""
        return self._ended_at_once_unless_whole(self._ordered(tasks, ahead))

    def _ordered(self, tasks, ahead):
        awaited, came = 0, {}
        played = self._played(tasks, lambda number: number < awaited + ahead, grouped=False)
        with contextlib.closing(played):
            for awaited in range(len(tasks)):
                while awaited not in came:
                    number, answer = next(played)
                    came[number] = answer
                yield came.pop(awaited)

    def _ended_at_once_unless_whole(self, answers):
        whole = False
        try:
            yield from answers
            whole = True
        finally:
            if not whole:
                self.close(at_once=True)

    def close(self, at_once=False):
        if self.closed:
            return
        self.closed = True
        for worker in self._workers:
            if at_once:
                worker.process.terminate()
            else:
                with contextlib.suppress(OSError):
                    worker.pipe.send(None)
        for worker in self._workers:
            worker.process.join()
            worker.pipe.close()
