"""kelvane-lab run: one configuration over many sessions (or until --precision), its figures, the
exact chance of the basic form, a bankroll's sessions in a row and the charts."""
import json
import sys
from dataclasses import replace
from pathlib import Path

from ..engines import host
from ..engines.result import LabConfig
from ..play.player import play_configs
from ..report import files
from ..report import text as report
from ..stats import exact, precision
from ..stats.figures import run_figures
from . import grid
from .common import (PROG, SETTINGS, Help, Refused, add_option_sources, add_values, half_width,
                     number, options_from, page_charts, player, positive, read_recording,
                     said_why, sessions_for, table_assumptions, terminal, write_page)

# Bootstrap resamplings behind the long run's intervals in a run's report (a second or so); the
# sweep, with a figure set a configuration, leaves them out.
LONG_RUN_REPLICATES = 200


def add_parser(commands, common):
    run = commands.add_parser("run", parents=[common], formatter_class=Help,
                              help="play one configuration and report its figures",
                              description="Plays one configuration over many sessions and "
                                          "reports its figures.")
    money = run.add_argument_group("money values")
    options = run.add_argument_group("the eight options, as the host passes them")
    add_values(SETTINGS, lambda name: money if name in grid.MONEY else options)
    add_option_sources(options)
    kept = run.add_argument_group("a bankroll: sessions in a row from one bankroll")
    kept.add_argument("--bankroll", type=number,
                      help="the money brought: session after session is played from it until it "
                           "cannot cover a session's loss, the target or the horizon")
    kept.add_argument("--target", type=number, help="with --bankroll: stop once the bankroll "
                                                     "reaches this (default: no target)")
    kept.add_argument("--sessions-in-a-row", type=positive, default=1000,
                      help="with --bankroll: the horizon, the most sessions played")
    out = run.add_argument_group("output of run")
    out.add_argument("--png", type=Path, default=Path("out/strategy_lab.png"),
                     help="the chart of the final results; the long run's goes beside it "
                          "(NAME_long_run.png)")
    out.add_argument("--out", type=Path, default=Path("out/lab_run"),
                     help="OUT.json (the figures) and OUT.html (the report page) are written")
    out.add_argument("--precision", type=half_width, metavar="P",
                     help="play until the ranking figure's 95%% interval is at most ±P (points; "
                          "money per session for --rank-by mean), looked at after every chunk "
                          "(a confidence sequence); --sessions is then the most to play "
                          "(default 1,000,000)")
    out.add_argument("--rank-by", choices=("goal", "mean", "ruin"), default="goal",
                     help="the figure --precision and the sessions a precision needs are about: "
                          "the chance of the goal, the mean result per session, or the share "
                          "ended behind")


def run_lab(config, progress=None, kelvane=None, workers=1, scheduler=None, build=None):
    """Plays config.sessions sessions in chunks (in this process unless `workers` > 1 or a Dask
    `scheduler` is given); `progress(done, total)` is called after each chunk. Ctrl+C ends the
    run early with the chunks done so far: the result says so (`partial`)."""
    (result,), _ = play_configs([config], workers=workers, scheduler=scheduler, build=build,
                                kelvane=kelvane, progress=progress)
    return result


def play_precise(player, config, half_width, rank_by):
    """--precision: config's chunks in order until the confidence sequence of the `rank_by`
    figure is ±half_width or narrower; (the result, how the play ended, what the sequence
    found)."""
    sequence = precision.Sequence(half_width, rank_by)
    result, run = player.play_until(config, lambda chunk: sequence.look(chunk.sessions))
    if sequence.reached():
        # stopped by the precision: the run is whole at the sessions it took
        result.config = replace(result.config, sessions=result.finished + result.capped)
        result.chunks_total = result.chunks_done
    return result, run, precision.found(sequence, result.finished, config.sessions)


def basic_form_chance(config):
    """The exact chance of the goal (0..1) when the configuration plays the basic form (a static
    pair, never reset, no waiting, a random wheel, a table whose maximum no stake can reach and
    whose chips make up every stake), else None."""
    from .._simhost.table import DEFAULT_CHIPS, DEFAULT_MAXIMA
    family, _, mode, reset, wait = config.options[:5]
    if config.recording is not None or reset != 0 or wait != 0 or not isinstance(mode, str) \
            or mode.strip().lower() not in grid.STATIC_MODES \
            or str(family).strip().lower() not in grid.FAMILIES:
        return None
    maximum = (config.maxima or DEFAULT_MAXIMA)[5]
    # A stake on one dozen is at most half of what lies between the goal and the loss floor.
    if 2 * maximum < config.goal + config.max_loss:
        return None
    # nor chips that cannot make up a stake exactly
    if not exact.stakes_placeable(config.base_unit, config.goal, config.max_loss,
                                  config.chips or DEFAULT_CHIPS):
        return None
    return exact.exact_goal_chance(config.base_unit, config.initial_balance, config.goal,
                                   config.max_loss)


def _bankroll(args, result):
    from ..stats import bankroll
    return bankroll.for_sessions(result.sessions, bankroll=args.bankroll, target=args.target,
                                 horizon=args.sessions_in_a_row, seed=args.seed)


def chart_title(result, fig):
    """Every chart's title: the sessions, the seed and the whole configuration."""
    c = result.config
    return (f"{report.count(fig['sessions'], 'session')}, seed {c.seed}: base unit "
            f"{c.base_unit}, balance {c.initial_balance}, goal {c.goal}, max loss {c.max_loss}; "
            f"{c.options[0]}, {c.options[2]}"
            f"{' ' + ','.join(map(str, c.options[7])) if c.options[7] else ''}, reset "
            f"{c.options[3]}, wait {c.options[4]}{', partial' if result.partial else ''}")


def _draw_bankroll(path, result, fig):
    from ..report import charts
    return charts.draw_bankroll(path.with_name(path.stem + "_bankroll" + path.suffix),
                                fig["bankroll"], chart_title(result, fig))


def _draw_run(path, result, fig, stopped):
    from ..report import charts
    title = chart_title(result, fig)
    drawn = [charts.draw_run(path, result.sessions, fig, title)]
    if fig.get("long_run"):
        drawn.append(charts.draw_longrun(path.with_name(path.stem + "_long_run" + path.suffix),
                                         fig["long_run"], title))
    return drawn


def command(args, progress=None):
    recording = read_recording(args)
    if args.bankroll is not None and args.target is not None and args.target <= args.bankroll:
        raise Refused(f"--target {args.target} is not above --bankroll {args.bankroll}")
    kelvane = host.kelvane_module(args.build)
    config = LabConfig(options=options_from(args, kelvane), base_unit=args.base_unit,
                       initial_balance=args.balance, goal=args.goal, max_loss=args.max_loss,
                       sessions=sessions_for(args, recording), seed=args.seed, chips=args.chips,
                       maxima=args.maxima, max_spins=args.max_spins, sample_paths=0,
                       recording=recording, engine=args.engine)
    console = terminal()
    precise = None
    if args.precision is not None:
        if recording is not None:
            raise Refused("--precision plays the random wheel until it is precise enough; a "
                          "replay (--spins) has as many sessions as it holds")
        config.sessions = args.sessions or precision.MAX_SESSIONS
    with player(args, progress, kelvane=kelvane) as played:
        workers = played.workers
        if args.precision is not None:
            result, run, precise = play_precise(played, config, args.precision,
                                                  args.rank_by)
        else:
            (result,), run = played.play([config])
    sizes = precision.sample_sizes(result.sessions, args.rank_by)
    fig = run_figures(result, long_run_replicates=LONG_RUN_REPLICATES)
    chance = basic_form_chance(config)
    if args.bankroll is not None:
        fig["bankroll"] = _bankroll(args, result)
    shown = dict(workers=workers, exact=chance, stopped=run.stopped)
    data = {**files.run_json(result, fig, **shown), "precision": precise,
            "sample_sizes": {"figure": args.rank_by, "sizes": precision.sizes_json(sizes)}}
    written = []
    if fig["sessions"]:
        written.append(files.write_json(args.out.with_name(args.out.name + ".json"), data))
    if args.json:
        print(json.dumps(data, indent=2))
    else:
        report.run_report(console, result, fig, **shown, precise=precise)
        report.precision_report(console, precise, sizes, args.rank_by, fig)
        if "bankroll" in fig:
            report.bankroll_report(console, fig["bankroll"])
    if args.per_session:
        path = files.write_per_session(args.per_session, [(None, result.sessions)])
        if not args.json:
            console.print(f"  every session: {path}")
    if recording is not None and not fig["sessions"] and not result.partial:
        print(f"{PROG}: the recording {args.spins} held no whole session", file=sys.stderr)
        return 2
    if not args.no_png and fig["sessions"]:
        drawn = _draw_run(args.png, result, fig, run.stopped)
        if fig.get("bankroll") and not fig["bankroll"].get("error"):
            drawn.append(_draw_bankroll(args.png, result, fig))
        if not args.json:
            console.print("  chart: " + ", ".join(map(str, drawn)) if drawn[0] else
                        "  (no chart: matplotlib is not available)")
    if fig["sessions"]:
        written.append(write_page(args, _page(args, result, fig, data, recording)))
    if not args.json and any(written):
        console.print("  written: " + ", ".join(str(w) for w in written if w))
    return said_why(run)


def _page(args, result, fig, data, recording):
    from ..report import charts, pages
    title = chart_title(result, fig)
    drawings = [("The final balance of each session, by how it ended",
                 lambda plt: charts.run_figure(plt, result.sessions, {}, title))]
    if fig.get("long_run"):
        drawings.append(("The long run: the total of sessions in a row",
                         lambda plt: charts.longrun_figure(plt, fig["long_run"], title)))
    if fig.get("bankroll") and not fig["bankroll"].get("error"):
        drawings.append(("The bankroll over sessions in a row, and the share ruined by then",
                         lambda plt: charts.bankroll_figure(plt, fig["bankroll"], title)))
    assumptions = table_assumptions(args, recording)
    if fig.get("bankroll") and not fig["bankroll"].get("error"):
        assumptions.append(report.bankroll_model_text(fig["bankroll"]))
    return pages.run_page(data, page_charts(args, drawings), args.command_line, assumptions)


