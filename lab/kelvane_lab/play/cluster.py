"""The player's chunks on an existing Dask cluster (dask.distributed).

The workers need the lab installed (pip install "kelvane[lab]") and, when the run names a CMake
build (--build or KELVANE_BUILD_DIR), that build at the same path. The tasks and their results
travel as plain values, and this module travels to the cluster by value: the scheduler unpickles
the tasks and need not have the lab. Start the workers with one thread each
(`dask worker ADDRESS --nthreads 1`): a session holds the interpreter lock, so more threads per
process add nothing."""
import sys

POLL = 0.2     # seconds between looks at the futures, so Ctrl+C is seen on every platform


class WorkersGone(Exception):
    """The Dask cluster had no worker for longer than the run waits; says so in words."""


def play_task(task):
    """(run number, first session, how many, the config's fields, build) -> (run number, first
    session, the result's fields)."""
    from kelvane_lab import engines
    from kelvane_lab.engines import host, native
    from kelvane_lab.engines.result import LabConfig
    number, first, count, fields, build = task
    native.use_build(build)
    result = engines.play_sessions(LabConfig(**fields), first, count, host.kelvane_module(build))
    return number, first, result.to_plain()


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


def play(tasks, scheduler, build=None, *, status=None, worker_timeout=60.0):
    """`tasks`: (run number, first session, how many, config). Yields (run number, first session,
    result) as the cluster finishes the chunks; closing the generator (Ctrl+C, an error) cancels
    what is left. While the cluster has no worker, `status(text)` says so (status(None) once one is back; without `status` a line on stderr);
    after `worker_timeout` seconds without one, WorkersGone ends the run. A worker lost while
    others remain costs nothing but time: the scheduler hands its chunks to the others."""
    import time
    from dataclasses import asdict

    from distributed import wait

    from ..engines.result import LabResult
    client = connect(scheduler) if isinstance(scheduler, str) else scheduler
    configs = {number: config for number, _, _, config in tasks}

    def task(item):        # a local function: pickled with its code, as the scheduler needs it
        return play_task(item)

    futures = client.map(task, [(n, first, count, asdict(c), build)
                                for n, first, count, c in tasks], pure=False)
    pending = set(futures)
    alone_since = None           # when the cluster was last seen without a worker
    try:
        while pending:
            try:
                done, pending = wait(pending, timeout=POLL, return_when="FIRST_COMPLETED")
            except TimeoutError:
                done = ()
            for future in done:
                try:
                    number, first, fields = future.result(timeout=POLL)
                except TimeoutError:
                    # Its result was held by a worker that has left since: the chunk is played
                    # again when a worker comes, and the wait for one below applies meanwhile.
                    pending.add(future)
                    continue
                yield number, first, LabResult(configs[number], **fields)
            if not pending or worker_threads(client):
                if alone_since is not None and status is not None:
                    status(None)
                alone_since = None
                continue
            now = time.monotonic()
            if alone_since is None:
                alone_since = now
                if status is None:
                    print(_waiting_text(0, worker_timeout), file=sys.stderr, flush=True)
            if status is not None:
                status(_waiting_text(now - alone_since, worker_timeout))
            if now - alone_since >= worker_timeout:
                raise WorkersGone(f"no Dask worker for {worker_timeout:g} s")
    finally:
        client.cancel(list(pending))
        if client is not scheduler:
            client.close()
