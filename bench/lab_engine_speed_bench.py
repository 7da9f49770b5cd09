"""The lab's native engine against the floor of a bare loop: the basic form (static 1&3, no
waiting, base unit 1, balance 100, goal 10, loss limit 50) played by the engine
(kelvane_lab._native) and by bench/bare_loop_bench.cpp (the same wheel, int(random() * 37) of a
Mersenne Twister with the 13 results shown before each session, the tripling stake in whole
cents, nothing else), side by side in one run and alternated round by round, as CPU time per
session on one worker (target: the engine at most 10 times the bare loop's time per session);
then the engine's speed on the README example (ultimate ftw,plague, wait 2), ftw with reset 3
and ultimate with six double streets every 3.

With --baseline-build, every measurement is also made on another build (an older one, say),
alternated with this one (which goes first changes round by round), and the speed-up printed:
the median of the rounds' own ratios, with their range (on a shared machine one round's ratio
can be a quarter off or more: give it many rounds). Each measurement is a process of its own (the
two builds' modules share a name).

--instructions prints instead each build's instructions a session under valgrind's callgrind: the
difference of two runs of 3,000 and 20,000 sessions over 17,000, so that the interpreter's
start-up and the chunk's set-up cancel (string hashing fixed, so the two runs start alike).

Run: python bench/lab_engine_speed_bench.py --build build [--bare build/bench/bare_loop_bench]
     [--baseline-build other-build] [--sessions N] [--rounds 3] [--instructions]"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CASES = {
    "basic form (static 1&3, no waiting)": ["dozens", [1], "static 1&3", 0, 0, 0, None, []],
    "README example (ultimate ftw,plague, wait 2)": ["dozens", [1], "ultimate", 0, 2, 0, None,
                                                     ["ftw", "plague"]],
    "ftw, reset 3": ["dozens", [1], "ftw", 3, 0, 0, None, []],
    "ultimate ftw/plague/slut, wait 2, six_ds every 3": [
        "columns", [1], "ultimate", 0, 2, 3, "six_ds", ["ftw", "plague", "slut"]],
}
REQUIRED_RATIO = 10    # the engine's time per session / the bare loop's, basic form
CHILD = """
import json, sys, time
from kelvane_lab.engines import native
from kelvane_lab.engines.result import LabConfig
options, sessions = json.loads(sys.argv[1]), int(sys.argv[2])
config = LabConfig(options=options, sessions=sessions, seed=1, chunk_sessions=sessions,
                   sample_paths=0)
native.native_module()
started = time.process_time()
result = native.play(config, 0, sessions)
seconds = time.process_time() - started
print(json.dumps({"rate": sessions / seconds,
                  "won": 100 * list(result.sessions.ending).count("Won") / len(result.sessions)}))
"""


def child_env(build):
    return dict(os.environ, KELVANE_BUILD_DIR=str(build),
                PYTHONPATH=os.pathsep.join([str(ROOT / "lab"), os.environ.get("PYTHONPATH", "")]))


def engine_rate(build, options, sessions):
    out = subprocess.run([sys.executable, "-c", CHILD, json.dumps(options), str(sessions)],
                         env=child_env(build), check=True, capture_output=True, text=True).stdout
    return json.loads(out)


INSTRUCTION_RUNS = (3_000, 20_000)


def instructions_a_session(build, options):
    """callgrind's instruction count of the engine a session (see the module's text)."""
    env = dict(child_env(build), PYTHONHASHSEED="0")
    counts = []
    for sessions in INSTRUCTION_RUNS:  # (the total is all it reads: no profile kept)
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={os.devnull}",
             sys.executable, "-c", CHILD, json.dumps(options), str(sessions)],
            env=env, check=True, capture_output=True, text=True)
        counts.append(int(re.search(r"Collected : (\d+)", run.stderr).group(1)))
    return (counts[1] - counts[0]) / (INSTRUCTION_RUNS[1] - INSTRUCTION_RUNS[0])


def print_instructions(builds):
    if shutil.which("valgrind") is None:
        sys.exit("--instructions needs valgrind (its callgrind tool)")
    print("instructions a session (callgrind)")
    for name, options in CASES.items():
        line = f"{name:50}"
        for b, path in builds.items():
            line += f"  {b} {instructions_a_session(path, options) / 1000:6.1f}k"
        print(line, flush=True)


def bare_rate(bare, sessions):
    words = subprocess.run([str(bare), str(sessions)], check=True, capture_output=True,
                           text=True).stdout.split()
    return {"rate": float(words[1]), "won": float(words[3])}


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.environ.get("KELVANE_BUILD_DIR", "build"))
    p.add_argument("--bare", help="the bare loop's program (default: BUILD/bench/bare_loop_bench)")
    p.add_argument("--baseline-build", help="another build to measure alternately")
    p.add_argument("--sessions", type=int, default=200_000, help="per measurement (basic form)")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--instructions", action="store_true",
                   help="instructions a session by callgrind in place of CPU time")
    args = p.parse_args()
    build = Path(args.build)
    bare = Path(args.bare or build / "bench" / "bare_loop_bench")
    builds = {"this build": build}
    if args.baseline_build:
        builds["baseline"] = Path(args.baseline_build)
    basic = next(iter(CASES.values()))
    if args.instructions:
        print_instructions(builds)
        return

    print(f"basic form, {args.sessions} sessions a measurement, CPU time on one worker")
    ratios = []
    for r in range(args.rounds):
        floor = bare_rate(bare, args.sessions * 10)
        line = f"  round {r + 1}: bare loop {floor['rate']:10.0f}/s ({floor['won']:.2f}% won)"
        for name, b in builds.items():
            got = engine_rate(b, basic, args.sessions)
            line += f"  {name} {got['rate']:9.0f}/s ({got['won']:.2f}% won)"
            if name == "this build":
                ratios.append(floor["rate"] / got["rate"])
                line += f" = {ratios[-1]:.1f} x the bare loop's time"
        print(line)
    best = min(ratios)
    verdict = "meets" if best <= REQUIRED_RATIO else "ABOVE"
    print(f"  best ratio {best:.1f} (median {sorted(ratios)[len(ratios) // 2]:.1f}), {verdict} the "
          f"{REQUIRED_RATIO} x target (the exact chance of the goal is 64.184%)")

    for name, options in CASES.items():
        sessions = args.sessions // 4
        rates = {b: [] for b in builds}
        for r in range(args.rounds):
            order = list(builds.items())
            for b, path in order if r % 2 == 0 else reversed(order):
                rates[b].append(engine_rate(path, options, sessions)["rate"])
        line = f"{name:50}" + "".join(f"  {b} {max(v):9.0f}/s" for b, v in rates.items())
        if "baseline" in rates:
            ratios = [a / b for a, b in zip(rates["this build"], rates["baseline"])]
            line += (f"  speed-up {statistics.median(ratios):.2f} "
                     f"[{min(ratios):.2f}-{max(ratios):.2f}]")
        print(line, flush=True)


if __name__ == "__main__":
    main()
