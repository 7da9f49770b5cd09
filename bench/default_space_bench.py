"""kelvane-lab select on the default space, measured where it can be: on a slice of it.

The default space (lab/kelvane_lab/commands/default_space.toml, `select --space default`) holds
2,668,680 configurations, and many of its sessions are long; a whole selection on it is far
beyond this machine, so the bench measures:

1. pace: the native engine's sessions per second a core and spins a session on a uniform sample
   of the default space, and from it the projected cost of a selection over the whole space (the
   sessions a configuration that select took on the slice, times 2,668,680, at that pace).
2. reference: the slice's truth, found with far more sessions than a selection plays. Every
   configuration plays --screen sessions (seed REFERENCE_SEED, independent of the selections');
   those the screen cannot put more than the zone behind the best (the paired difference's
   upper bound, Bonferroni over the configurations at 99.9%, above -D) play --long fresh sessions
   more. On those alone: the best is the highest mean; a configuration is good when the lower
   bound of its paired difference to every candidate that may be the best (Bonferroni over the
   candidates at 99.9%) is above -D, bad when the upper bound to the best is below -D (or the
   screen put it behind), and unsure otherwise. Written to --reference (JSON).
3. select: `kelvane-lab select --space bench/default_slice.toml` as auto takes it (KN++ at this
   size) and with `--procedure tournament`, zone --within points, 95%, one run a seed: the choice
   judged by the reference, the sessions in all, and a flat sweep with the same promise
   (selection.flat_sessions, as tournament_bench.py's flat_total, with the largest paired
   variance to the best the reference measured). The rate of a good choice with its
   Clopper-Pearson interval (an unsure choice counts as not good).
4. kt: PyPRS' knockout tournament (KT) as it ships, on Ray, on the same problem: each of its
   samples is one session of a slice configuration played by the lab's native engine (the seed
   PyPRS gives a sample names the lab's seed and session, so alternatives on the same seed are
   paired as the lab pairs them), delta the zone, alpha 0.05, groups of 2, n0 50, CRNs.

The slice (bench/default_slice.toml, 1,568 configurations) keeps every axis of the default space
varying: every mode, ultimate with two lists, both families, resets 0 and 3, waits 0 and 2,
dummies every 0 or 1 spin of none or black, base units 2 and 5, goals 10 and 20, loss limits 25
and 50. Its base units are the largest and its goals and loss limits the lowest of the default
space's, so its sessions are among the shortest (about 37 spins; the default space's about 1,600).

Run (from the worktree, with the lab installed in .venv):
    .venv/bin/python bench/default_space_bench.py [--parts pace,reference,select]
        [--within 1] [--seeds 0..9] [--workers 4] [--screen 10000] [--long 200000]
        [--reference out/default_slice_reference.json] [--quick]
PyPRS needs Ray, which the project does not: part kt takes them from a scratch environment put
before the lab's own (the same Python; numpy the same version in both):
    python3.12 -m venv ../prs && ../prs/bin/pip install PyPRS
    PYTHONPATH=../prs/lib/python3.12/site-packages .venv/bin/python bench/default_space_bench.py
        --parts kt [--replications 1..5] [--workers 4]
It reads the reference part reference wrote.
--quick plays a small version of every part but kt (a few seconds each) to show the bench runs."""
import argparse
import json
import math
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from scipy.stats import binomtest, norm

from kelvane_lab._simhost.table import DEFAULT_CHIPS
from kelvane_lab.commands import grid, space
from kelvane_lab.commands.select import stage_values
from kelvane_lab.stats.selection import flat_sessions

HERE = Path(__file__).resolve().parent
SLICE = HERE / "default_slice.toml"
CONFIDENCE = 0.95
REFERENCE_SEED = 10_000       # the reference's sessions, apart from every selection's
KT_SEED = 20_000              # PyPRS' replication r plays the lab's seed KT_SEED + its seed
SURE = 0.999                  # the reference's bounds, each Bonferroni over its comparisons


def slice_space(path=SLICE):
    return space.Space(space.read_space(path), DEFAULT_CHIPS)


def configs_of(points, seed, sessions):
    return [grid.lab_config(point, sessions=sessions, seed=seed, sample_paths=0)
            for point in points]


def interval_text(hits, n):
    low, high = binomtest(hits, n).proportion_ci(CONFIDENCE, method="exact")
    return f"{hits}/{n} = {hits / n:.0%} (95% Clopper-Pearson {low:.1%} to {high:.1%})"


# --- 1. the pace on the default space -------------------------------------------------------------
def part_pace(workers, sample, sessions, per_configuration):
    """Plays `sessions` sessions of `sample` configurations drawn uniformly from the default
    space; returns the sessions per second a core."""
    from kelvane_lab.play.player import Player
    whole = space.Space(space.read_space("default"), DEFAULT_CHIPS)
    numbers = np.random.default_rng(36).choice(len(whole), size=sample, replace=False)
    configs = configs_of([whole[int(n)] for n in numbers], 0, sessions + 1)
    with Player(workers=workers) as player:
        player.play(configs[:workers], sessions, 1)      # the workers started before the clock
        started = time.perf_counter()
        results, _ = player.play(configs, 0, sessions)
        wall = time.perf_counter() - started
    spins = np.array([np.mean(r.sessions.spins) for r in results])
    pace = sample * sessions / wall / workers
    print(f"  {sample} configurations drawn uniformly from the default space's "
          f"{len(whole):,}, {sessions} sessions each, {workers} workers: {wall:.1f} s, "
          f"{pace:,.0f} sessions per second a core; a session {spins.mean():,.0f} spins on "
          f"average (configurations' means: median {np.median(spins):,.0f}, largest "
          f"{spins.max():,.0f})")
    if per_configuration:
        total = per_configuration * len(whole)
        hours = total / pace / 3600
        print(f"  the whole default space at {per_configuration:,.0f} sessions a configuration "
              f"(select's on the slice): {total:.2e} sessions, {hours:,.0f} core-hours "
              f"({hours / 15:,.1f} hours on 15 cores)")
    return pace


# --- 2. the reference -----------------------------------------------------------------------------
def moments(player, configs, first, count, span):
    """The goal's 0/1 outcomes of sessions first .. first + count - 1 of every configuration,
    as sums and cross sums (paired differences' means and variances follow from them),
    played `span` sessions at a time so only a span's sessions are held."""
    k = len(configs)
    sums, cross = np.zeros(k), np.zeros((k, k))
    for at in range(first, first + count, span):
        size = min(span, first + count - at)
        results, outcome = player.play(configs, at, size)
        if outcome.partial:
            raise KeyboardInterrupt
        won = np.array([stage_values(r, at, size, "goal") for r in results])
        sums += won.sum(axis=1)
        cross += won @ won.T
    return sums, cross


def differences(sums, cross, n, best):
    """Means and standard errors of every configuration's paired difference to `best`."""
    diff = (sums - sums[best]) / n
    second = (np.diag(cross) + cross[best, best] - 2 * cross[:, best]) / n
    variance = np.maximum(second - diff ** 2, 0) * n / (n - 1)
    return diff, np.sqrt(variance / n), variance


def part_reference(workers, within, screen, long, out, points, span):
    from kelvane_lab.play.player import Player
    k, zone = len(points), within / 100
    configs = configs_of(points, REFERENCE_SEED, screen + long)
    started = time.perf_counter()
    with Player(workers=workers) as player:
        sums, cross = moments(player, configs, 0, screen, span)
        best = int(np.argmax(sums))
        diff, error, _ = differences(sums, cross, screen, best)
        z = norm.ppf(1 - (1 - SURE) / k)
        candidates = np.flatnonzero(diff + z * error >= -zone)
        print(f"  screen: {k:,} configurations x {screen:,} sessions; best "
              f"{100 * sums[best] / screen:.2f}%; {len(candidates)} not put more than "
              f"{within:g} points behind it (z {z:.2f})", flush=True)
        chosen = [configs[i] for i in candidates]
        long_sums, long_cross = moments(player, chosen, screen, long, span)
    means = long_sums / long
    top = int(np.argmax(means))
    # the flat sweep's variance: the largest paired one to the best, over every configuration
    _, _, screened_variance = differences(sums, cross, screen, int(candidates[top]))
    c = len(candidates)
    z = norm.ppf(1 - (1 - SURE) / max(1, c - 1))
    diff, error, variance = differences(long_sums, long_cross, long, top)
    may_be_best = np.flatnonzero(diff + z * error >= 0)
    lowest = np.full(c, np.inf)
    for j in may_be_best:
        d, e, _ = differences(long_sums, long_cross, long, int(j))
        lowest = np.minimum(lowest, d - z * e)
    state = np.full(k, "bad", dtype=object)
    state[candidates] = np.where(lowest >= -zone, "good",
                                 np.where(diff + z * error < -zone, "bad", "unsure"))
    bad = state[candidates] == "bad"
    # the bad candidate nearest the zone: the upper bound of its difference to the best, points
    closest_bad = float(100 * np.max((diff + z * error)[bad])) if bad.any() else None
    value = np.full(k, np.nan)
    value[candidates] = 100 * means
    screened = 100 * sums / screen
    half = norm.ppf(1 - (1 - SURE) / 2) * math.sqrt(means[top] * (1 - means[top]) / long)
    saved = {"within": within, "screen": screen, "long": long, "seed": REFERENCE_SEED,
             "configurations": k, "candidates": [int(i) for i in candidates],
             "best": int(candidates[top]), "best_value": 100 * means[top],
             "best_half_width": 100 * half,
             "may_be_best": [int(candidates[j]) for j in may_be_best],
             "largest_paired_variance": float(max(np.max(np.delete(variance, top)) if c > 1
                                                  else 0, np.max(screened_variance))),
             "closest_bad": closest_bad,
             "state": list(state), "value": [None if np.isnan(v) else v for v in value],
             "screened": list(screened), "seconds": time.perf_counter() - started}
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(saved))
    counts = {s: int((state == s).sum()) for s in ("good", "unsure", "bad")}
    print(f"  long: {c} candidates x {long:,} fresh sessions; the best #{saved['best']} "
          f"{saved['best_value']:.2f}% (99.9% +-{saved['best_half_width']:.2f} points), "
          f"{len(may_be_best)} may be the best; good (within {within:g} points of each that may "
          f"be the best): {counts['good']}, unsure: {counts['unsure']}, bad: {counts['bad']} "
          f"(the nearest bad candidate's difference to the best: at most "
          f"{'none' if closest_bad is None else f'{closest_bad:+.2f} points'}); {saved['seconds']:.0f} s")
    return saved


def flat_total(reference):
    """A flat sweep with the same promise: selection.flat_sessions with the reference's largest
    paired variance to the best (the way tournament_bench.py's flat_total takes the true one)."""
    k, zone = reference["configurations"], reference["within"] / 100
    return flat_sessions(zone, CONFIDENCE, k, reference["largest_paired_variance"]) * k


# --- 3. the lab's select --------------------------------------------------------------------------
def part_select(reference, seeds, workers, within, points, slice_path, procedures):
    numbers = {json.dumps(point, sort_keys=True): n for n, point in enumerate(points)}
    state = reference["state"]
    flat = flat_total(reference)
    each = {}
    for procedure in procedures:
        good, sessions, walls = 0, [], []
        with tempfile.TemporaryDirectory() as scratch:
            for seed in seeds:
                out = Path(scratch) / f"run{seed}"
                started = time.perf_counter()
                subprocess.run([sys.executable, "-m", "kelvane_lab", "select", "--space",
                                str(slice_path), "--within", str(within), "--confidence",
                                str(CONFIDENCE), "--procedure", procedure, "--seed", str(seed),
                                "--workers", str(workers), "--no-progress", "--no-png",
                                "--out", str(out)], check=True, stdout=subprocess.DEVNULL)
                walls.append(time.perf_counter() - started)
                saved = json.loads(out.with_suffix(".json").read_text())
                row = saved["rows"][0]
                point = row["configuration"] if "configuration" in row else (
                    row["configurations"][0])
                chosen = numbers[json.dumps(point, sort_keys=True)]
                good += state[chosen] == "good"
                sessions.append(saved["selection"]["total_sessions"])
                print(f"    seed {seed}: chose #{chosen} ({state[chosen]}, reference "
                      f"{value_text(reference, chosen)}), {sessions[-1]:,} sessions, "
                      f"its own flat sweep {saved['selection']['flat_sweep']['total']:,}, "
                      f"{walls[-1]:.0f} s", flush=True)
        print(f"  select --procedure {procedure}, {len(seeds)} seeds: good "
              f"{interval_text(good, len(seeds))}; sessions in all: mean "
              f"{np.mean(sessions):,.0f} ({np.mean(sessions) / len(points):,.0f} a "
              f"configuration); a flat sweep with the same promise {flat:,} "
              f"({np.mean(sessions) / flat:.1%} of it); {np.mean(walls):.0f} s a run")
        each[procedure] = np.mean(sessions) / len(points)
    return each.get("tournament")


def value_text(reference, number):
    value = reference["value"][number]
    if value is None:
        return f"screened {reference['screened'][number]:.2f}%"
    return f"{value:.2f}%"


# --- 4. PyPRS' KT -----------------------------------------------------------------------------------
_PLAYING = {}


def draw(args, seed):
    """One session of the slice's configuration args[0]: the lab's seed KT_SEED + seed[0],
    session seed[2]; 1.0 when it reached the goal."""
    number, path = args
    if path not in _PLAYING:
        _PLAYING[path] = slice_space(path)
    from kelvane_lab.engines import play_sessions
    config = grid.lab_config(_PLAYING[path][number], sessions=1 << 62,
                             seed=KT_SEED + seed[0], sample_paths=0)
    return float(stage_values(play_sessions(config, seed[2], 1), seed[2], 1, "goal")[0])


def part_kt(reference, replications, workers, within, slice_path, k):
    import ray
    from PyPRS.Procedures.KT import KT
    from PyPRS.SampleGen.SampleGenerate import SampleGenerate
    ray.init(num_cpus=workers, include_dashboard=False, log_to_driver=False)
    state, good, sessions = reference["state"], 0, []
    for replication in replications:
        alternatives = []
        for number in range(k):
            alternative = SampleGenerate(draw)
            alternative.set_args([number, str(slice_path)])
            alternatives.append(alternative)
        configs = {"alpha": 1 - CONFIDENCE, "delta": within / 100, "n0": 50, "g": 2,
                   "Number of Processors": workers, "Reference Seed": [1, 2, 3],
                   "CRNs": True}
        started = time.perf_counter()
        summary = KT(alternatives, configs, replication)[-1]
        wall = time.perf_counter() - started
        chosen = int(summary["Best Alternative"][0])
        good += state[chosen] == "good"
        sessions.append(summary["Total Sample Size"])
        print(f"    replication {replication}: chose #{chosen} ({state[chosen]}, reference "
              f"{value_text(reference, chosen)}), {sessions[-1]:,} sessions, {wall:.0f} s",
              flush=True)
    print(f"  PyPRS KT as it ships (groups of 2, n0 50, CRNs, {workers} cores), "
          f"{len(replications)} replications: good {interval_text(good, len(replications))}; "
          f"sessions in all: mean {np.mean(sessions):,.0f}; a flat sweep with the same promise "
          f"{flat_total(reference):,}")


def numbers_of(text):
    low, _, high = text.partition("..")
    return list(range(int(low), int(high or low) + 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parts", default="pace,reference,select")
    parser.add_argument("--within", type=float, default=1.0, help="the zone, in points")
    parser.add_argument("--seeds", default="0..9", help="select's seeds, low..high")
    parser.add_argument("--replications", default="1..5", help="KT's, low..high")
    parser.add_argument("--procedures", default="auto,tournament")
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--screen", type=int, default=10_000)
    parser.add_argument("--long", type=int, default=200_000)
    parser.add_argument("--span", type=int, default=1_000,
                        help="the reference's sessions held at once, of each configuration")
    parser.add_argument("--pace-sample", type=int, default=300)
    parser.add_argument("--pace-sessions", type=int, default=20)
    parser.add_argument("--per-configuration", type=float,
                        help="select's sessions a configuration, for the projection (else "
                             "part select's)")
    parser.add_argument("--reference", type=Path, default=Path("out/default_slice_reference.json"))
    parser.add_argument("--quick", action="store_true",
                        help="a small version: 24 configurations like the slice's, zone 5 points")
    args = parser.parse_args()
    parts = args.parts.split(",")
    slice_path = SLICE
    points = list(slice_space())
    if args.quick:          # a smaller product of the slice's values, as a space of its own
        quick_files = tempfile.TemporaryDirectory(prefix="default_slice_quick")  # until exit
        quick = Path(quick_files.name)
        values = space.read_space(SLICE)
        values.update(mode=["static 1&2", "ftw", "ultimate"], reset=[0], dummy_every=[1],
                      dummy_type=["black"], goal=[10], max_loss=[50],
                      ultimate=["ftw,plague"])
        slice_path = quick / "slice.toml"
        slice_path.write_text("".join(f"{name} = {json.dumps(value)}\n"
                                      for name, value in values.items()))
        points = list(slice_space(slice_path))
        args.within, args.screen, args.long, args.seeds = 5.0, 1_000, 5_000, "0..1"
        args.pace_sample, args.pace_sessions = 40, 5
        args.reference = quick / "reference.json"
    print(f"slice: {slice_path.name}, {len(points):,} configurations; zone {args.within:g} "
          f"points, {CONFIDENCE:.0%}")
    per_configuration = args.per_configuration
    reference = (json.loads(args.reference.read_text())
                 if "reference" not in parts and args.reference.exists() else None)
    if "reference" in parts:
        print("reference")
        reference = part_reference(args.workers, args.within, args.screen, args.long,
                                   args.reference, points, args.span)
    if "select" in parts:
        print("select")
        per_configuration = part_select(reference, numbers_of(args.seeds), args.workers,
                                        args.within, points, slice_path,
                                        args.procedures.split(","))
    if "kt" in parts:
        print("PyPRS KT")
        part_kt(reference, numbers_of(args.replications), args.workers, args.within,
                slice_path, len(points))
    if "pace" in parts:
        print("pace on the default space")
        part_pace(args.workers, args.pace_sample, args.pace_sessions, per_configuration)


if __name__ == "__main__":
    main()
