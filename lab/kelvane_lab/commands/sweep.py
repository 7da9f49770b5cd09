"""kelvane-lab sweep: every configuration of a grid on the same sessions, ranked with paired
intervals and Holm's correction; --confirm N plays the top group again on fresh sessions."""
from pathlib import Path

from ..engines import host, streams
from ..report import files
from ..report import text as report
from ..stats.figures import run_figures
from . import grid, space
from .common import (Help, Refused, add_grid, duration, grid_from, page_charts, player,
                     positive, read_recording, said_why, sessions_for, table_assumptions,
                     terminal, write_figures, write_page)


def add_parser(commands, common):
    sweep = commands.add_parser("sweep", parents=[common], formatter_class=Help,
                                help="play every configuration of a grid and rank them",
                                description="Plays every configuration of a grid on the same "
                                            "sessions and ranks them. The grid comes from a "
                                            "JSON or TOML file (--grid) and from the lists "
                                            "below, which replace the file's values of the same "
                                            "name.")
    add_grid(sweep)
    out = sweep.add_argument_group("output of sweep")
    out.add_argument("--rank-by", choices=("goal", "mean", "ruin"), default="goal",
                     help="the figure to rank by: the chance of the goal, the mean result per "
                          "session, or the share ended behind (lower is better)")
    out.add_argument("--yes", action="store_true", help="run a grid however long it takes")
    out.add_argument("--top", type=positive, default=10, help="rows shown in the terminal")
    out.add_argument("--confirm", type=positive, metavar="N",
                     help="play the best row and those not told apart from it again on N fresh "
                          "sessions (a stream no sweep plays) and report those figures")
    out.add_argument("--out", type=Path, default=Path("out/lab_sweep"),
                     help="OUT.csv, OUT.json, OUT.png and OUT.html (the report page) are "
                          "written")


def command(args, progress=None):
    from .._simhost.table import DEFAULT_CHIPS
    host.kelvane_module(args.build)
    console = terminal(quiet=args.json)
    recording = read_recording(args)
    if args.confirm and recording is not None:
        raise Refused("--confirm plays fresh sessions of the random wheel; a replay (--spins) "
                      "has none")
    try:
        chips = args.chips or DEFAULT_CHIPS
        points = grid.expand(space.spread(grid_from(args), chips), chips)
    except grid.GridError as error:
        raise Refused(str(error)) from None
    sessions = sessions_for(args, recording)
    with player(args, progress) as played:     # one player for the sweep and its confirmation
        workers = played.workers
        if recording is not None:
            workers = min(workers, len(points))        # a replay is one chunk per configuration
        _say_size(console, args, points, sessions, recording, workers)
        names = grid.varying(points)
        settings = dict(sessions=sessions, seed=args.seed, chips=args.chips, maxima=args.maxima,
                        max_spins=args.max_spins, sample_paths=0, recording=recording)
        configs = [grid.lab_config(point, **settings) for point in points]
        results, run = played.play(configs)
        ranked, data = _report(console, args, points, names, results, run, workers, sessions,
                               recording)
        if args.confirm and ranked and not run.partial:
            labelled = {grid.label(p, names): c for p, c in zip(points, configs)}
            data["confirm"], run = _confirm(played, args, ranked, labelled, console)
    _write(console, args, points, ranked, data, run.partial, recording)
    return said_why(run)


def _say_size(console, args, points, sessions, recording, workers):
    """The grid's size and how long it may take, refused past EXPECTED_MINUTES without --yes."""
    seconds = grid.estimate_seconds(len(points), sessions, workers, recording)
    size = (f"{report.count(len(points), 'configuration')} x "
            f"{report.count(len(recording), 'recorded result')}"
            if recording is not None else
            f"{report.count(len(points), 'configuration')} x "
            f"{report.count(sessions, 'session')} = "
            f"{report.count(len(points) * sessions, 'session')}")
    if seconds > 60 * grid.EXPECTED_MINUTES and not args.yes:
        raise Refused(f"{size} could take up to {duration(seconds)} on "
                      f"{report.count(max(workers, 1), 'worker')}, more than "
                      f"{grid.EXPECTED_MINUTES} minutes; narrow the grid, or give --yes to "
                      f"run it anyway")
    console.print(f"[bold]Strategy lab sweep[/bold]: {size}, seed {args.seed}, on "
                  f"{report.count(workers, 'worker')} (at most about {duration(seconds)})")


def _report(console, args, points, names, results, run, workers, sessions, recording):
    """The ranked rows in the terminal; (the ranked rows, the JSON)."""
    from ..stats import compare
    # A configuration with no chunk done has nothing to rank.
    entries = [{"label": grid.label(point, names), "configuration": point,
                "figures": run_figures(result), "sessions": result.sessions}
               for point, result in zip(points, results) if result.chunks_done]
    requested = None if recording is not None else sessions
    ranked = compare.rank(entries, args.rank_by, requested=requested) if entries else []
    gain = compare.pairing_gain(ranked, args.rank_by) if ranked else None
    elapsed = results[0].elapsed if results else 0.0
    played = sum(e["figures"]["sessions"] for e in entries)
    console.print(f"  {report.count(played, 'session')} in {elapsed:.1f} s "
                  f"({report.count(round(played / max(elapsed, 1e-9)))} sessions/s)")
    if run.partial:
        done = sum(r.chunks_done for r in results)
        report.partial_line(console, done, sum(r.chunks_total for r in results),
                            run.stopped or "interrupted")
        console.print(f"  [yellow]{report.count(len(entries), 'configuration')} of "
                      f"{report.count(len(points))} have figures; those with no chunk done are "
                      f"left out[/yellow]")
    if recording is not None and entries:
        report.replay_line(console, entries[0]["figures"]["recording"])
    if ranked:
        report.sweep_report(console, ranked, gain, top=args.top, rank_by=args.rank_by)
    info = {"seed": args.seed, "sessions": sessions, "workers": workers, "rank_by": args.rank_by,
            "partial": run.partial, "stopped": run.stopped, "elapsed": elapsed,
            "configurations": len(points),
            "recorded_results": len(recording) if recording is not None else None}
    return ranked, files.sweep_json(ranked, gain, info)


def _write(console, args, points, ranked, data, partial, recording):
    out = args.out
    written = [files.write_sweep_csv(out.with_name(out.name + ".csv"), ranked),
               write_figures(args, out.with_name(out.name + ".json"), data)]
    if args.per_session:
        written.append(files.write_per_session(
            args.per_session, [(files.joined(e["labels"]), e["sessions"]) for e in ranked]))
    title = (f"{report.count(len(points), 'configuration')}, seed {args.seed}"
             f"{', partial' if partial else ''}")
    drawn = ranked and any(row["rank"] is not None and any(row["sessions"].staked)
                           for row in ranked)
    if not args.no_png and ranked:
        from ..report import charts
        png = charts.draw_sweep(out.with_name(out.name + ".png"), ranked, title, args.rank_by)
        written.append(png or "(no chart: matplotlib is not available)")
    if ranked:
        from ..report import charts, pages
        figures = page_charts(args, [(
            f"Each configuration's {pages.RANK_FIGURE[args.rank_by]} against its "
            f"{'chance of the goal' if args.rank_by == 'mean' else 'mean result'}, with their "
            f"95% intervals; the numbers are the ranks",
            lambda plt: charts.sweep_figure(plt, ranked, title, args.rank_by))] if drawn else [])
        written.append(write_page(args, pages.sweep_page(
            data, figures, args.command_line, table_assumptions(args, recording))))
    written = [w for w in written if w]
    console.print("  written: " + ", ".join(map(str, written)))


def _confirm(played, args, ranked, configs, console):
    """--confirm N: the top group again on N fresh sessions; (its JSON, how that play ended)."""
    from ..stats import compare, confirm
    group = confirm.top_group(ranked)
    results, run = played.play(confirm.configs(group, configs, args.confirm),
                               stream=streams.CONFIRM)
    entries = confirm.entries(group, results)
    confirmed = compare.rank(entries, args.rank_by, requested=args.confirm) if entries else []
    report.confirm_report(console, confirmed, args.confirm, rank_by=args.rank_by,
                          partial=run.partial)
    return confirm.summary(confirmed, args.confirm, run.partial), run
