"""The strategy lab's chunks on several processes: the same figures in this process, in local
worker processes and on a Dask cluster, and Ctrl+C ending a run with the chunks done so far."""
import functools
import json
import os
import random
import signal
import subprocess
import sys
import time
from collections import deque
from pathlib import Path

import pytest

from kelvane_lab import cli
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.commands import select_large
from kelvane_lab.engines import streams
from kelvane_lab.play import chunks
from kelvane_lab.play import cluster as cluster_play
from kelvane_lab.play.player import Player
from kelvane_lab.engines import table as lab_table
from kelvane_lab.engines.result import LabConfig
from kelvane_lab.stats.figures import run_figures

# Six chunks of 20 sessions with waiting, dummies and the ultimate mode.
CONFIG = dict(options=["dozens", [1.0], "ultimate", 2, 1, 2, "black", ["ftw", "plague"]],
              sessions=120, seed=7, chunk_sessions=20)


def _run(**kw):
    result = run_cmd.run_lab(LabConfig(**CONFIG), **kw)
    assert not result.partial and result.chunks_done == 6
    return result


@pytest.fixture(scope="module")
def in_process():
    return _run()


def _spins_met(monkeypatch, config):
    """Session index -> the results the session met (shown ones first), as a run on the Python
    table played them (the host engine; test_lab_engines shows the native one plays the same)."""
    met = {}
    start, draw = lab_table.LabTable.start_session, lab_table.LabTable._draw

    def start_session(table, balance, stream=None):
        if stream is not None:
            met[len(met)] = []
        start(table, balance, stream)

    def spy(table):
        n = draw(table)
        if met:
            met[len(met) - 1].append(n)
        return n

    monkeypatch.setattr(lab_table.LabTable, "start_session", start_session)
    monkeypatch.setattr(lab_table.LabTable, "_draw", spy)
    run_cmd.run_lab(config)
    monkeypatch.undo()
    return met


def test_a_session_meets_the_same_wheel_in_every_configuration_and_chunking(monkeypatch):
    ftw = _spins_met(monkeypatch, LabConfig(options=["dozens", [1.0], "ftw", 0, 0, 0, None, []],
                                            sessions=40, seed=5, chunk_sessions=40,
                                            engine="host"))
    waiting = _spins_met(monkeypatch, LabConfig(options=CONFIG["options"], sessions=40, seed=5,
                                                chunk_sessions=7, engine="host"))
    assert len(ftw) == len(waiting) == 40
    for i in range(40):
        short, long = sorted((ftw[i], waiting[i]), key=len)
        assert long[:len(short)] == short and len(short) > lab_table.SHOWN_AT_START
        stream = random.Random(streams.session_stream(5, i))
        assert short == [int(stream.random() * 37) for _ in short]
    assert ftw[0][:20] != ftw[1][:20]
    assert streams.session_stream(5, 1) != streams.session_stream(6, 1)
    assert chunks.chunk_count(LabConfig(options=[], sessions=101, chunk_sessions=20)) == 6


@pytest.mark.parametrize("sessions, first, count, size, recording, expected", [
    (101, 0, None, None, None, [(0, 20), (20, 20), (40, 20), (60, 20), (80, 20), (100, 1)]),
    (500, 250, 250, 50, None, [(250, 50), (300, 50), (350, 50), (400, 50), (450, 50)]),
    (500, 250, 250, None, None, [(250 + 20 * k, 20) for k in range(12)] + [(490, 10)]),
    (40, 0, None, None, b"\x01" * 60, [(0, 40)]),           # a replay: one chunk
])
def test_chunks_cover_the_sessions_asked_for_once_each(sessions, first, count, size, recording,
                                                        expected):
    config = LabConfig(options=[], sessions=sessions, chunk_sessions=20, recording=recording)
    assert chunks.pieces(config, first, count, size) == expected


def test_local_worker_processes_give_the_figures_of_one_process(in_process):
    pooled = _run(workers=3)
    assert run_figures(pooled) == run_figures(in_process)
    assert pooled.sessions == in_process.sessions
    assert pooled.paths == in_process.paths and len(pooled.paths) == 5


def test_a_cluster_batch_holds_whole_chunks_of_one_engine_sized_by_the_pace_timed():
    native, other = LabConfig(options=[]), LabConfig(options=[], engine="host")
    queue = deque([(0, 0, 250, native), (0, 250, 250, native), (1, 0, 250, native),
                   (2, 0, 250, other), (2, 250, 250, other)])
    assert [len(cluster_play.next_batch(queue, 500)) for _ in range(2)] == [2, 1]
    assert len(cluster_play.next_batch(queue, 10)) == 1 and len(queue) == 1   # a chunk at least
    pace = cluster_play.Pace()
    assert pace.batch_sessions("native") == cluster_play.FIRST_BATCH
    pace.timed("native", 10_000, cluster_play.BATCH_SECONDS / 4)
    assert pace.batch_sessions("native") == 40_000
    pace.timed("native", 10_000, cluster_play.BATCH_SECONDS)     # slower of late: smaller
    assert 10_000 < pace.batch_sessions("native") < 40_000
    assert pace.batch_sessions("host") == cluster_play.FIRST_BATCH


def _clock_repeats():
    """Whether time.time() gives one value five times in ten readings, as distributed's clock on
    Windows before Python 3.13 waits for (forever, on a finer clock such as Wine's)."""
    for _ in range(20):
        readings = [time.time() for _ in range(10)]
        if max(readings.count(r) for r in readings) >= 5:
            return True
    return False


@pytest.fixture
def dask_here(tmp_path):
    """distributed, with its scratch space in the test's own folder. The scheduler serves HTTP even
    without its dashboard, on port 8787 unless told: here on a free port."""
    distributed = pytest.importorskip("distributed")
    if sys.platform == "win32" and sys.version_info < (3, 13) and not _clock_repeats():
        pytest.skip("distributed cannot set its clock on this Windows: time.time() is finer "
                    "than Windows' own (Wine)")
    import dask
    with dask.config.set({"temporary-directory": str(tmp_path)}):
        yield lambda **kw: distributed.LocalCluster(
            threads_per_worker=1, dashboard_address=None, silence_logs=50,
            scheduler_kwargs={"dashboard_address": ":0"}, local_directory=str(tmp_path), **kw)


def test_a_dask_cluster_gives_the_figures_of_one_process_even_when_a_worker_is_lost(
        in_process, dask_here, monkeypatch):
    with dask_here(n_workers=2, processes=True) as cluster:
        on_cluster = _run(scheduler=cluster.scheduler_address)
        assert run_figures(on_cluster) == run_figures(in_process)
        assert on_cluster.paths == in_process.paths
        # Batches of several chunks of several configurations (the engines' too), split back.
        monkeypatch.setattr(cluster_play, "SPREAD", 1)
        monkeypatch.setattr(cluster_play, "FIRST_BATCH", 70)
        many = [LabConfig(**dict(CONFIG, options=CONFIG["options"][:3] + [reset] +
                                 CONFIG["options"][4:], engine=engine, max_spins=spins))
                for reset, spins in ((0, 10**6), (3, 40))
                for engine in ("native", "host", "native")]
        played, here = {}, None
        for where in ({}, {"scheduler": cluster.scheduler_address}):
            with Player(**where) as player:
                results, outcome = player.play(many, 20, 80)
            assert not outcome.partial
            played[bool(where)] = [(r.sessions, run_figures(r)) for r in results]
            here = here or results
        assert played[True] == played[False]
        # What a play keeps of each run, run by the cluster's workers (one chunk a run).
        kept = functools.partial(select_large.counted, select_large.result_key)
        with Player(scheduler=cluster.scheduler_address) as player:
            kept_there, outcome = player.play(many, 20, 80, chunk_sessions=80, kept=kept)
        assert not outcome.partial and kept_there == [kept(result) for result in here]
        # ... and the configurations too, from what the tasks carry in their place
        with Player(scheduler=cluster.scheduler_address) as player:
            made, outcome = player.play_made(many.__getitem__, [5, 0, 3], 20, [80, 80, 80],
                                             chunk_sessions=80, kept=kept)
        assert not outcome.partial and made == [kept(here[n]) for n in (5, 0, 3)]
        assert played[True][0][1]["chunks"]["done"] == 4
        assert played[True][3][1]["capped"] > 0
        assert played[True][0][0] != played[True][3][0]
        monkeypatch.undo()
        # --precision's chunks in order, a batch at a time: the sessions one process takes
        basic = LabConfig(options=["dozens", [1.0], "static 1&3", 0, 0, 0, None, []],
                          sessions=20000, seed=5)
        precise = []
        for where in ({}, {"scheduler": cluster.scheduler_address}):
            with Player(**where) as player:
                result, run, found = run_cmd.play_precise(player, basic, 3, "goal")
            assert found["reached"] and not run.partial
            precise.append((result.sessions, found))
        assert precise[0] == precise[1]
        # One of the two workers dies after the first chunk: its chunks go to the other.
        import distributed
        with distributed.Client(cluster.scheduler_address) as client:
            victim = next(iter(client.run(os.getpid).values()))
        lost = []

        def kill_one(done, total):
            if done and not lost:
                os.kill(victim, getattr(signal, "SIGKILL", signal.SIGTERM))
                lost.append(victim)

        config = LabConfig(**dict(CONFIG, chunk_sessions=4))
        after_loss = run_cmd.run_lab(config, scheduler=cluster.scheduler_address, progress=kill_one)
    assert lost and not after_loss.partial
    assert after_loss.sessions == run_cmd.run_lab(config).sessions


@pytest.mark.parametrize("workers", [0, 1], ids=["no worker", "every worker lost"])
def test_a_dask_run_without_workers_ends_after_the_timeout_with_the_partial_figures(
        dask_here, capsys, workers):
    with dask_here(n_workers=workers, processes=workers > 0) as cluster:
        def leave(done, total):
            if done == 1:
                cluster.scale(0)          # the last worker goes away after the first chunk

        code = cli.main(["run", "--scheduler", cluster.scheduler_address, "--worker-timeout",
                         "2", "--sessions", "5000", "--json", "--no-png", "--seed", "3"],
                        progress=leave)
    out, err = capsys.readouterr()
    assert code == 1
    fig = json.loads(out)
    assert fig["partial"] is True and fig["stopped"] == "no Dask worker for 2 s"
    assert "waiting for workers" in err and "no Dask worker for 2 s" in err
    done = fig["chunks"]["done"]
    assert (done == 0) if workers == 0 else (1 <= done < 20)
    assert fig["sessions"] == 250 * done


# The child sets up the Ctrl+C it relies on (a parent that ignores SIGINT would hand that on) and
# leads a process group of its own, whose every process (the workers too) gets SIGINT, as a
# terminal's Ctrl+C sends it. The run itself sends it, once, at the moment the test names: the
# pool's spawn runs this script in each worker as it starts (as __mp_main__), before the worker
# unpickles its work, which imports kelvane_lab.play, and before it loads Kelvane. Windows has
# no signal to send to a process without a console: there the child raises SIGINT in itself when
# a stop file appears.
CHILD = """
import _thread, os, signal, sys, threading, time
from pathlib import Path
marker, moment = Path(sys.argv[1]), sys.argv[2]
stop = Path(sys.argv[1] + ".stop")
WATCHED = {"worker unpickles its work": "kelvane_lab.play", "worker loads Kelvane": "Kelvane"}


def interrupt():
    try:                                  # once a run: the first process at the moment sends it
        os.close(os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
    except FileExistsError:
        return
    if sys.platform == "win32":
        stop.touch()
    else:
        os.killpg(os.getpgid(0), signal.SIGINT)


class AtImport:
    def __init__(self, name):
        self.name = name

    def find_spec(self, name, path=None, target=None):
        if name == self.name:
            interrupt()
        return None


if __name__ == "__mp_main__":             # a worker, starting
    if moment == "worker starts":
        interrupt()
    elif moment in WATCHED:
        sys.meta_path.insert(0, AtImport(WATCHED[moment]))
else:
    signal.signal(signal.SIGINT, signal.default_int_handler)
    from kelvane_lab import cli

    def watch():
        while not stop.exists():
            time.sleep(0.01)
        _thread.interrupt_main(signal.SIGINT)

    if sys.platform == "win32":
        threading.Thread(target=watch, daemon=True).start()
    progress = lambda done, total: done and moment == "a chunk is done" and interrupt()
    sys.exit(cli.main(sys.argv[3:], progress=progress))
"""
MOMENTS = ["worker starts", "worker unpickles its work", "worker loads Kelvane", "a chunk is done"]


@pytest.mark.parametrize("moment", MOMENTS)
def test_ctrl_c_stops_the_run_and_reports_the_chunks_done_as_partial(tmp_path, moment):
    marker, script = tmp_path / "interrupted", tmp_path / "child.py"
    script.write_text(CHILD)
    child = subprocess.Popen(
        [sys.executable, str(script), str(marker), moment, "run", "--sessions", "10000000",
         "--workers", "2", "--json", "--no-png", "--seed", "2"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        start_new_session=sys.platform != "win32")
    try:
        out, err = child.communicate(timeout=600)
    finally:
        child.kill()
    assert marker.exists(), err               # interrupted at that moment, not otherwise ended
    assert child.returncode == 130, err
    fig = json.loads(out)
    assert fig["partial"] is True
    done = fig["chunks"]["done"]
    assert (moment == "a chunk is done") <= done < fig["chunks"]["total"] == 10000000 // 250
    assert fig["sessions"] == done * 250 and fig["requested"] == 10000000
    assert err == ""                # nothing but the partial report: no worker's traceback


# A stand-in for a CMake build's strategy/ folder: its Kelvane loads the module this test uses,
# leaves a mark of each process that imported it from there, and a byte in that process's
# "played" file for each session its strategy plays.
BUILD_KELVANE = """
import importlib.util, os, sys
found = importlib.util.spec_from_file_location("Kelvane", PATH)
module = importlib.util.module_from_spec(found)
found.loader.exec_module(module)
sys.modules["Kelvane"] = module
here = os.path.dirname(__file__)
open(os.path.join(here, f"loaded-{os.getpid()}"), "w").close()
strategy = module.Kelvane_Strategy


def counted(*args):
    with open(os.path.join(here, f"played-{os.getpid()}"), "a") as f:
        f.write("s")
    return strategy(*args)


module.Kelvane_Strategy = counted
"""


def test_kelvane_build_dir_reaches_the_worker_processes(tmp_path):
    strategy = tmp_path / "build" / "strategy"
    strategy.mkdir(parents=True)
    import Kelvane
    (strategy / "Kelvane.py").write_text(BUILD_KELVANE.replace("PATH", repr(Kelvane.__file__)))
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["KELVANE_BUILD_DIR"] = str(tmp_path / "build")
    # The host engine: the one that plays the build's Kelvane_Strategy in the workers.
    out = subprocess.run([sys.executable, "-m", "kelvane_lab", "run", "--sessions", "500",
                          "--workers", "2", "--no-png", "--no-progress", "--json",
                          "--engine", "host"],
                         capture_output=True, text=True, env=env, timeout=600, cwd=tmp_path)
    assert out.returncode == 0, out.stderr
    assert json.loads(out.stdout)["sessions"] == 500
    # Every session was played by the build's module, in a worker that loaded it; how the two
    # chunks fell to the workers (one may play both before the other has started) is no matter.
    played = {p.name.split("-")[1]: len(p.read_text()) for p in strategy.glob("played-*")}
    loaded = {p.name.split("-")[1] for p in strategy.glob("loaded-*")}
    assert sum(played.values()) == 500 and set(played) <= loaded
    assert len(loaded) > len(played)                   # the command loaded it too
