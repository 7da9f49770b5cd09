"""The lab's chunks on an existing Dask cluster (dask.distributed).

The workers need the lab installed (pip install "kelvane[lab]") and, when the run names a CMake
build (--build or KELVANE_BUILD_DIR), that build at the same path. The tasks and their results
travel as plain values, and this module travels to the cluster by value: the scheduler unpickles
the tasks and need not have the lab. Start the workers with one thread each
(`dask worker ADDRESS --nthreads 1`): a session holds the interpreter lock, so more threads per
process add nothing."""
import sys

POLL = 0.2     # seconds between looks at the futures, so Ctrl+C is seen on every platform


def play_task(task):
    """(run number, chunk index, the config's fields, build) -> (run number, chunk index, the
    result's fields)."""
    from kelvane_lab import chunks, host
    from kelvane_lab.result import LabConfig
    number, index, fields, build = task
    result = chunks.play_chunk(LabConfig(**fields), index, host.kelvane_module(build))
    return number, index, {k: v for k, v in vars(result).items() if k != "config"}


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


def play(tasks, scheduler, build=None):
    """Yields (run number, chunk index, result) as the cluster finishes the chunks; closing the
    generator (Ctrl+C, an error) cancels what is left."""
    from dataclasses import asdict

    from distributed import wait

    from .result import LabResult
    client = connect(scheduler) if isinstance(scheduler, str) else scheduler
    configs = {number: config for number, _, config in tasks}

    def task(item):        # a local function: pickled with its code, as the scheduler needs it
        return play_task(item)

    futures = client.map(task, [(n, k, asdict(c), build) for n, k, c in tasks], pure=False)
    pending = set(futures)
    try:
        while pending:
            try:
                done, pending = wait(pending, timeout=POLL, return_when="FIRST_COMPLETED")
            except TimeoutError:
                continue
            for future in done:
                number, index, fields = future.result()
                yield number, index, LabResult(configs[number], **fields)
    finally:
        client.cancel(list(pending))
        if client is not scheduler:
            client.close()
