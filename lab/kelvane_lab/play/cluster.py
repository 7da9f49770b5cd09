"""The player's chunks on an existing Dask cluster (dask.distributed).

The workers need the lab installed (pip install "kelvane[lab]") and, when the run names a CMake
build (--build or KELVANE_BUILD_DIR), that build at the same path. A task's chunks travel pickled
into bytes and its results as plain values (numbers, texts, lists, dicts, arrays), and this module
travels to the cluster by value: the scheduler need not have the lab. Start the workers
with one thread each (`dask worker ADDRESS --nthreads 1`), a process a core: a native chunk plays
without the interpreter lock, so its worker still answers the scheduler, but the host engine's
sessions and a batch's own bookkeeping hold it.

A Dask task costs the scheduler and the parent a few milliseconds whatever it holds, and a chunk
of the native engine plays in about as long: a task carries a batch of chunks (of many
configurations), about BATCH_SECONDS of play by the pace the cluster has shown so far. A batch is
a plain function of what it carries, so one played twice (a lost worker's, played again by
another) gives the same chunks; each comes back once, with its own run number and first session,
and the figures do not depend on how the chunks were batched."""
import sys
from collections import deque

POLL = 0.2     # seconds between looks at the results, so Ctrl+C is seen on every platform
BATCH_SECONDS = 0.5     # a task's play: large beside Dask's cost of a task, small beside a run
FIRST_BATCH = 1000      # sessions a batch until the cluster has timed one of the engine's
AHEAD = 2               # batches handed out a task slot: the next is there when one ends
SPREAD = 4              # at least as many batches a slot in what is left, so the last ones end
                        # together and a lost worker's batch is little to play again


class WorkersGone(Exception):
    """The Dask cluster had no worker for longer than the run waits; says so in words."""


class Pace:
    """Seconds of play a session on one task slot, for each engine, from the batches timed so
    far (recent ones weigh more: the sessions of a selection's last rounds may be longer)."""

    KEEP = 0.9      # the weight left to what was timed before, at each batch timed

    def __init__(self):
        self._timed = {}        # engine -> [seconds, sessions], decayed

    def batch_sessions(self, engine):
        """The sessions a batch of `engine` should hold."""
        seconds, sessions = self._timed.get(engine, (0.0, 0))
        if not sessions or seconds <= 0:
            return FIRST_BATCH
        return max(1, int(BATCH_SECONDS * sessions / seconds))

    def timed(self, engine, sessions, seconds):
        spent, played = self._timed.get(engine, (0.0, 0))
        self._timed[engine] = [spent * self.KEEP + seconds, played * self.KEEP + sessions]


def _config_engine(task):
    return task[3].engine


def next_batch(queue, sessions, engine_of=_config_engine):
    """Takes from the left of `queue` (tasks (run number, first, count, config)) the chunks of
    one engine up to `sessions` sessions in all (one chunk at least)."""
    batch = [queue.popleft()]
    total, engine = batch[0][2], engine_of(batch[0])
    while queue and total + queue[0][2] <= sessions and engine_of(queue[0]) == engine:
        batch.append(queue.popleft())
        total += batch[-1][2]
    return batch


def play_batch(batch):
    """A batch pickled: (build, chunks (run number, first session, how many, config), kept or
    None, made or None) -> (seconds of play, (run number, first session, kept(the result), or
    its fields with the sessions as compact() makes them) of each chunk in the batch's order);
    with `made`, a chunk's config is made(what the chunk holds in its place). It travels as
    bytes: the scheduler passes them on unread, and Dask does not walk thousands of chunks for
    the futures they might hold."""
    import pickle
    import time

    from kelvane_lab import engines
    from kelvane_lab.engines import host, native
    build, chunks, kept, made = pickle.loads(batch)
    shown = compact if kept is None else kept
    native.use_build(build)
    kelvane = host.kelvane_module(build)
    started = time.perf_counter()
    played = [(number, first, shown(engines.play_sessions(
        config if made is None else made(config), first, count, kelvane)))
        for number, first, count, config in chunks]
    return time.perf_counter() - started, played


def compact(result):
    """A chunk's result as plain values, its sessions as the arrays of codes and ints
    Sessions.from_codes takes: they pickle as bytes, where lists of ints and texts cost the
    parent, which takes in every worker's results, several times as much to read."""
    from kelvane_lab.engines.sessions import INT_COLUMNS
    sessions = result.sessions
    fields = {k: v for k, v in vars(result).items() if k not in ("config", "sessions")}
    fields["sessions"] = (sessions.initial, sessions.loss_limit, sessions.goal,
                          sessions.ending_codes, sessions.limit_codes,
                          {name: getattr(sessions, name) for name in INT_COLUMNS})
    return fields


def expanded(config, fields):
    """The LabResult of `config` that compact() made `fields` of."""
    from ..engines.result import LabResult
    from ..engines.sessions import Sessions
    return LabResult(config, **dict(fields, sessions=Sessions.from_codes(*fields["sessions"])))


def connect(scheduler):
    """A client of the scheduler at `scheduler`; a missing dask or an unreachable scheduler ends
    the command with the reason."""
    try:
        import cloudpickle
        from distributed import Client
    except ImportError as error:
        raise SystemExit(f"--scheduler needs dask.distributed ({error}); it comes with "
                         f"pip install 'kelvane[lab]'") from None
    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    try:
        return Client(scheduler, timeout="10s")
    except (OSError, ValueError) as error:
        raise SystemExit(f"cannot reach the Dask scheduler at {scheduler}: {error}") from None


def worker_threads(client):
    """The number of task slots the cluster has now."""
    return sum(client.nthreads().values())


def _waiting_text(seconds, timeout):
    return f"waiting for workers ({seconds:.0f} of {timeout:g} s)"


def play(tasks, scheduler, build=None, *, status=None, worker_timeout=60.0, pace=None,
         kept=None, made=None, engine=None):
    """`tasks`: (run number, first session, how many, config). Yields (run number, first session,
    result) as the cluster finishes the chunks, in batches sized by `pace` (a Pace, kept from
    call to call by the caller; a new one when None); with `kept` (a module's function, or a
    partial of one), kept(result) in place of each result, run by the workers. With `made` (as
    `kept`; `kept` is then needed, and `engine`, the engine of every config) a task holds in
    place of its config what made() makes it of on the worker (a number in a space: the parent
    then builds and sends no configs). Closing the
    generator (Ctrl+C, an error) cancels what is left. While the cluster has no worker,
    `status(text)` says so (status(None) once one is back; without `status` a line on stderr);
    after `worker_timeout` seconds without one, WorkersGone ends the run. A worker lost while others remain costs nothing but time: the
    scheduler hands its batches to the others."""
    import pickle
    import time

    from distributed import as_completed

    client = connect(scheduler) if isinstance(scheduler, str) else scheduler
    pace = pace or Pace()
    configs = {} if made else {number: config for number, _, _, config in tasks}
    engine_of = _config_engine if made is None else (lambda task: engine)
    queue = deque(tasks)
    left = sum(count for _, _, count, _ in tasks)       # sessions not yet handed out
    # The results are fetched in the background as the batches end, several at once (one at a
    # time, the wait for each would keep the workers idle), and a batch whose result was lost
    # with its worker is played again and fetched then.
    arrived = as_completed(with_results=True)
    handed = {}             # the batches not yet taken in: each one's engine and sessions

    def task(batch):        # a local function: pickled with its code, as the scheduler needs it
        return play_batch(batch)

    def hand_out(slots):
        nonlocal left
        while queue and len(handed) < AHEAD * max(slots, 1):
            engine = engine_of(queue[0])
            size = min(pace.batch_sessions(engine), -(-left // (SPREAD * max(slots, 1))))
            batch = next_batch(queue, size, engine_of)
            sessions = sum(count for _, _, count, _ in batch)
            left -= sessions
            future = client.submit(task, pickle.dumps((build, batch, kept, made)), pure=False)
            handed[future] = engine, sessions
            arrived.add(future)

    alone_since = None           # when the cluster was last seen without a worker
    slots, counted = worker_threads(client), time.monotonic()
    try:
        while handed or queue:
            hand_out(slots)
            with arrived.thread_condition:          # notified as each result comes in
                if not arrived.has_ready():
                    arrived.thread_condition.wait(POLL)
            came = False
            for future, (seconds, played) in arrived.next_batch(block=False):
                pace.timed(*handed.pop(future), seconds)
                came = True
                for number, first, result in played:
                    yield number, first, (result if kept is not None
                                          else expanded(configs[number], result))
            # Counted again when nothing came in (the cluster may have no worker left) and once
            # a second (a worker lost or joined resizes the batches): each count asks the
            # scheduler.
            now = time.monotonic()
            if not came or now - counted >= 1.0:
                slots, counted = worker_threads(client), now
            if not handed or slots:
                if alone_since is not None and status is not None:
                    status(None)
                alone_since = None
                continue
            if alone_since is None:
                alone_since = now
                if status is None:
                    print(_waiting_text(0, worker_timeout), file=sys.stderr, flush=True)
            if status is not None:
                status(_waiting_text(now - alone_since, worker_timeout))
            if now - alone_since >= worker_timeout:
                raise WorkersGone(f"no Dask worker for {worker_timeout:g} s")
    finally:
        client.cancel(list(handed))
        # The fetches under way end before the client may be closed (closed under them, each
        # would print its error): those of cancelled batches at once, the others soon.
        settled = time.monotonic() + 5 * POLL
        while arrived.futures and time.monotonic() < settled:
            time.sleep(0.01)
        if client is not scheduler:
            client.close()
