"""What the lab's commands share: the values they read from the command line, the option groups
run, sweep and select take, the refusal, the progress bar and the steps every command takes before
and after playing."""
import argparse
import contextlib
import json
import sys
from pathlib import Path

from ..engines import ENGINES
from ..play import pool
from ..play.player import Player
from . import grid

PROG = "kelvane-lab"


# --- values on the command line ------------------------------------------------------------------
def number(text):
    """A money value as the host would pass it: an int when written as one, else a float."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def numbers(text):
    return [number(x) for x in text.split(",")]


def modes(text):
    return [m.strip() for m in text.split(",") if m.strip()]


def none_or_text(text):
    return None if text.strip().lower() in ("", "none", "null") else text


def number_or_text(text):
    try:
        return number(text.strip())
    except ValueError:
        return text.strip()


def values(text):
    return [number_or_text(v) for v in text.split(",")]


def lists(text):
    return [v.strip() for v in text.split(";")]


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{value} is not a whole number from 1 up")
    return value


def half_width(text):
    value = float(text)
    if not value > 0 or value == float("inf"):
        raise argparse.ArgumentTypeError(f"{text} is not a half width above 0")
    return value


def seconds(text):
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"{text} is not a number of seconds above 0")
    return value


# The money values and the eight options: run takes one value of each, sweep a list to try.
# name: (help, run's type)
SETTINGS = {
    "base_unit": ("base unit (a chip of the table)", number),
    "balance": ("initial balance", number),
    "goal": ("the gain that ends a session as Won", number),
    "max_loss": ("loss limit: the most a session may lose", number),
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
    "dummy_type": ("dummy type: none, black or six_ds", none_or_text),
    "ultimate": ("the ultimate mode's list, comma-separated mode texts", modes),
}
SWEEP_TYPES = {"progression": lists, "ultimate": lists}


def shown(value):
    if isinstance(value, list):
        return ",".join(map(str, value)) or "none"
    return "none" if value is None else str(value)


class Help(argparse.HelpFormatter):
    """Adds each option's default to its help (an option without one says in its help what
    happens when it is not given)."""

    def _get_help_string(self, action):
        text = action.help or ""
        if "%(default)" in text or any(action.default is v for v in (None, False, True)) or \
                action.default == argparse.SUPPRESS or not action.option_strings:
            return text
        return f"{text} (default: {shown(action.default)})"


class TopHelp(Help, argparse.RawDescriptionHelpFormatter):
    """The command's own help keeps the lines of its examples."""


def common_options():
    """The options run and sweep share: sessions, wheel, table, workers and output."""
    p = argparse.ArgumentParser(add_help=False)
    p.add_argument("--sessions", type=positive,
                   help="sessions to play (each configuration); default 10000, a replay: as "
                        "many as the recording holds")
    p.add_argument("--seed", type=int, default=0, help="the random wheel's seed")
    table = p.add_argument_group("the simulated table")
    table.add_argument("--chips", type=numbers,
                       help="the table's chips, comma-separated; default: "
                            "0.1,0.5,1,2,5,10,25,100")
    table.add_argument("--maxima", type=numbers,
                       help="seven maxima: straight up, split, street, corner, double street, "
                            "dozen or column, even chance; default: 100,200,300,400,600,1500,2000")
    table.add_argument("--max-spins", type=positive, default=1_000_000,
                       help="give a session up after this many spins")
    spins = p.add_argument_group("the spins and the workers")
    spins.add_argument("--spins", type=Path,
                       help="replay recorded results (one per line, or a CSV column) instead of a "
                            "random wheel, session after session")
    spins.add_argument("--spins-column", help="the CSV column to replay: header name or number")
    spins.add_argument("--workers", type=positive, default=pool.default_workers(),
                       help="local worker processes (default: every core, here %(default)s)")
    spins.add_argument("--scheduler", help="address of a Dask scheduler to send the chunks to")
    spins.add_argument("--worker-timeout", type=seconds, default=60.0,
                       help="with --scheduler: seconds to wait while no worker is connected "
                            "before ending the run with what was played")
    spins.add_argument("--engine", choices=ENGINES, default="native",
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
    add_output(out)
    return p


def add_output(group):
    """The output switches every command takes."""
    group.add_argument("--json", action="store_true",
                       help="print the figures as JSON (what OUT.json holds) in place of the "
                            "terminal's report")
    group.add_argument("--no-png", action="store_true",
                       help="draw no chart (the report page then has none either)")
    group.add_argument("--no-page", action="store_true",
                       help="write no report page (OUT.html: the answer, the table, the charts "
                            "and this command line in one file to open in a browser)")
    group.add_argument("--no-progress", action="store_true", help="show no progress bar")




# --- shared steps ----------------------------------------------------------------------------------
class Refused(Exception):
    """What the command refuses before playing (exit 2), with the reason."""


def read_recording(args):
    """The --spins file as bytes, or None; a bad file is refused with its reason."""
    if args.spins is None:
        return None
    from ..engines.table import SHOWN_AT_START
    from ..play import replay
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
    from ..report.text import count
    return count(n, what)


def sessions_for(args, recording):
    if args.sessions is not None:
        return args.sessions
    return 10000 if recording is None else len(recording)   # a session reads at least one spin


class Progress:
    """The progress bar on stderr over a play's chunks, with what the play waits for, shown for
    the length of `showing()` (a showing inside another adds nothing)."""

    def __init__(self):
        self.bar, self.task, self.description = None, None, "chunks"

    @contextlib.contextmanager
    def showing(self):
        if self.bar is not None:
            yield
            return
        from rich.console import Console
        from rich.progress import (BarColumn, MofNCompleteColumn, Progress, TextColumn,
                                   TimeRemainingColumn)
        self.bar = Progress(TextColumn("{task.description}"), BarColumn(), MofNCompleteColumn(),
                            TimeRemainingColumn(), console=Console(file=sys.stderr),
                            redirect_stdout=False, redirect_stderr=False, transient=True)
        self.task = self.bar.add_task(self.description, total=None)
        try:
            with self.bar:
                yield
        finally:
            self.bar = None

    def update(self, done, total):
        if self.bar is not None:
            self.bar.update(self.task, completed=done, total=total)

    def status(self, text):
        self.description = text or "chunks"
        if self.bar is not None:
            self.bar.update(self.task, description=self.description)


def player(args, progress=None, **settings):
    """The command's Player: --workers local processes or the --scheduler's cluster, --engine,
    --build and --worker-timeout; `progress(done, total)` in place of the progress bar, which
    --no-progress leaves out. `settings` add to or replace those (kelvane, workers...)."""
    given = dict(workers=args.workers, scheduler=args.scheduler, build=args.build,
                 engine=args.engine, worker_timeout=args.worker_timeout, progress=progress)
    if progress is None and not args.no_progress:
        shown = Progress()
        given.update(progress=shown.update, status=shown.status, showing=shown.showing)
    return Player(**{**given, **settings})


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


def duration(seconds):
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 5400:
        return f"{seconds / 60:.0f} minutes"
    return f"{seconds / 3600:.1f} hours"


def said_why(run):
    if run.stopped:
        print(f"{PROG}: {run.stopped}; the figures are those of the chunks done", file=sys.stderr)
    return run.exit_code()



# --- argument blocks more than one command takes -----------------------------------------------------
def add_values(names, group_of):
    """One value of each setting in `names` (run, check): `group_of(name)` is the argument group
    it is listed in."""
    for name in names:
        text, kind = SETTINGS[name]
        shown = " (default: none)" if grid.DEFAULTS[name] is None else ""
        group_of(name).add_argument("--" + name.replace("_", "-"), dest=name, type=kind,
                                    default=grid.DEFAULTS[name], help=text + shown)


def add_option_sources(group):
    """--options and --form: the eight options from a JSON list or a control-panel form file."""
    group.add_argument("--options", type=json.loads,
                       help="the eight options as one JSON list (in place of the options above)")
    group.add_argument("--form", type=Path,
                       help="a control-panel form file (JSON) to read the eight options from")


def add_grid(parser):
    """--grid and a list of values to try for every setting (sweep, select)."""
    parser.add_argument("--grid", type=Path, help="a JSON or TOML file of names and the values "
                                                  "to try")
    axes = parser.add_argument_group("values to try (comma-separated, or ranges such as '0..6' "
                                     "or '5..50/5'; for progression and ultimate, lists "
                                     "separated by ';', or combinations such as 'any 2 of "
                                     "ftw,plague,rarest')")
    for name, (text, _) in SETTINGS.items():
        if name == "base_unit":
            text += ('; "every chip" tries each chip of the table (--chips), one configuration '
                     'each')
        axes.add_argument("--" + name.replace("_", "-"), dest=name,
                          type=SWEEP_TYPES.get(name, values),
                          help=f"{text}; default: {shown(grid.DEFAULTS[name])}")


def terminal(quiet=False):
    """The real terminal, taken before any redirection; 100 columns into a file or a pipe (the
    tables fit 100 columns; a wider terminal keeps the key's lines long). A quiet one prints
    nothing: --json's output is the JSON alone."""
    from rich.console import Console
    return Console(file=sys.stdout, width=None if sys.stdout.isatty() else 100, quiet=quiet)


def write_figures(args, path, data):
    """OUT.json, and with --json the same JSON on stdout; the path written."""
    from ..report import files
    written = files.write_json(path, data)
    if args.json:
        print(json.dumps(data, indent=2))
    return written


# --- the report page -------------------------------------------------------------------------------
def command_line(argv):
    """The command line that plays it again, quoted for a POSIX shell."""
    import shlex
    return shlex.join([PROG, *argv])


def page_charts(args, drawings):
    """The page's charts as inline SVG: drawings is [(caption, make(plt) -> figure)]; none with
    --no-png or without matplotlib."""
    if args.no_png or args.no_page:
        return []
    from ..report.charts import _pyplot
    plt = _pyplot()
    if plt is None:
        return []
    from ..report.page import chart
    return [chart(caption, make(plt), plt) for caption, make in drawings]


def table_assumptions(args, recording=None):
    """What every played figure rests on, in a player's words."""
    from .._simhost.table import DEFAULT_CHIPS, DEFAULT_MAXIMA
    chips = ", ".join(f"{c:g}" for c in (args.chips or DEFAULT_CHIPS))
    maxima = ", ".join(f"{m:g}" for m in (args.maxima or DEFAULT_MAXIMA))
    wheel = (f"the recorded results of {args.spins}, session after session" if recording else
             f"a fair single-zero wheel, random from seed {args.seed}; session i meets the same "
             f"spins in every configuration")
    engine = getattr(args, "engine", "native")
    return [f"Sessions independent of each other, each from the initial balance, on {wheel}.",
            f"The simulated table: chips {chips}; maxima {maxima} (straight up, split, street, "
            f"corner, double street, dozen or column, even chance).",
            f"The strategy's own session loop, on the lab's {engine} engine "
            + ("(the lean table in C++)." if engine == "native" else
               "(the real Kelvane_Strategy through the host contract on the Python table)."),
            "Every interval is a 95% interval; a chance is a share of the sessions played."]


def write_page(args, page):
    """OUT.html, the report page, unless --no-page; the path written or None."""
    if args.no_page:
        return None
    from ..report.page import write
    page.command = args.command_line
    return write(args.out.with_name(args.out.name + ".html"), page)
