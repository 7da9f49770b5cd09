"""The lab's chunks on an existing Dask cluster (dask.distributed).

The workers need the Kelvane module and this repository's tools/ and simhost/ at the same paths
as here (a cluster on this machine, or a shared checkout): a worker plug-in puts those folders on
each worker's path, and this module travels to the workers by value, so nothing of the lab has to
be installed there. Start the workers with one thread each (`dask worker ADDRESS --nthreads 1`):
a session holds the interpreter lock, so more threads per process add nothing."""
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
    import lab_chunks
    number, index, config = task
    return number, index, lab_chunks.play_chunk(config, index)


def connect(scheduler, paths):
    import cloudpickle
    from distributed import Client
    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    client = Client(scheduler, timeout="10s")
    client.register_plugin(_plugin(paths))
    return client


def worker_threads(client):
    """The number of task slots the cluster has now."""
    return sum(client.nthreads().values())


def play(tasks, scheduler, paths):
    """Yields (run number, chunk index, result) as the cluster finishes the chunks; closing the
    generator (Ctrl+C, an error) cancels what is left."""
    from distributed import wait
    client = connect(scheduler, paths) if isinstance(scheduler, str) else scheduler
    futures = client.map(play_task, tasks, pure=False)
    pending = set(futures)
    try:
        while pending:
            try:
                done, pending = wait(pending, timeout=POLL, return_when="FIRST_COMPLETED")
            except TimeoutError:
                continue
            for future in done:
                yield future.result()
    finally:
        client.cancel(list(pending))
        if client is not scheduler:
            client.close()
