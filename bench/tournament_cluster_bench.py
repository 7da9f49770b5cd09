"""kelvane-lab select --procedure tournament on a real local Dask cluster: a scheduler and several
single-threaded workers started on this machine on loopback, one worker killed mid-way; the
answer against the same selection on local worker processes (same seed: the same answer, session
i meeting the wheel of (seed, i) wherever it is played). Prints wall times, the parent's peak
memory (its maximum resident set) and the sessions.

The default space holds 112,000 configurations (8 modes, both families, resets 0..6, base units
1..10, goals 5..50 in 5s and loss limits 10..100 in 10s, a balance of 100); --small plays 1,120
(modes ftw and plague, resets 0..6, base units 1..10, goals 5..40, a loss limit of 50): a check
of the wiring in a minute or two.

Run: python bench/tournament_cluster_bench.py [--workers 3] [--kill-after 60] [--small]
     [--local-workers 2] [--within 5] [--against LOCAL.json]"""
import argparse
import json
import math
import os
import resource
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
    text, _ = process.communicate()
    wall = time.perf_counter() - started
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    if process.returncode != 0:
        print(text)
        raise SystemExit(f"select ended with {process.returncode}")
    saved = json.loads(out.with_suffix(".json").read_text())
    return saved, wall, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workers", type=int, default=3)
    parser.add_argument("--local-workers", type=int, default=2)
    parser.add_argument("--kill-after", type=float, default=60.0)
    parser.add_argument("--within", type=float, default=5.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--port", type=int, default=8795)
    parser.add_argument("--small", action="store_true")
    parser.add_argument("--against", type=Path,
                        help="the JSON of a local select with the same space and seed, in place "
                             "of playing it again")
    args = parser.parse_args()
    space = SMALL if args.small else SPACE
    address = f"tcp://127.0.0.1:{args.port}"
    started = []
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        try:
            started.append(subprocess.Popen(dask("scheduler", "--host", "127.0.0.1", "--port",
                                                 str(args.port), "--no-dashboard"),
                                            stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL))
            time.sleep(3)
            workers = [subprocess.Popen(dask("worker", address, "--nthreads", "1",
                                             "--no-dashboard", "--host", "127.0.0.1"),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                       for _ in range(args.workers)]
            started += workers
            time.sleep(8)
            out = scratch / "cluster"
            process, began = select(space, out, args.within, args.seed,
                                    ["--scheduler", address])
            try:
                process.wait(timeout=args.kill_after)
                print(f"  (the selection ended before {args.kill_after:g} s: no worker killed)")
            except subprocess.TimeoutExpired:
                workers[0].send_signal(signal.SIGKILL)
                print(f"  killed worker {workers[0].pid} after {args.kill_after:g} s")
            cluster, cluster_wall, _ = finished(process, began, out)
        finally:
            for child in reversed(started):
                if child.poll() is None:
                    child.terminate()
            for child in started:
                try:
                    child.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    child.kill()
        if args.against:
            local, local_wall, peak = json.loads(args.against.read_text()), math.nan, math.nan
            args.local_workers = local["selection"]["workers"]
            local_wall = local["selection"]["elapsed"]
        else:
            out = scratch / "local"
            process, began = select(space, out, args.within, args.seed,
                                    ["--workers", str(args.local_workers)])
            local, local_wall, peak = finished(process, began, out)
    info = cluster["selection"]
    same = cluster["rows"][0]["number"] == local["rows"][0]["number"]
    print(f"space: {info['configurations']:,} configurations, zone {args.within:g} points, "
          f"seed {args.seed}; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    print(f"  cluster ({args.workers} workers, one killed): {cluster['rows'][0]['label']}, "
          f"{info['total_sessions']:,} sessions, {cluster_wall:.0f} s; {info['guarantee']}")
    print(f"  local ({args.local_workers} workers): {local['rows'][0]['label']}, "
          f"{local['selection']['total_sessions']:,} sessions, {local_wall:.0f} s, "
          f"{local['selection']['sessions_per_second'] / args.local_workers:,.0f} sessions/s "
          f"a worker")
    print(f"  the same answer: {same}; the parent's sums "
          f"{info['parent_memory_bytes'] / 1e6:.1f} MB; the largest select process's peak "
          f"resident memory {peak:.0f} MB")
    if not same:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
