"""The lab's chunks on an existing Dask cluster (dask.distributed).

The workers need the Kelvane module and this repository's tools/ and simhost/ at the same paths
as here (a cluster on this machine, or a shared checkout): a worker plug-in puts those folders on
each worker's path, and this module travels to the workers by value, so nothing of the lab has to
be installed there. The tasks and their results travel as plain values (the scheduler reads the
tasks, and it has none of the lab's modules). Start the workers with one thread each
(`dask worker ADDRESS --nthreads 1`): a session holds the interpreter lock, so more threads per
process add nothing."""
import sys

POLL = 0.2     # seconds between looks at the futures, so Ctrl+C is seen on every platform


def _plugin(paths):
    from distributed.diagnostics.plugin import WorkerPlugin

    class LabPaths(WorkerPlugin):
        name = "strategy-lab-paths"

        def __init__(self, paths):
            self.paths = list(paths)

        def setup(self, worker):
            for folder in reversed(self.paths):
                if folder not in sys.path:
                    sys.path.insert(0, folder)

    return LabPaths(paths)


def play_task(task):
    """(run number, chunk index, the config's fields) -> (run number, chunk index, the result's
    fields)."""
    import lab_chunks
    from lab_result import LabConfig
    number, index, fields = task
    result = lab_chunks.play_chunk(LabConfig(**fields), index)
    return number, index, {k: v for k, v in vars(result).items() if k != "config"}


def connect(scheduler, paths):
    """A client of the scheduler at `scheduler` whose workers can play the lab's chunks; a
    missing dask or an unreachable scheduler ends the command with the reason."""
    try:
        import cloudpickle
        from distributed import Client
    except ImportError as error:
        raise SystemExit(f"--scheduler needs dask.distributed ({error}); it comes with "
                         f"requirements-dev.txt or pip install 'dask[distributed]'") from None
    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    try:
        client = Client(scheduler, timeout="10s")
    except (OSError, ValueError) as error:
        raise SystemExit(f"cannot reach the Dask scheduler at {scheduler}: {error}") from None
    client.register_plugin(_plugin(paths))
    return client


def worker_threads(client):
    """The number of task slots the cluster has now."""
    return sum(client.nthreads().values())


def play(tasks, scheduler, paths):
    """Yields (run number, chunk index, result) as the cluster finishes the chunks; closing the
    generator (Ctrl+C, an error) cancels what is left."""
    from dataclasses import asdict

    from distributed import wait
    from lab_result import LabResult
    client = connect(scheduler, paths) if isinstance(scheduler, str) else scheduler
    configs = {number: config for number, _, config in tasks}

    def task(item):        # a local function: pickled with its code, as the scheduler needs it
        return play_task(item)

    futures = client.map(task, [(n, k, asdict(c)) for n, k, c in tasks], pure=False)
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
