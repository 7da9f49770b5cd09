"""kelvane-lab select --procedure tournament on a real local Dask cluster: a scheduler and several
single-threaded workers started on this machine on loopback, one worker killed mid-way; the
answer against the same selection on local worker processes (same seed: the same answer, session
i meeting the wheel of (seed, i) wherever it is played). Prints wall times, the parent's peak
memory (its maximum resident set) and the sessions.

The default space holds 112,000 configurations (8 modes, both families, resets 0..6, base units
1..10, goals 5..50 in 5s and loss limits 10..100 in 10s, a balance of 100); --million plays
1,172,528: the same modes, families and resets on a finer grid of the same money (base units 1..10
in halves, goals 5..50 in steps of 2.5, loss limits 10..150 in 5s, a balance of 150), whose
sessions are as short as the default space's (a median of 5 spins, a mean of about 21). Waits are
left out on purpose: a session that waits for its pattern before it bets lasts thousands of spins
(ftw, wait 4, goal 100: a median of 4,582), some 70 times slower to play, and a million such
configurations are about a day of play on 15 cores, not a measure of the selection. --small plays
1,120 (modes ftw and plague, resets 0..6, base units 1..10, goals 5..40, a loss limit of 50): a
check of the wiring in a minute or two. --local-workers 0 leaves the local run out (the cluster's
figures alone); --workers 0 leaves the cluster out (run the bench under taskset -c for a run on
fewer cores: the workers inherit its cores).

Run: python bench/tournament_cluster_bench.py [--workers 3] [--kill-after 60] [--small | --million]
     [--local-workers 2] [--within 5] [--against LOCAL.json]"""
import argparse
import json
import math
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MODES = "static 1&2,static 1&3,static 2&3,ftw,plague,slut,reverse slut,rarest"
SPACE = ["--mode", MODES, "--family", "dozens,columns", "--reset", "0..6",
         "--base-unit", "1..10", "--goal", "5..50/5", "--max-loss", "10..100/10",
         "--balance", "100"]
MILLION = [*SPACE[:SPACE.index("--base-unit")], "--base-unit", "1..10/0.5", "--goal", "5..50/2.5",
           "--max-loss", "10..150/5", "--balance", "150"]
SMALL = ["--mode", "ftw,plague", "--reset", "0..6", "--base-unit", "1..10",
         "--goal", "5..40/5", "--max-loss", "50"]


def dask(*args):
    return [str(Path(sys.executable).with_name("dask")), *args]


def select(space, out, within, seed, where):
    started = time.perf_counter()
    process = subprocess.Popen([sys.executable, "-m", "kelvane_lab", "select", *space,
                                "--procedure", "tournament", "--within", str(within),
                                "--seed", str(seed), "--no-progress", "--no-png",
                                "--out", str(out), *where],
                               stdout=subprocess.PIPE, text=True)
    return process, started


def finished(process, started, out):
    """(the saved figures, the wall time, the select process's own peak resident memory in MB:
    its high-water mark, read every half second while it runs)."""
    peak = 0.0
    while not os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT):
        peak = max(peak, _high_water(process.pid))
        time.sleep(0.5)
    text = process.stdout.read()
    process.wait()
    wall = time.perf_counter() - started
    if process.returncode != 0:
        print(text)
        raise SystemExit(f"select ended with {process.returncode}")
    saved = json.loads(out.with_suffix(".json").read_text())
    return saved, wall, peak


def _high_water(pid):
    """A running process's peak resident memory so far, in MB (0 once it has ended)."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def on_cluster(args, space, scratch):
    """The selection on a Dask cluster started here, one worker killed after args.kill_after
    seconds: (the saved figures, the wall time, the peak memory, what was killed, the load
    average after it)."""
    address = f"tcp://127.0.0.1:{args.port}"
    started = []
    try:
        started.append(subprocess.Popen(dask("scheduler", "--host", "127.0.0.1", "--port",
                                             str(args.port), "--no-dashboard"),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(3)
        workers = [subprocess.Popen(dask("worker", address, "--nthreads", "1", "--no-dashboard",
                                         "--host", "127.0.0.1"),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for _ in range(args.workers)]
        started += workers
        time.sleep(8)
        out = scratch / "cluster"
        process, began = select(space, out, args.within, args.seed, ["--scheduler", address])
        if _ended_within(process, args.kill_after):
            killed = "none killed: the selection ended first"
        else:
            workers[0].send_signal(signal.SIGKILL)
            killed = f"one killed after {args.kill_after:g} s"
            print(f"  killed worker {workers[0].pid} after {args.kill_after:g} s", flush=True)
        return (*finished(process, began, out), killed, os.getloadavg())
    finally:
        for child in reversed(started):
            if child.poll() is None:
                child.terminate()
        for child in started:
            try:
                child.wait(timeout=20)
            except subprocess.TimeoutExpired:
                child.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workers", type=int, default=3)
    parser.add_argument("--local-workers", type=int, default=2)
    parser.add_argument("--kill-after", type=float, default=60.0)
    parser.add_argument("--within", type=float, default=5.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--port", type=int, default=8795)
    size = parser.add_mutually_exclusive_group()
    size.add_argument("--small", action="store_true")
    size.add_argument("--million", action="store_true")
    parser.add_argument("--against", type=Path,
                        help="the JSON of a local select with the same space and seed, in place "
                             "of playing it again")
    args = parser.parse_args()
    space = SMALL if args.small else MILLION if args.million else SPACE
    load_before = os.getloadavg()
    cluster = local = None
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        if args.workers:
            cluster, cluster_wall, cluster_peak, killed, load_after = on_cluster(args, space,
                                                                                 scratch)
        if args.against:
            local, peak = json.loads(args.against.read_text()), math.nan
            args.local_workers = local["selection"]["workers"]
            local_wall = local["selection"]["elapsed"]
        elif args.local_workers:
            out = scratch / "local"
            process, began = select(space, out, args.within, args.seed,
                                    ["--workers", str(args.local_workers)])
            local, local_wall, peak = finished(process, began, out)
    info = (cluster or local)["selection"]
    after = f", after the cluster's run {_load(load_after)}" if cluster else ""
    print(f"space: {info['configurations']:,} configurations, zone {args.within:g} points, "
          f"seed {args.seed}, {info['rounds']} rounds; load average (1, 5, 15 min) before "
          f"{_load(load_before)}{after}, at the end {_load(os.getloadavg())}, on "
          f"{len(os.sched_getaffinity(0))} of {os.cpu_count()} cores")
    if cluster:
        print(f"  cluster ({args.workers} workers, {killed}): {cluster['rows'][0]['label']}, "
              f"{info['total_sessions']:,} sessions, {cluster_wall:.0f} s, "
              f"{info['total_sessions'] / cluster_wall / args.workers:,.0f} sessions/s a "
              f"worker; the select process's peak resident memory {cluster_peak:.0f} MB; "
              f"{info['guarantee']}")
    print(f"  the parent's sums {info['parent_memory_bytes'] / 1e6:.1f} MB")
    if local is None:
        return
    print(f"  local ({args.local_workers} workers): {local['rows'][0]['label']}, "
          f"{local['selection']['total_sessions']:,} sessions, {local_wall:.0f} s, "
          f"{local['selection']['sessions_per_second'] / args.local_workers:,.0f} sessions/s "
          f"a worker; the select process's peak resident memory {peak:.0f} MB")
    if cluster is None:
        return
    same = cluster["rows"][0]["number"] == local["rows"][0]["number"]
    print(f"  the same answer: {same}")
    if not same:
        raise SystemExit(1)


def _load(averages):
    return "/".join(f"{a:.1f}" for a in averages)


def _ended_within(process, seconds):
    """Whether the process ends within `seconds`; it is left to be waited for."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT):
            return True
        time.sleep(0.5)
    return False


if __name__ == "__main__":
    main()
