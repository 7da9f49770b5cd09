"""kelvane-lab: the real Kelvane strategy played offline over many sessions.

`kelvane-lab run` plays one configuration: the unchanged Kelvane_Strategy against a lean simulated
table, session after session, with the money values and the eight options the host would pass in
`number` (family, progression, mode, reset count, wait count, dummy spacing, dummy type, ultimate
modes), and reports how the sessions ended, each share with its 95% interval. --precision P plays
until the chance of the goal is known to ±P points instead of a count of sessions:

  kelvane-lab run --precision 0.5 --seed 1 --mode "static 1&3" --wait 0

  kelvane-lab run --sessions 10000 --seed 1 --base-unit 1 --balance 100 --goal 10 \\
      --max-loss 50 --family dozens --mode ultimate --wait 2 --ultimate "ftw,plague"

`kelvane-lab sweep` plays every configuration of a grid on the same sessions and ranks them (~:
not told apart from the best, by Holm over every row compared; --confirm N plays the best and
those not told apart from it again on N fresh sessions):

  kelvane-lab sweep --sessions 2000 --seed 1 --base-unit "0.5,1,every chip" \\
      --mode ftw,plague,ultimate --ultimate "ftw,plague;ftw,rarest" --wait 0,2

`kelvane-lab select` plays a grid stage by stage until it knows which configuration to play
(KN++ on the paired sessions; within 1 point of the best with 95% confidence by default):

  kelvane-lab select --seed 1 --base-unit "0.5,1,every chip" --mode ftw,plague,ultimate \\
      --ultimate "ftw,plague;ftw,rarest" --wait 0,2 --within 1 --max-sessions 100000

Session i of a run meets the same wheel in every configuration, on any number of workers or a
Dask cluster; --spins FILE replays recorded results instead. Ctrl+C reports what was played so
far, marked partial. The Kelvane module is the installed one, or a CMake build's
(KELVANE_BUILD_DIR or --build)."""
import argparse
import json
import sys
from pathlib import Path

from . import grid, host, native, play, report
from .result import OPTION_NAMES, LabConfig  # noqa: F401

PROG = "kelvane-lab"
# Bootstrap resamplings behind the long run's intervals in a run's report (a second or so); the
# sweep, with a figure set a configuration, leaves them out.
LONG_RUN_REPLICATES = 200


# --- values on the command line ------------------------------------------------------------------
def _number(text):
    """A money value as the host would pass it: an int when written as one, else a float."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def _numbers(text):
    return [_number(x) for x in text.split(",")]


def _modes(text):
    return [m.strip() for m in text.split(",") if m.strip()]


def _none_or_text(text):
    return None if text.strip().lower() in ("", "none", "null") else text


def _number_or_text(text):
    try:
        return _number(text.strip())
    except ValueError:
        return text.strip()


def _values(text):
    return [_number_or_text(v) for v in text.split(",")]


def _lists(text):
    return [v.strip() for v in text.split(";")]


def _positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{value} is not a whole number from 1 up")
    return value


def _half_width(text):
    value = float(text)
    if not value > 0 or value == float("inf"):
        raise argparse.ArgumentTypeError(f"{text} is not a half width above 0")
    return value


def _seconds(text):
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"{text} is not a number of seconds above 0")
    return value


# The money values and the eight options: run takes one value of each, sweep a list to try.
# name: (help, run's type)
SETTINGS = {
    "base_unit": ("base unit (a chip of the table)", _number),
    "balance": ("initial balance", _number),
    "goal": ("the gain that ends a session as Won", _number),
    "max_loss": ("loss limit: the most a session may lose", _number),
    "family": ("dozens or columns", str),
    "progression": ("the stakes' progression, comma-separated (the live session ignores it)",
                    lambda t: [float(x) for x in t.split(",")]),
    "mode": ("the mode: ftw, plague, slut, reverse slut, rarest, static 1&2, static 1&3, "
             "static 2&3 or ultimate", str),
    "reset": ("reset count (0: never)", int),
    "wait": ("wait count (0: no waiting)", int),
    "dummy_every": ("dummy spacing, as the host passes it: a staying dummy bet at every N-th "
                    "waiting spin, keep-alive dummies between (0: none; a form value of n gives "
                    "n+1)", int),
    "dummy_type": ("dummy type: none, black or six_ds", _none_or_text),
    "ultimate": ("the ultimate mode's list, comma-separated mode texts", _modes),
}
SWEEP_TYPES = {"progression": _lists, "ultimate": _lists}


def _shown(value):
    if isinstance(value, list):
        return ",".join(map(str, value)) or "none"
    return "none" if value is None else str(value)


class _Help(argparse.HelpFormatter):
    """Adds each option's default to its help (an option without one says in its help what
    happens when it is not given)."""

    def _get_help_string(self, action):
        text = action.help or ""
        if "%(default)" in text or any(action.default is v for v in (None, False, True)) or \
                action.default == argparse.SUPPRESS or not action.option_strings:
            return text
        return f"{text} (default: {_shown(action.default)})"


class _TopHelp(_Help, argparse.RawDescriptionHelpFormatter):
    """The command's own help keeps the lines of its examples."""


def _common():
    """The options run and sweep share: sessions, wheel, table, workers and output."""
    p = argparse.ArgumentParser(add_help=False)
    p.add_argument("--sessions", type=_positive,
                   help="sessions to play (each configuration); default 10000, a replay: as "
                        "many as the recording holds")
    p.add_argument("--seed", type=int, default=0, help="the random wheel's seed")
    table = p.add_argument_group("the simulated table")
    table.add_argument("--chips", type=_numbers,
                       help="the table's chips, comma-separated; default: "
                            "0.1,0.5,1,2,5,10,25,100")
    table.add_argument("--maxima", type=_numbers,
                       help="seven maxima: straight up, split, street, corner, double street, "
                            "dozen or column, even chance; default: 100,200,300,400,600,1500,2000")
    table.add_argument("--max-spins", type=_positive, default=1_000_000,
                       help="give a session up after this many spins")
    spins = p.add_argument_group("the spins and the workers")
    spins.add_argument("--spins", type=Path,
                       help="replay recorded results (one per line, or a CSV column) instead of a "
                            "random wheel, session after session")
    spins.add_argument("--spins-column", help="the CSV column to replay: header name or number")
    spins.add_argument("--workers", type=_positive, default=play.default_workers(),
                       help="local worker processes (default: every core, here %(default)s)")
    spins.add_argument("--scheduler", help="address of a Dask scheduler to send the chunks to")
    spins.add_argument("--worker-timeout", type=_seconds, default=60.0,
                       help="with --scheduler: seconds to wait while no worker is connected "
                            "before ending the run with what was played")
    spins.add_argument("--engine", choices=native.ENGINES, default="native",
                       help="native: the lean table in C++ driving the strategy's own session "
                            "loop; host: the real Kelvane_Strategy through the host contract on "
                            "the Python table (the same sessions, for checking)")
    spins.add_argument("--build", type=Path,
                       help="a CMake build folder whose strategy/Kelvane* to use (default: "
                            "KELVANE_BUILD_DIR, else the installed module)")
    out = p.add_argument_group("output")
    out.add_argument("--per-session", type=Path, metavar="FILE.csv",
                     help="write every session to this CSV file: its index, how it ended (and "
                          "which limit), result, final balance, staked, spins, largest stake, "
                          "drawdown")
    out.add_argument("--no-png", action="store_true", help="draw no chart")
    out.add_argument("--no-progress", action="store_true", help="show no progress bar")
    return p


def parser():
    top = argparse.ArgumentParser(prog=PROG, description=__doc__.splitlines()[0],
                                  formatter_class=_TopHelp, epilog="\n".join(__doc__.splitlines()[2:]))
    commands = top.add_subparsers(dest="command", required=True,
                                  metavar="{run,sweep,select,check}")
    common = _common()

    run = commands.add_parser("run", parents=[common], formatter_class=_Help,
                              help="play one configuration and report its figures",
                              description="Plays one configuration over many sessions and "
                                          "reports its figures.")
    money = run.add_argument_group("money values")
    options = run.add_argument_group("the eight options, as the host passes them")
    for name, (text, kind) in SETTINGS.items():
        group = money if name in grid.MONEY else options
        shown = " (default: none)" if grid.DEFAULTS[name] is None else ""
        group.add_argument("--" + name.replace("_", "-"), dest=name, type=kind,
                           default=grid.DEFAULTS[name], help=text + shown)
    options.add_argument("--options", type=json.loads,
                         help="the eight options as one JSON list (in place of the options above)")
    options.add_argument("--form", type=Path,
                         help="a control-panel form file (JSON) to read the eight options from")
    kept = run.add_argument_group("a bankroll: sessions in a row from one bankroll")
    kept.add_argument("--bankroll", type=_number,
                      help="the money brought: session after session is played from it until it "
                           "cannot cover a session's loss, the target or the horizon")
    kept.add_argument("--target", type=_number, help="with --bankroll: stop once the bankroll "
                                                     "reaches this (default: no target)")
    kept.add_argument("--sessions-in-a-row", type=_positive, default=1000,
                      help="with --bankroll: the horizon, the most sessions played")
    out = run.add_argument_group("output of run")
    out.add_argument("--png", type=Path, default=Path("out/strategy_lab.png"),
                     help="the chart of the final results; the long run's goes beside it "
                          "(NAME_long_run.png)")
    out.add_argument("--json", action="store_true", help="print the figures as JSON")
    out.add_argument("--precision", type=_half_width, metavar="P",
                     help="play until the ranking figure's 95%% interval is at most ±P (points; "
                          "money per session for --rank-by mean), looked at after every chunk "
                          "(a confidence sequence); --sessions is then the most to play "
                          "(default 1,000,000)")
    out.add_argument("--rank-by", choices=("goal", "mean", "ruin"), default="goal",
                     help="the figure --precision and the sessions a precision needs are about: "
                          "the chance of the goal, the mean result per session, or the share "
                          "ended behind")

    sweep = commands.add_parser("sweep", parents=[common], formatter_class=_Help,
                                help="play every configuration of a grid and rank them",
                                description="Plays every configuration of a grid on the same "
                                            "sessions and ranks them. The grid comes from a "
                                            "JSON or TOML file (--grid) and from the lists "
                                            "below, which replace the file's values of the same "
                                            "name.")
    sweep.add_argument("--grid", type=Path, help="a JSON or TOML file of names and the values "
                                                 "to try")
    axes = sweep.add_argument_group("values to try (comma-separated; for progression and "
                                    "ultimate, lists separated by ';')")
    for name, (text, _) in SETTINGS.items():
        axes.add_argument("--" + name.replace("_", "-"), dest=name,
                          type=SWEEP_TYPES.get(name, _values),
                          help=f"{text}; default: {_shown(grid.DEFAULTS[name])}")
    out = sweep.add_argument_group("output of sweep")
    out.add_argument("--rank-by", choices=("goal", "mean", "ruin"), default="goal",
                     help="the figure to rank by: the chance of the goal, the mean result per "
                          "session, or the share ended behind (lower is better)")
    out.add_argument("--yes", action="store_true", help="run a grid however long it takes")
    out.add_argument("--top", type=_positive, default=10, help="rows shown in the terminal")
    out.add_argument("--confirm", type=_positive, metavar="N",
                     help="play the best row and those not told apart from it again on N fresh "
                          "sessions (a stream no sweep plays) and report those figures")
    out.add_argument("--out", type=Path, default=Path("out/lab_sweep"),
                     help="OUT.csv, OUT.json and OUT.png are written")
    from . import select_cmd
    select_cmd.add_parser(commands, common, _Help, SETTINGS, SWEEP_TYPES, _values, _shown)
    _check_parser(commands)
    return top


def _check_parser(commands):
    from . import check
    p = commands.add_parser("check", formatter_class=_Help,
                            help="hold the player's own session records against the prediction",
                            description=check.DESCRIPTION)
    check.add_arguments(p)
    options = p.add_argument_group("the loss limit and the eight options (a record holds "
                                   "neither)")
    for name, (text, kind) in list(SETTINGS.items())[len(grid.MONEY) - 1:]:
        shown = " (default: none)" if grid.DEFAULTS[name] is None else ""
        options.add_argument("--" + name.replace("_", "-"), dest=name, type=kind,
                             default=grid.DEFAULTS[name], help=text + shown)
    options.add_argument("--options", type=json.loads,
                         help="the eight options as one JSON list (in place of the options above)")
    options.add_argument("--form", type=Path,
                         help="a control-panel form file (JSON) to read the eight options from")


def parse_args(argv=None):
    return parser().parse_args(argv)


# --- shared steps ----------------------------------------------------------------------------------
class Refused(Exception):
    """What the command refuses before playing (exit 2), with the reason."""


def read_recording(args):
    """The --spins file as bytes, or None; a bad file is refused with its reason."""
    if args.spins is None:
        return None
    from . import replay
    from .table import SHOWN_AT_START
    try:
        recording = replay.read_spins(args.spins, args.spins_column)
    except replay.SpinsFileError as error:
        raise Refused(str(error)) from None
    if len(recording) <= SHOWN_AT_START:
        verb = "holds" if len(recording) == 1 else "hold"
        raise Refused(f"{args.spins}: {count_text(len(recording), 'result')} {verb} no session: "
                      f"the first {SHOWN_AT_START} are only shown on the table's display before "
                      f"the first session")
    return recording


def count_text(n, what):
    return report.count(n, what)


def sessions_for(args, recording):
    if args.sessions is not None:
        return args.sessions
    return 10000 if recording is None else len(recording)   # a session reads at least one spin


class Progress:
    """The progress bar on stderr over the run's chunks, with what the run waits for."""

    def __init__(self):
        from rich.console import Console
        from rich.progress import (BarColumn, MofNCompleteColumn, Progress, TextColumn,
                                   TimeRemainingColumn)
        self.bar = Progress(TextColumn("{task.description}"), BarColumn(), MofNCompleteColumn(),
                            TimeRemainingColumn(), console=Console(file=sys.stderr),
                            redirect_stdout=False, redirect_stderr=False, transient=True)
        self.task = self.bar.add_task("chunks", total=None)

    def update(self, done, total):
        self.bar.update(self.task, completed=done, total=total)

    def status(self, text):
        self.bar.update(self.task, description=text or "chunks")


def _play(configs, args, progress, **go):
    go.update(worker_timeout=args.worker_timeout)
    if progress is not None or args.no_progress:
        return play.run_configs(configs, progress=progress, **go)
    shown = Progress()
    with shown.bar:
        return play.run_configs(configs, progress=shown.update, status=shown.status, **go)


def _cluster(args):
    """(client or None, task slots): the Dask scheduler's client when --scheduler is given."""
    if not args.scheduler:
        return None, args.workers
    from . import cluster
    client = cluster.connect(args.scheduler)
    return client, cluster.worker_threads(client)


# --- run --------------------------------------------------------------------------------------------
# Every name the strategy reads an option from in a form file (its own fields and their aliases).
FORM_FIELDS = frozenset(
    "kelvane_dummy_every kelvane_dummy_type kelvane_progression kelvane_reset_losses "
    "kelvane_steps kelvane_type kelvane_ultimate_modes kelvane_wait_n klv_dummy_every "
    "klv_dummy_type klv_family klv_option klv_reset_losses klv_ultimate klv_wait mode "
    "progression reset reset_after_losses reset_losses selected_modes steps type wait "
    "wait_action wait_after wait_n x".split())


def options_from(args, kelvane):
    if args.options is not None:
        return list(args.options)
    if args.form is not None:
        try:
            data = kelvane.read_data_from_file(str(args.form))
            options = list(kelvane.process_kelvane_data(data))
        except (OSError, ValueError, TypeError, KeyError) as error:
            raise Refused(f"--form {args.form}: cannot be read as a control-panel form file "
                          f"({type(error).__name__}: {error})") from None
        # A file with none of the form's fields would silently give every default.
        if not isinstance(data, dict) or not FORM_FIELDS & set(data):
            raise Refused(f"--form {args.form}: holds none of the control-panel form's fields "
                          f"(such as klv_family, klv_option, klv_wait)")
        return options
    return [getattr(args, name) for name in list(SETTINGS)[len(grid.MONEY):]]


def run_lab(config, progress=None, kelvane=None, workers=1, scheduler=None, build=None):
    """Plays config.sessions sessions in chunks (in this process unless `workers` > 1 or a Dask
    `scheduler` is given); `progress(done, total)` is called after each chunk. Ctrl+C ends the
    run early with the chunks done so far: the result says so (`partial`)."""
    results, _ = play.run_configs([config], workers=workers, scheduler=scheduler, build=build,
                                  progress=progress, kelvane=kelvane)
    return results[0]


def basic_form_chance(config):
    """The exact chance of the goal (0..1) when the configuration plays the basic form (a static
    pair, never reset, no waiting, a random wheel, a table whose maximum no stake can reach and
    whose chips make up every stake), else None."""
    from . import exact
    from ._simhost.table import DEFAULT_CHIPS, DEFAULT_MAXIMA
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
    from . import bankroll
    return bankroll.for_sessions(result.sessions, bankroll=args.bankroll, target=args.target,
                                 horizon=args.sessions_in_a_row, seed=args.seed)


def _draw_bankroll(path, result, fig):
    from . import charts
    c = result.config
    title = (f"{report.count(fig['sessions'], 'session')}, seed {c.seed}: base unit "
             f"{c.base_unit}, balance {c.initial_balance}, goal {c.goal}, max loss {c.max_loss}; "
             f"{c.options[0]}, {c.options[2]}")
    return charts.draw_bankroll(path.with_name(path.stem + "_bankroll" + path.suffix),
                                fig["bankroll"], title)


def _draw_run(path, result, fig, stopped):
    from . import charts
    c = result.config
    title = (f"{report.count(fig['sessions'], 'session')}, seed {c.seed}: base unit "
             f"{c.base_unit}, balance {c.initial_balance}, goal {c.goal}, max loss {c.max_loss}; "
             f"{c.options[0]}, {c.options[2]}"
             f"{' ' + ','.join(map(str, c.options[7])) if c.options[7] else ''}, reset "
             f"{c.options[3]}, wait {c.options[4]}{', partial' if result.partial else ''}")
    drawn = [charts.draw_run(path, result.sessions, fig, title)]
    if fig.get("long_run"):
        drawn.append(charts.draw_longrun(path.with_name(path.stem + "_long_run" + path.suffix),
                                         fig["long_run"], title))
    return drawn


def run_command(args, progress=None):
    from rich.console import Console
    recording = read_recording(args)
    if args.bankroll is not None and args.target is not None and args.target <= args.bankroll:
        raise Refused(f"--target {args.target} is not above --bankroll {args.bankroll}")
    kelvane = host.kelvane_module(args.build)
    config = LabConfig(options=options_from(args, kelvane), base_unit=args.base_unit,
                       initial_balance=args.balance, goal=args.goal, max_loss=args.max_loss,
                       sessions=sessions_for(args, recording), seed=args.seed, chips=args.chips,
                       maxima=args.maxima, max_spins=args.max_spins, sample_paths=0,
                       recording=recording, engine=args.engine)
    # The real terminal, taken before any redirection; 100 columns into a file or a pipe.
    console = Console(file=sys.stdout, width=None if sys.stdout.isatty() else 100)
    precise = None
    if args.precision is not None:
        from . import precision
        if recording is not None:
            raise Refused("--precision plays the random wheel until it is precise enough; a "
                          "replay (--spins) has as many sessions as it holds")
        config.sessions = args.sessions or precision.MAX_SESSIONS
    client, workers = _cluster(args)
    try:
        if args.precision is not None:
            result, run, precise = precision.play_with_bar(
                config, precision.Sequence(args.precision, args.rank_by), args, progress,
                kelvane=kelvane, workers=workers, scheduler=client, build=args.build)
            results = [result]
        else:
            results, run = _play([config], args, progress, kelvane=kelvane, workers=workers,
                                 scheduler=client, build=args.build)
    finally:
        if client is not None:
            client.close()
    result = results[0]
    from .precision import sample_sizes, sizes_json
    sizes = sample_sizes(result.sessions, args.rank_by)
    fig = result.figures(long_run_replicates=LONG_RUN_REPLICATES)
    exact = basic_form_chance(config)
    if args.bankroll is not None:
        fig["bankroll"] = _bankroll(args, result)
    shown = dict(workers=workers, exact=exact, stopped=run.stopped)
    if args.json:
        print(json.dumps({**report.run_json(result, fig, **shown), "precision": precise,
                          "sample_sizes": {"figure": args.rank_by, "sizes": sizes_json(sizes)}},
                         indent=2))
    else:
        report.run_report(console, result, fig, **shown)
        report.precision_report(console, precise, sizes, args.rank_by, fig)
        if "bankroll" in fig:
            report.bankroll_report(console, fig["bankroll"])
    if args.per_session:
        path = report.write_per_session(args.per_session, [(None, result.sessions)])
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
    return _said_why(run)


# --- sweep ------------------------------------------------------------------------------------------
def grid_from(args):
    values = grid.read_grid_file(args.grid) if args.grid else {}
    for name in grid.DEFAULTS:
        value = getattr(args, name)
        if value is not None:
            values[name] = value
    if not values:
        raise grid.GridError("the grid is empty: give --grid FILE or at least one list of "
                             "values to try")
    return values


def _duration(seconds):
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 5400:
        return f"{seconds / 60:.0f} minutes"
    return f"{seconds / 3600:.1f} hours"


def sweep_command(args, progress=None):
    from rich.console import Console

    from . import compare
    from ._simhost.table import DEFAULT_CHIPS
    host.kelvane_module(args.build)
    # The table fits 100 columns; a wider terminal keeps the key's lines long.
    console = Console(file=sys.stdout, width=None if sys.stdout.isatty() else 100)
    recording = read_recording(args)
    if args.confirm and recording is not None:
        raise Refused("--confirm plays fresh sessions of the random wheel; a replay (--spins) "
                      "has none")
    try:
        points = grid.expand(grid_from(args), args.chips or DEFAULT_CHIPS)
    except grid.GridError as error:
        raise Refused(str(error)) from None
    sessions = sessions_for(args, recording)
    client, workers = _cluster(args)
    try:
        if recording is not None:
            workers = min(workers, len(points))        # a replay is one chunk per configuration
        seconds = grid.estimate_seconds(len(points), sessions, workers, recording)
        size = (f"{report.count(len(points), 'configuration')} x "
                f"{report.count(len(recording), 'recorded result')}"
                if recording is not None else
                f"{report.count(len(points), 'configuration')} x "
                f"{report.count(sessions, 'session')} = "
                f"{report.count(len(points) * sessions, 'session')}")
        if seconds > 60 * grid.EXPECTED_MINUTES and not args.yes:
            raise Refused(f"{size} could take up to {_duration(seconds)} on "
                          f"{report.count(max(workers, 1), 'worker')}, more than "
                          f"{grid.EXPECTED_MINUTES} minutes; narrow the grid, or give --yes to "
                          f"run it anyway")
        console.print(f"[bold]Strategy lab sweep[/bold]: {size}, seed {args.seed}, on "
                      f"{report.count(workers, 'worker')} (at most about {_duration(seconds)})")
        names = grid.varying(points)
        settings = dict(sessions=sessions, seed=args.seed, chips=args.chips, maxima=args.maxima,
                        max_spins=args.max_spins, sample_paths=0, recording=recording,
                        engine=args.engine)
        configs = [grid.lab_config(point, **settings) for point in points]
        results, run = _play(configs, args, progress, workers=workers, scheduler=client,
                             build=args.build)
    finally:
        if client is not None:
            client.close()
    # A configuration with no chunk done has nothing to rank.
    entries = [{"label": grid.label(point, names), "configuration": point,
                "figures": result.figures(), "sessions": result.sessions}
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
    data = report.sweep_json(ranked, gain, info)
    if args.confirm and ranked and not run.partial:
        confirmed, run = _confirm(args, ranked, {grid.label(p, names): c for p, c in zip(points, configs)},
                                  progress, console)
        data["confirm"] = confirmed
    out = args.out
    written = [report.write_sweep_csv(out.with_name(out.name + ".csv"), ranked),
               report.write_json(out.with_name(out.name + ".json"), data)]
    if args.per_session:
        written.append(report.write_per_session(
            args.per_session, [(grid.joined(e["labels"]), e["sessions"]) for e in ranked]))
    if not args.no_png and ranked:
        from . import charts
        title = (f"{report.count(len(points), 'configuration')}, seed {args.seed}"
                 f"{', partial' if run.partial else ''}")
        png = charts.draw_sweep(out.with_name(out.name + ".png"), ranked, title, args.rank_by)
        written.append(png or "(no chart: matplotlib is not available)")
    console.print("  written: " + ", ".join(map(str, written)))
    return _said_why(run)


def _confirm(args, ranked, configs, progress, console):
    """--confirm N: the top group again on N fresh sessions; (its JSON, how that play ended)."""
    from . import compare, confirm
    group = confirm.top_group(ranked)
    client, workers = _cluster(args)
    try:
        results, run = _play(confirm.configs(group, configs, args.confirm), args, progress,
                             workers=workers, scheduler=client, build=args.build)
    finally:
        if client is not None:
            client.close()
    entries = confirm.entries(group, results)
    confirmed = compare.rank(entries, args.rank_by, requested=args.confirm) if entries else []
    report.confirm_report(console, confirmed, args.confirm, rank_by=args.rank_by,
                          partial=run.partial)
    return confirm.summary(confirmed, args.confirm, run.partial), run


def _said_why(run):
    if run.stopped:
        print(f"{PROG}: {run.stopped}; the figures are those of the chunks done", file=sys.stderr)
    return run.exit_code()


def select_command(args, progress=None):
    from . import select_cmd
    return select_cmd.command(args, progress)


def check_command(args, progress=None):
    from . import check, records
    kelvane = host.kelvane_module(None)
    try:
        check.command(args, options_from, kelvane)
    except records.RecordsError as error:
        raise Refused(str(error)) from None
    return 0


COMMANDS = {"run": run_command, "sweep": sweep_command, "select": select_command,
            "check": check_command}


def main(argv=None, progress=None):
    """The command; `progress(done, total)` replaces the progress bar when given. Returns 130
    when Ctrl+C cut the run short, 1 when the Dask cluster had no worker for --worker-timeout
    seconds (the partial figures are reported all the same), 2 for what it refuses."""
    args = parse_args(argv)
    try:
        return COMMANDS[args.command](args, progress)
    except Refused as error:
        print(f"{PROG} {args.command}: {error}", file=sys.stderr)
        return 2


__all__ = ["main", "parse_args", "run_lab", "OPTION_NAMES"]
