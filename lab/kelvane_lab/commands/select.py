"""kelvane-lab select: plays a grid stage by stage until it knows which configuration to play.

Every configuration still in plays the next stage of the same sessions (session i meets the wheel
of (seed, i), as in run and sweep); after each stage the procedure of selection.py (KN++ on the
paired per-session differences) drops those behind another by more than its bound. It ends with
one configuration, or, where --max-sessions runs out first, with the group the sessions did not
tell apart within --within. Configurations that play alike session by session share one row, as
in the sweep, but every member of a row keeps playing each stage: a member that plays a session
differently leaves the row and goes on as a row of its own with the sessions it has, and the
chosen row is only taken as one configuration once its members have played alike long enough to
be within --within of each other (the procedure's tie rule)."""
import argparse
import math
import sys
import time
from pathlib import Path

import numpy as np

from ..engines import host
from ..engines.result import CHUNK_SESSIONS
from ..report import text as report
from ..report.words import axes_varied, row_words
from ..stats.compare import _play, merge_identical, per_session
from ..stats.intervals import t_quantile, wilson
from ..stats.selection import Selection, SelectionError, flat_sessions, h_squared
from . import answer, grid
from . import space
from .common import (PROG, Help, Refused, add_grid, grid_from, page_charts, player,
                     table_assumptions, terminal, write_figures, write_page)

STAGE_SESSIONS = CHUNK_SESSIONS      # a stage: the next 250 sessions of every survivor
# A stage's sessions are cut into smaller chunks when few survivors would leave workers idle;
# each size divides a stage, so session i stays session i. A chunk costs a little besides its
# sessions (the table set up, the result sent back): the share of the work left to the sessions,
# as measured on short sessions (about 12,000 a second in one process).
PIECES = {250: 1.0, 125: 0.96, 50: 0.92}
DEFAULT_MAX_SESSIONS = 100_000
DEFAULT_BUDGET = 1_000_000_000
# KN++ keeps a k x k matrix of cross sums (8 bytes each): 4,096 rows are 134 MB.
MOST_ROWS = 4096
UNITS = {"goal": "point", "ruin": "point", "mean": "per session"}
ASSUMPTIONS = ("independent sessions; KN++'s promise (Kim and Nelson 2006), exact for normal "
               "paired differences and asymptotic for these (bench/selection_bench.py measures "
               "it); a best ahead of the others by at least the zone (closer, any is a good "
               "choice); this simulated table and wheel")


# --- options --------------------------------------------------------------------------------------
def _within(text):
    value = float(text)
    if not value > 0 or not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"{text}: the indifference zone must be above 0")
    return value


def _confidence(text):
    value = float(text)
    if not 0.5 < value < 1:
        raise argparse.ArgumentTypeError(f"{text}: the confidence must lie between 0.5 and 1 "
                                         f"(both left out), such as 0.95")
    return value


def _budget(text):
    value = int(text)
    if value < STAGE_SESSIONS:
        raise argparse.ArgumentTypeError(f"{value} is below one stage ({STAGE_SESSIONS} "
                                         f"sessions of each configuration)")
    return value


def add_parser(commands, common):
    select = commands.add_parser(
        "select", parents=[common], formatter_class=Help,
        help="play a grid stage by stage until it knows which configuration to play",
        description="Plays every configuration of a grid stage by stage (250 sessions each) on "
                    "the same sessions, and drops a configuration once it is behind another by "
                    "more than the bound of KN++ (Kim and Nelson's fully sequential selection "
                    "with an indifference zone) on their paired per-session differences. It "
                    "ends with the configuration chosen, with the promise that it is within "
                    "--within of the best with --confidence, or with the group left when "
                    "--max-sessions runs out. The grid is given as for sweep; --sessions does "
                    "not apply (the selection plays what it needs).")
    add_grid(select)
    select.add_argument("--space", help="a space file (TOML or JSON: values, ranges such as "
                                        "'0..6' or '5..50/5', combinations such as 'any 2 or 3 "
                                        "of ftw,plague,rarest'), or 'default' for the default "
                                        "space of every option; the lists of values replace its "
                                        "values of the same name")
    chosen = select.add_argument_group("the selection")
    chosen.add_argument("--rank-by", choices=("goal", "mean", "ruin"), default="goal",
                        help="the figure to choose by: the chance of the goal, the mean result "
                             "per session, or the share ended behind (lower is better)")
    chosen.add_argument("--within", type=_within,
                        help="the indifference zone D: a difference not worth telling apart, in "
                             "points of the figure (goal, ruin; default 1.0) or in money per "
                             "session (mean; then required)")
    chosen.add_argument("--confidence", type=_confidence, default=0.95,
                        help="the chance that the configuration chosen is within D of the best")
    chosen.add_argument("--procedure", choices=("auto", "kn", "tournament"), default="auto",
                        help="KN++ (every pair of configurations compared after every stage; at "
                             f"most {MOST_ROWS:,} rows), a knockout tournament of two-"
                             "configuration KN++ matches (any size, the work about linear in "
                             "it), or auto: KN++ up to its limit, the tournament beyond")
    chosen.add_argument("--budget", type=_budget, default=DEFAULT_BUDGET,
                        help="the most sessions in all: a space whose first stage alone would "
                             "pass it is refused before anything is played")
    chosen.add_argument("--max-sessions", type=_budget, default=DEFAULT_MAX_SESSIONS,
                        help="the budget: at most this many sessions of each configuration; the "
                             "configurations left then are reported as not told apart within D")
    out = select.add_argument_group("output of select")
    out.add_argument("--top", type=int, default=10, help="rows shown in the terminal")
    out.add_argument("--out", type=Path, default=Path("out/lab_select"),
                     help="OUT.csv, OUT.json, OUT.png and OUT.html (the report page) are "
                          "written")
    return select


# --- playing the stages ---------------------------------------------------------------------------
def piece_size(survivors, workers):
    """The chunk size of a stage that keeps the workers busiest: the share of the workers' time
    a stage's chunks fill (the last round of chunks may leave some idle), times PIECES' share;
    the larger size on a tie."""
    def busy(size):
        tasks = survivors * (STAGE_SESSIONS // size)
        rounds = -(-tasks // workers)
        return tasks / (rounds * workers) * PIECES[size]
    return max(PIECES, key=lambda size: (round(busy(size), 6), size))


def stage_values(result, first, count, rank_by):
    """The stage's per-session figures of one configuration, larger better, by session index; a
    session given up at the spin cap counts as the worst (not won, ended behind, the loss limit
    lost)."""
    sessions = result.sessions
    worst = {"goal": 0.0, "ruin": -1.0, "mean": -sessions.loss_limit / 100}[rank_by]
    values = np.full(count, worst)
    figures = np.asarray(per_session(sessions, rank_by), dtype=float)
    if rank_by == "ruin":
        figures = -figures
    values[np.asarray(sessions.index, dtype=np.int64) - first] = figures
    return values


# --- the figures ----------------------------------------------------------------------------------
def figure_of(selection, row, rank_by):
    """(value, low, high) of a row's figure over its sessions: percent with the Wilson interval
    (goal, ruin), money with the t interval (mean)."""
    return interval_of(*selection.totals(row), rank_by)


def interval_of(n, total, squares, rank_by):
    """(value, low, high) of n sessions' figures from their sum and sum of squares."""
    if rank_by == "mean":
        mean = total / n
        spread = math.sqrt(max(0.0, (squares - total * total / n) / (n - 1)) / n)
        half = t_quantile(0.975, n - 1) * spread
        return mean, mean - half, mean + half
    successes = round(abs(total))
    low, high = wilson(successes, n)
    return 100 * successes / n, 100 * low, 100 * high


def _zone_text(within, rank_by):
    if rank_by == "mean":
        return f"{report.money(within)} per session"
    return f"{within:g} point{'' if within == 1 else 's'}"


def guarantee(selection, rows, configurations, within, rank_by, confidence, partial):
    """The outcome in one sentence."""
    zone = _zone_text(within, rank_by)
    of = f"the best of these {report.count(configurations)} configurations"
    sure = f"{confidence * 100:g}%"
    if partial:
        return (f"partial: stopped after stage {selection.stage} with "
                f"{report.count(len(selection.survivors), 'configuration')} left; no promise "
                f"yet")
    chosen = selection.chosen()
    if chosen is not None and len(rows[chosen]["numbers"]) > 1 and (
            selection.tie_sessions is None or selection.sessions_each < selection.tie_sessions):
        return (f"with {sure} confidence {of} is among these "
                f"{report.count(len(rows[chosen]['numbers']))}, which played alike in every "
                f"one of their {report.count(selection.sessions_each, 'session')}")
    if chosen is not None:
        return f"with {sure} confidence this is within {zone} of {of}"
    return (f"with {sure} confidence {of} is among these "
            f"{report.count(len(selection.survivors))}, not told apart within {zone} after "
            f"{report.count(selection.sessions_each, 'session')} each (the budget)")


def flat_comparison(selection, within, confidence):
    """What a flat sweep with the same promise would play: n a configuration (flat_sessions with
    the largest paired variance between the leader and any other row, each pair over the
    sessions both played), times the rows."""
    leader = selection.leader()
    variance = max(selection.pair_variance(leader, other)
                   for other in range(selection.count) if other != leader)
    each = flat_sessions(within, confidence, selection.count, variance)
    return {"per_configuration": each, "total": each * selection.count,
            "largest_paired_variance": variance,
            "method": "Bonferroni over the k - 1 comparisons with the best, normal quantile, "
                      "the largest paired variance between the leader and any other row "
                      "(each over the sessions both played): n = ceil(z^2 S^2 / D^2) for every "
                      "row"}


def _row_order(selection, rank_by):
    """Best figure first (the chosen row leads whatever its figure: it is the answer); the
    stage a row dropped out at is a column of its own."""
    means = selection.means()
    chosen = selection.chosen()
    return sorted(range(selection.count), key=lambda i: (i != chosen, -means[i]))


NAMED_ON_CHART = 6       # the rows that stayed longest, named on the selection chart


def stage_paths(selection, rows, out, rank_by):
    """The selection chart's data: each row's figure and interval after every stage it was in,
    the rows in the table's order; the NAMED_ON_CHART that stayed longest named."""
    last = {i: selection.dropped_at[i] or selection.stage for i in range(selection.count)}
    index = {row["labels"][0]: i for i, row in enumerate(rows)}
    names = axes_varied(out)
    longest = sorted(out, key=lambda row: -last[index[row["labels"][0]]])[:NAMED_ON_CHART]
    named = {row["labels"][0] for row in longest}
    paths = []
    for row in out:
        i = index[row["labels"][0]]
        points = [interval_of(selection.stage_sessions[s - 1], *selection.totals_after(s, i),
                              rank_by)
                  for s in range(1, last[i] + 1)]
        paths.append({"label": row_words(row, names), "state": _state_text(row),
                      "named": row["labels"][0] in named, "points": points})
    return {"sessions": list(selection.stage_sessions), "left": list(selection.history),
            "rows": paths}


def rows_out(selection, rows, rank_by, partial):
    """A dict a row, the chosen first, then by their figure; "labels" names every configuration
    of the row (those that played every session alike share one)."""
    out = []
    for place, i in enumerate(_row_order(selection, rank_by), 1):
        value, low, high = figure_of(selection, i, rank_by)
        dropped = selection.dropped_at[i]
        if dropped is not None:
            state = "tied" if selection.tied[i] else "dropped"
        elif selection.chosen() == i and not partial:
            state = "chosen"
        else:
            state = "left"
        behind = selection.dropped_by[i]
        out.append({"place": place, "labels": rows[i]["labels"],
                    "configurations": rows[i]["configurations"],
                    "state": state,
                    "sessions": int(selection.sessions[i]), "dropped_at_stage": dropped,
                    "dropped_behind": None if behind is None else rows[behind]["labels"][0],
                    "value": value, "ci95": [low, high]})
    return out


def _state_text(row):
    stage = row["dropped_at_stage"]
    return row["state"] if stage is None else f"{row['state']} at stage {stage}"


def _figure_text(row, rank_by):
    low, high = row["ci95"]
    if rank_by == "mean":
        return f"{report.money(row['value'], True)} ({report.money(low, True)} to " \
               f"{report.money(high, True)})"
    return f"{row['value']:.2f}% ({low:.2f}-{high:.2f}%)"


def print_report(console, out, info):
    from rich.markup import escape
    from rich.table import Table
    answer.print_head(console, info["guarantee"], info["assumptions"])
    table = Table(title=None, box=None, padding=(0, 1))
    for name, justify in (("#", "right"), ("configuration", "left"),
                          (report.RANK_FIGURE[info["rank_by"]] + " (95%)", "right"),
                          ("sessions", "right"), ("out at stage", "right")):
        table.add_column(name, justify=justify)
    places = {row["labels"][0]: row["place"] for row in out}
    varied = axes_varied(out)                  # the settings the rows differ in
    for row in out[:info["top"]]:
        stage = row["dropped_at_stage"]
        label = row_words(row, varied)
        if row["state"] == "tied":
            label += f" (tied with #{places[row['dropped_behind']]})"
        table.add_row(str(row["place"]), escape(label), _figure_text(row, info["rank_by"]),
                      report.count(row["sessions"]), row["state"] if stage is None else str(stage))
    console.print(table)
    if len(out) > info["top"]:
        console.print(f"  ({report.count(len(out) - info['top'], 'more row')} in the CSV)")
    flat = info["flat_sweep"]
    if flat:
        console.print(f"  {report.count(info['total_sessions'], 'session')} in all; a flat sweep "
                      f"with the same promise: {report.count(flat['per_configuration'])} of each "
                      f"of the {report.count(info['rows'], 'row')} = "
                      f"{report.count(flat['total'])} ({flat['ratio']:.1%} of it played; "
                      f"{flat['method']})")
    console.print(f"  the figures are each row's own sessions; the chosen one's reads high, as "
                  f"it was chosen from them")


def draw(path, stages, title, rank_by):
    """The survivors' figures stage by stage, and the rows left (charts.selection_figure)."""
    from ..report.charts import _pyplot, _save, selection_figure
    plt = _pyplot()
    if plt is None:
        return None
    return _save(selection_figure(plt, stages, title, report.RANK_FIGURE[rank_by]), path, plt)


# --- the command ----------------------------------------------------------------------------------
def command(args, progress=None):
    from .._simhost.table import DEFAULT_CHIPS
    for given, name in ((args.sessions, "--sessions"), (args.spins, "--spins"),
                        (args.per_session, "--per-session")):
        if given is not None:
            raise Refused(f"{name} does not apply: the selection plays stage by stage on a "
                          f"random wheel what it needs (--max-sessions bounds it)")
    if args.within is None:
        if args.rank_by == "mean":
            raise Refused("--rank-by mean needs --within: the indifference zone in money "
                              "per session")
        args.within = 1.0
    if args.rank_by != "mean" and args.within >= 100:
        raise Refused(f"--within {args.within:g}: a chance differs by less than 100 points; "
                      f"the zone is in points, such as 0.5")
    host.kelvane_module(args.build)
    console = terminal(quiet=args.json)
    try:
        configurations = space.Space(_space_values(args), args.chips or DEFAULT_CHIPS)
        console.print(f"  the space holds {report.count(len(configurations), 'configuration')}")
        space.check_budget(len(configurations), STAGE_SESSIONS, args.budget)
    except grid.GridError as error:
        raise Refused(str(error)) from None
    if len(configurations) < 2:
        raise Refused("the grid holds one configuration: there is nothing to choose")
    large = args.procedure == "tournament" or (args.procedure == "auto"
                                                and len(configurations) > MOST_ROWS)
    if large:
        return _command_large(console, args, configurations, progress)
    if len(configurations) > MOST_ROWS:
        raise Refused(f"the space holds {report.count(len(configurations))} configurations: "
                          f"this selection compares every pair and takes at most "
                          f"{report.count(MOST_ROWS)}; narrow the space")
    points = list(configurations)
    names = configurations.varying()
    settings = dict(sessions=args.max_sessions, seed=args.seed, chips=args.chips,
                    maxima=args.maxima, max_spins=args.max_spins, sample_paths=0)
    configs = [grid.lab_config(point, **settings) for point in points]
    within = args.within / 100 if args.rank_by != "mean" else args.within
    state = {"selection": None, "rows": None, "stopped": None, "interrupted": False,
             "played": 0}
    with player(args, progress) as played:     # kept from stage to stage
        workers = played.workers
        console.print(f"[bold]Strategy lab selection[/bold]: "
                      f"{report.count(len(points), 'configuration')}"
                      f", seed {args.seed}, within {_zone_text(args.within, args.rank_by)} with "
                      f"{args.confidence * 100:g}% confidence, at most "
                      f"{report.count(args.max_sessions, 'session')} each, on "
                      f"{report.count(workers, 'worker')}")
        started = time.perf_counter()
        state["started"] = started
        try:
            with played.showing():             # one bar over every stage
                _select(played, configs, points, names, args, within, state)
        except KeyboardInterrupt:              # between stages
            state["interrupted"] = True
    elapsed = time.perf_counter() - started
    return _finish(console, args, state, points, workers, within, elapsed)


def grouped(entries):
    """The entries merged into rows of configurations that played alike (merge_identical), each
    row with the config numbers of its members, its first member first."""
    rows = merge_identical(entries)
    for row in rows:
        key = _play(row["sessions"])
        row["numbers"] = [e["number"] for e in entries if _play(e["sessions"]) == key]
    return rows


def split_rows(selection, rows, results):
    """Members of the surviving rows that played the stage just played (results: a LabResult by
    config number) differently from their row's first member leave it; each group of them that
    played alike becomes a row of the selection, with the figures of the row it left (they played
    every earlier session as it did). Returns the rows made."""
    made = []
    for i in list(selection.survivors):
        row = rows[i]
        key = _play(results[row["number"]].sessions)
        apart = [k for k, n in enumerate(row["numbers"])
                 if n in results and _play(results[n].sessions) != key]
        if not apart:
            continue
        entries = [{"label": row["labels"][k], "configuration": row["configurations"][k],
                    "sessions": results[row["numbers"][k]].sessions,
                    "number": row["numbers"][k]} for k in apart]
        for name in ("labels", "configurations", "numbers"):
            row[name] = [v for k, v in enumerate(row[name]) if k not in apart]
        for part in grouped(entries):
            assert selection.split(i) == len(rows)
            rows.append(part)
            made.append(part)
    return made


def playing(selection, row):
    """The members of a row that play the next stage: all of them until they have played alike
    for the tie rule's sessions (a difference of the zone would have shown by then but for a
    hundredth of the error); from then on its first alone, the others tied with it."""
    if selection.tie_sessions is None or selection.sessions_each < selection.tie_sessions:
        return row["numbers"]
    return row["numbers"][:1]


def unsettled(selection, rows):
    """Whether the one row left holds configurations that have not yet played alike long
    enough to be taken as within the zone of each other: its members play on."""
    chosen = selection.chosen()
    return (chosen is not None and len(rows[chosen]["numbers"]) > 1
            and selection.tie_sessions is not None
            and selection.sessions_each < selection.tie_sessions)


def _command_large(console, args, configurations, progress):
    from . import select_large
    names = configurations.varying()
    within = args.within / 100 if args.rank_by != "mean" else args.within
    state = {"stopped": None, "interrupted": False, "played": 0}
    with player(args, progress) as played:     # kept from stage to stage
        workers = played.workers
        console.print(f"[bold]Strategy lab selection[/bold] (knockout tournament): "
                      f"{report.count(len(configurations), 'configuration')}, seed {args.seed}, "
                      f"within {_zone_text(args.within, args.rank_by)} with "
                      f"{args.confidence * 100:g}% confidence, at most "
                      f"{report.count(args.max_sessions, 'session')} a match, on "
                      f"{report.count(workers, 'worker')}")
        started = time.perf_counter()
        try:
            with played.showing():
                select_large.play(played, configurations, args, within, state, stage_values,
                                  STAGE_SESSIONS, piece_size)
        except KeyboardInterrupt:              # between stages
            state["interrupted"] = True
    elapsed = time.perf_counter() - started
    select_large.finish(console, args, state, configurations, names, elapsed, workers, within,
                        _zone_text, figure_of, _figure_text)
    return _exit(state)


def _space_values(args):
    """The space file's values (or the grid file's), with the command line's lists over them."""
    if args.space is None:
        return grid_from(args)
    if args.grid is not None:
        raise Refused("give --grid or --space, not both")
    values = space.read_space(args.space)
    for name in grid.DEFAULTS:
        if getattr(args, name) is not None:
            values[name] = getattr(args, name)
    return values


def _select(player, configs, points, names, args, within, state):
    entries = None
    first = 0
    selection = None
    while True:
        if selection is None:
            live = list(range(len(configs)))
        else:
            live = [n for i in selection.survivors for n in playing(selection, state["rows"][i])]
        count = min(STAGE_SESSIONS, args.max_sessions - first)
        if player.status:
            stage = 1 if selection is None else selection.stage + 1
            left = "" if selection is None else f", {len(live)} left"
            player.status(f"stage {stage}{left}")
        results, outcome = player.play([configs[n] for n in live], first, count,
                                       chunk_sessions=piece_size(len(live), player.workers))
        if outcome.partial:                    # the state stays that after the last whole stage
            state["interrupted"], state["stopped"] = outcome.interrupted, outcome.stopped
            return
        between = time.perf_counter()
        state["played"] += sum(r.finished + r.capped for r in results)
        by_number = dict(zip(live, results))
        if selection is None:
            entries = [{"label": grid.label(p, names), "configuration": p,
                        "sessions": r.sessions, "number": n}
                       for n, (p, r) in enumerate(zip(points, results))]
            rows = grouped(entries)
            state["rows"] = rows
            state["merged"] = len(points) - len(rows)
            selection = Selection(len(rows), within, args.confidence, args.max_sessions,
                                  spread=None if args.rank_by == "mean" else 1.0,
                                  split_over=len(points))
            selection.stage_sessions = []
            state["selection"] = selection
        else:
            state["split"] = state.get("split", 0) + len(
                split_rows(selection, state["rows"], by_number))
        values = [stage_values(by_number[state["rows"][i]["number"]], first, count,
                               args.rank_by) for i in selection.survivors]
        selection.feed(np.column_stack(values))
        state["bookkeeping"] = state.get("bookkeeping", 0.0) + time.perf_counter() - between
        first += count
        selection.stage_sessions.append(first)
        state["whole_stages_ended"] = time.perf_counter()
        if selection.done and (selection.out_of_budget or not unsettled(selection, state["rows"])):
            return


def _finish(console, args, state, points, workers, within, elapsed):
    selection, rows = state["selection"], state["rows"]
    partial = state["interrupted"] or state["stopped"] is not None
    played = state["played"]
    if partial:
        # What is reported: the whole stages, over their own time; the unfinished stage's
        # chunks are neither counted nor timed.
        elapsed = state.get("whole_stages_ended", state["started"]) - state["started"]
    rate = played / max(elapsed, 1e-9)
    stages = "" if not partial or selection is None else (
        f" of the {report.count(selection.stage, 'whole stage')}")
    console.print(f"  {report.count(played, 'session')}{stages} in {elapsed:.1f} s "
                  f"({report.count(round(rate))} sessions/s, "
                  f"{report.count(round(rate / max(workers, 1)))} a worker)"
                  + ("; the unfinished stage's are left out" if partial else ""))
    if selection is None or selection.stage == 0:
        console.print("  [yellow]partial: stopped before the first stage was whole; nothing to "
                      "report[/yellow]")
        return _exit(state)
    if partial:
        console.print(f"  [yellow]partial: {state['stopped'] or 'interrupted'} during stage "
                      f"{selection.stage + 1}; what follows is the state after stage "
                      f"{selection.stage}[/yellow]")
    if state["merged"]:
        split = state.get("split", 0)
        console.print(f"  {report.count(state['merged'], 'configuration')} played the first "
                      f"stage as another did, session by session: one row each with it, every "
                      f"member still playing each stage"
                      + (f"; {report.count(split, 'row')} split off later" if split else "")
                      + f" ({report.count(selection.count, 'row')})")
    out = rows_out(selection, rows, args.rank_by, partial)
    flat = None if partial or selection.count < 2 else flat_comparison(selection, within,
                                                                        args.confidence)
    total = state["played"]
    if flat:
        flat["ratio"] = total / flat["total"]
    info = {"guarantee": guarantee(selection, rows, len(points), args.within, args.rank_by,
                                   args.confidence, partial),
            "assumptions": ASSUMPTIONS, "rank_by": args.rank_by, "top": args.top,
            "within": args.within, "confidence": args.confidence,
            "max_sessions": args.max_sessions, "seed": args.seed, "workers": workers,
            "configurations": len(points), "rows": selection.count, "partial": partial,
            "stopped": state["stopped"], "stages": selection.stage,
            "left_after_stage": selection.history,
            "sessions_each_after_stage": selection.stage_sessions,
            "total_sessions": total, "flat_sweep": flat, "elapsed": elapsed,
            "sessions_per_second": rate,
            "bookkeeping_seconds": state.get("bookkeeping", 0.0),
            "procedure": {"name": "KN++ (Kim and Nelson 2006), fully sequential elimination "
                                  "with an indifference zone on paired per-session differences",
                          "variance": "updated after every stage from all sessions played "
                                      "(KN++), first stage a whole stage of 250 sessions",
                          "error_split": "Sidak over the k - 1 comparisons with the best"
                                         + ("" if selection.spread is None else
                                            f"; a hundredth of the error for ties, taken after "
                                            f"{selection.tie_sessions} sessions with no "
                                            f"difference"),
                          "h_squared_now": h_squared(selection.kn_confidence,
                                                     selection.split_over,
                                                     selection.sessions_each)}}
    print_report(console, out, info)
    path = args.out
    written = [answer.write_csv(path.with_name(path.name + ".csv"), out, args.rank_by,
                                ["dropped_at_stage", "dropped_behind"]),
               write_figures(args, path.with_name(path.name + ".json"),
                             {"selection": info, "rows": out})]
    title = (f"{report.count(len(points), 'configuration')}, seed {args.seed}, within "
             f"{_zone_text(args.within, args.rank_by)}{', partial' if partial else ''}")
    stages = stage_paths(selection, rows, out, args.rank_by)
    if not args.no_png:
        png = draw(path.with_name(path.name + ".png"), stages, title, args.rank_by)
        written.append(png or "(no chart: matplotlib is not available)")
    from ..report import charts, pages
    figures = page_charts(args, [(
        "Stage by stage: the figure of each row still in, with its 95% interval, and the rows "
        "left", lambda plt: charts.selection_figure(plt, stages, title,
                                                    report.RANK_FIGURE[args.rank_by]))])
    written.append(write_page(args, pages.select_page(
        {"selection": info, "rows": out}, figures, args.command_line,
        table_assumptions(args))))
    console.print("  written: " + ", ".join(str(w) for w in written if w))
    return _exit(state)


def _exit(state):
    if state["stopped"]:
        print(f"{PROG}: {state['stopped']}; the state is that after the last whole stage",
              file=sys.stderr)
        return 1
    return 130 if state["interrupted"] else 0


__all__ = ["add_parser", "command", "SelectionError"]
