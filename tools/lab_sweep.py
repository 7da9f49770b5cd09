"""Strategy lab sweep: many configurations of the real Kelvane strategy, ranked by the chance of the
goal (ties: the lower risk of ruin first).

Each configuration plays the same sessions (the same seed, or the same recording with --spins),
so the ranking compares the configurations on the same spins. The grid comes from a JSON or TOML
file (--grid; see tools/lab_grid.py for its form) and from the lists below, which replace the
file's values of the same name:

  python tools/lab_sweep.py --sessions 2000 --seed 1 --base-unit "0.5,1,every chip" \\
      --mode ftw,plague,ultimate --ultimate "ftw,plague;ftw,rarest" --wait 0,2

The top rows are shown here; every figure of every configuration goes to OUT.csv and OUT.json, and
the chance of the goal against the risk of ruin to OUT.png (OUT: --out, default out/lab_sweep).
A grid that would take longer than a user expects is refused unless --yes is given."""
import argparse
import sys
from pathlib import Path

import lab_grid
import lab_parallel
import lab_report
import strategy_lab


def _values(text):
    return [_number_or_text(v.strip()) for v in text.split(",")]


def _number_or_text(text):
    try:
        return strategy_lab._number(text)
    except ValueError:
        return text


def _lists(text):
    return [v.strip() for v in text.split(";")]


AXIS_TYPES = {"progression": _lists, "ultimate": _lists}


def parse_args(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="\n".join(__doc__.splitlines()[2:]))
    p.add_argument("--grid", type=Path, help="a JSON or TOML file of names and the values to try")
    p.add_argument("--sessions", type=int, help="sessions per configuration (default 10000; a "
                   "replay: as many as the recording holds)")
    p.add_argument("--seed", type=int, default=0)
    axes = p.add_argument_group("values to try (comma-separated; for progression and ultimate, "
                                "lists separated by ';')")
    for name in lab_grid.DEFAULTS:
        axes.add_argument("--" + name.replace("_", "-"), dest="axis_" + name,
                          type=AXIS_TYPES.get(name, _values))
    table = p.add_argument_group("the simulated table")
    table.add_argument("--chips", type=lambda t: [strategy_lab._number(x) for x in t.split(",")])
    table.add_argument("--maxima", type=lambda t: [strategy_lab._number(x) for x in t.split(",")],
                       help="seven maxima, as for tools/strategy_lab.py")
    table.add_argument("--max-spins", type=int, default=1_000_000)
    strategy_lab.add_run_arguments(p)
    out = p.add_argument_group("output")
    out.add_argument("--yes", action="store_true", help="run a grid however long it takes")
    out.add_argument("--top", type=int, default=10, help="rows shown in the terminal")
    out.add_argument("--out", type=Path, default=Path("out/lab_sweep"),
                     help="OUT.csv, OUT.json and OUT.png are written")
    out.add_argument("--no-png", action="store_true")
    out.add_argument("--no-progress", action="store_true")
    return p.parse_args(argv)


def grid_from(args):
    grid = lab_grid.read_grid_file(args.grid) if args.grid else {}
    for name in lab_grid.DEFAULTS:
        value = getattr(args, "axis_" + name)
        if value is not None:
            grid[name] = value
    if not grid:
        raise lab_grid.GridError("the grid is empty: give --grid FILE or at least one list of "
                                 "values to try")
    return grid


def _duration(seconds):
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 5400:
        return f"{seconds / 60:.0f} minutes"
    return f"{seconds / 3600:.1f} hours"


def main(argv=None, progress=None):
    """The command; `progress(done, total)` replaces the progress bar when given. Returns 130
    when Ctrl+C cut the run short (the chunks done are reported all the same), 2 for a grid it
    refuses."""
    args = parse_args(argv)
    strategy_lab._put_on_path(args.build)
    from rich.console import Console
    strategy_lab._kelvane()                 # the host modules, which make simhost importable
    from simhost.table import DEFAULT_CHIPS
    console = Console(file=sys.stdout, width=None if sys.stdout.isatty() else 160)
    recording = strategy_lab.read_recording(args)
    try:
        points = lab_grid.expand(grid_from(args), args.chips or DEFAULT_CHIPS)
    except lab_grid.GridError as error:
        print(f"lab sweep: {error}", file=sys.stderr)
        return 2
    sessions = strategy_lab.sessions_for(args, recording)
    scheduler, workers = args.scheduler, args.workers
    if scheduler:
        import lab_dask
        scheduler = lab_dask.connect(scheduler, lab_parallel.import_paths(args.build))
        workers = lab_dask.worker_threads(scheduler)
    if recording is not None:
        workers = min(workers, len(points))        # a replay is one chunk per configuration
    seconds = lab_grid.estimate_seconds(len(points), sessions, workers, recording)
    size = (f"{len(points)} configurations x {len(recording)} recorded results"
            if recording is not None else
            f"{len(points)} configurations x {sessions} sessions = {len(points) * sessions} "
            f"sessions")
    if seconds > 60 * lab_grid.EXPECTED_MINUTES and not args.yes:
        print(f"lab sweep: {size} could take up to {_duration(seconds)} on {workers} workers, "
              f"more than {lab_grid.EXPECTED_MINUTES} minutes; narrow the grid, or give --yes to "
              f"run it anyway", file=sys.stderr)
        return 2
    console.print(f"[bold]Strategy lab sweep[/bold]: {size}, seed {args.seed}, on {workers} "
                  f"workers (at most about {_duration(seconds)})")
    names = lab_grid.varying(points)
    run = dict(sessions=sessions, seed=args.seed, chips=args.chips, maxima=args.maxima,
               max_spins=args.max_spins, sample_paths=0, recording=recording)
    configs = [lab_grid.lab_config(point, **run) for point in points]
    go = dict(workers=workers, scheduler=scheduler, build=args.build, keep_sessions=False)
    try:
        if progress is not None or args.no_progress:
            results, interrupted = lab_parallel.run_configs(configs, progress=progress, **go)
        else:
            bar, update = strategy_lab.progress_bar()
            with bar:
                results, interrupted = lab_parallel.run_configs(configs, progress=update, **go)
    finally:
        if scheduler is not None and not isinstance(scheduler, str):
            scheduler.close()
    entries = [{"label": lab_grid.label(point, names), "configuration": point,
                "figures": result.figures()}
               for point, result in zip(points, results) if result.chunks_done]
    ranked = lab_report.rank(entries)
    elapsed = results[0].elapsed if results else 0.0
    played = sum(e["figures"]["sessions"] for e in entries)
    console.print(f"  {played} sessions in {elapsed:.1f} s ({played / max(elapsed, 1e-9):.0f} "
                  f"sessions/s)")
    if interrupted:
        done = sum(r.chunks_done for r in results)
        console.print(f"  [yellow]partial: interrupted after {done} of "
                      f"{sum(r.chunks_total for r in results)} chunks; {len(entries)} "
                      f"configurations have figures[/yellow]")
    if recording is not None and entries:
        held = ", ".join(sorted({str(e["figures"]["recording"]["whole_sessions"])
                                 for e in entries}))
        console.print(f"  replay: the recording of {len(recording)} results held {held} whole "
                      f"sessions per configuration")
    if ranked:
        lab_report.print_top(console, ranked, args.top)
    info = {"seed": args.seed, "sessions": sessions, "workers": workers,
            "partial": interrupted, "elapsed": elapsed,
            "recorded_results": len(recording) if recording is not None else None}
    out = args.out
    written = [lab_report.write_csv(out.with_name(out.name + ".csv"), ranked),
               lab_report.write_json(out.with_name(out.name + ".json"), ranked, info)]
    if not args.no_png:
        png = lab_report.draw_ranking(out.with_name(out.name + ".png"), ranked)
        written.append(png or "(no chart: matplotlib is not available)")
    console.print("  written: " + ", ".join(map(str, written)))
    return 130 if interrupted else 0


if __name__ == "__main__":
    sys.exit(main())
