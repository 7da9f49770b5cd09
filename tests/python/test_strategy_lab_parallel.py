"""The strategy lab's chunks on several processes: the same figures in this process, in local
worker processes and on a Dask cluster, and Ctrl+C ending a run with the chunks done so far."""
import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from kelvane_lab import chunks, cli
from kelvane_lab.result import LabConfig

# Six chunks of 20 sessions with waiting, dummies and the ultimate mode.
CONFIG = dict(options=["dozens", [1.0], "ultimate", 2, 1, 2, "black", ["ftw", "plague"]],
              sessions=120, seed=7, chunk_sessions=20)


def _run(**kw):
    result = cli.run_lab(LabConfig(**CONFIG), **kw)
    assert not result.partial and result.chunks_done == 6
    return result


@pytest.fixture(scope="module")
def in_process():
    return _run()


def test_chunk_seeds_depend_on_the_run_seed_and_the_chunk_only():
    seeds = {chunks.chunk_seed(s, k) for s in (0, 1) for k in range(50)}
    assert len(seeds) == 100
    assert chunks.chunk_seed(3, 4) == chunks.chunk_seed(3, 4)
    assert chunks.chunk_count(LabConfig(options=[], sessions=101,
                                                         chunk_sessions=20)) == 6


def test_local_worker_processes_give_the_figures_of_one_process(in_process):
    pooled = _run(workers=3)
    assert pooled.figures() == in_process.figures()
    assert pooled.paths == in_process.paths and len(pooled.paths) == 5
    # The chunks are not copies of each other: the run's sessions differ from chunk to chunk.
    first, second = (chunks.play_chunk(LabConfig(**CONFIG), k) for k in (0, 1))
    assert first.finals != second.finals


def _clock_repeats():
    """Whether time.time() gives one value five times in ten readings, as distributed's clock on
    Windows before Python 3.13 waits for (forever, on a finer clock such as Wine's)."""
    for _ in range(20):
        readings = [time.time() for _ in range(10)]
        if max(readings.count(r) for r in readings) >= 5:
            return True
    return False


def test_a_dask_cluster_gives_the_figures_of_one_process(in_process):
    distributed = pytest.importorskip("distributed")
    if sys.platform == "win32" and sys.version_info < (3, 13) and not _clock_repeats():
        pytest.skip("distributed cannot set its clock on this Windows: time.time() is finer "
                    "than Windows' own (Wine)")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster:
        on_cluster = _run(scheduler=cluster.scheduler_address)
    assert on_cluster.figures() == in_process.figures()
    assert on_cluster.paths == in_process.paths


# The child sets up the Ctrl+C it relies on (a parent that ignores SIGINT would hand that on), and
# leaves a marker once its first chunk is done. Windows has no signal to send to a process
# without a console: there the child raises SIGINT in itself when the test leaves a stop file.
CHILD = """
import _thread, signal, sys, threading, time
from pathlib import Path
signal.signal(signal.SIGINT, signal.default_int_handler)
from kelvane_lab import cli
marker, stop = Path(sys.argv[1]), Path(sys.argv[1] + ".stop")

def watch():
    while not stop.exists():
        time.sleep(0.01)
    _thread.interrupt_main(signal.SIGINT)

if sys.platform == "win32":
    threading.Thread(target=watch, daemon=True).start()
sys.exit(cli.main(sys.argv[2:], progress=lambda done, total: done and marker.touch()))
"""


def test_ctrl_c_stops_the_run_and_reports_the_chunks_done_as_partial(tmp_path):
    marker = tmp_path / "started"
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, str(marker), "run", "--sessions", "10000000",
         "--workers", "2", "--json", "--no-png", "--seed", "2"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while not marker.exists():
            assert child.poll() is None, child.communicate()
            assert time.monotonic() < deadline, "the run never finished a chunk"
            time.sleep(0.02)
        if sys.platform == "win32":
            Path(str(marker) + ".stop").touch()
        else:
            os.kill(child.pid, signal.SIGINT)
        out, err = child.communicate(timeout=30)
    finally:
        child.kill()
    assert child.returncode == 130, err
    fig = json.loads(out)
    assert fig["partial"] is True
    done = fig["chunks"]["done"]
    assert 1 <= done < fig["chunks"]["total"] == 10000000 // 250
    assert fig["sessions"] == done * 250 and fig["requested"] == 10000000
    assert "Traceback" not in err
