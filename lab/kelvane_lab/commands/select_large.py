"""kelvane-lab select over a space too large for KN++'s every pair: the knockout tournament of
stats/tournament.py. Each stage is played a batch of matches at a time (BATCH_MATCHES: the
sessions of one batch are all the parent holds of them), each configuration built from its number
in the space when it plays; the parent keeps the tournament's sums alone.

Configurations that play alike are not merged first here: two of them meeting in a match are
taken as tied once a difference of the zone would have shown (a hundredth of the match's error),
the first of the bracket going on."""
import csv

import numpy as np

from ..report import files
from ..report import text as report
from ..stats.selection import flat_sessions
from ..stats.tournament import Tournament
from . import grid
from .common import write_figures

BATCH_MATCHES = 2048
# The rounds whose losers the report lists beside the chosen one (the last ones: the closest).
ROUNDS_SHOWN = 4
ASSUMPTIONS = ("independent sessions; each match is KN++ of two (Kim and Nelson 2006) at the "
               "error split over the rounds (Bonferroni over the best's matches), exact for "
               "normal paired differences and asymptotic for these; a best ahead of the others "
               "by at least the zone (closer, any is a good choice); this simulated table and "
               "wheel")


def play(player, configurations, args, within, state, stage_values, stage_sessions, piece_size):
    """Plays the tournament on the command's player to its end, or to an interruption or lost
    workers (the state is then that after the last whole part of a stage)."""
    settings = dict(sessions=args.max_sessions, seed=args.seed, chips=args.chips,
                    maxima=args.maxima, max_spins=args.max_spins, sample_paths=0)
    tournament = Tournament(len(configurations), within, args.confidence, args.max_sessions,
                            spread=None if args.rank_by == "mean" else 1.0, seed=args.seed,
                            first_stage=stage_sessions)
    state["tournament"] = tournament
    while not tournament.done:
        first, count = tournament.next_stage(stage_sessions)
        live = tournament.live()
        if player.status:
            player.status(f"round {tournament.round} of {tournament.rounds}, "
                          f"{report.count(len(live), 'match')} on")
        for start in range(0, len(live), BATCH_MATCHES):
            part = live[start:start + BATCH_MATCHES]
            numbers = tournament.playing(part)
            configs = [grid.lab_config(configurations[int(n)], **settings) for n in numbers]
            results, outcome = player.play(configs, first, count,
                                           chunk_sessions=piece_size(len(configs),
                                                                     player.workers))
            if outcome.partial:
                state["interrupted"], state["stopped"] = outcome.interrupted, outcome.stopped
                return
            state["played"] += sum(r.finished + r.capped for r in results)
            values = np.column_stack([stage_values(r, first, count, args.rank_by)
                                      for r in results])
            tournament.feed(values, part)


def guarantee(tournament, configurations, zone, confidence, partial):
    of = f"the best of these {report.count(configurations)} configurations"
    sure = f"{confidence * 100:g}%"
    if partial:
        return (f"partial: stopped in round {tournament.round} of {tournament.rounds}; no "
                f"promise yet")
    group = tournament.group()
    if len(group) == 1:
        return f"with {sure} confidence this is within {zone} of {of}"
    return (f"with {sure} confidence {of} is among these {report.count(len(group))}, not told "
            f"apart within {zone} by matches that reached the budget")


def rows_out(tournament, configurations, names, rank_by, figure_of, partial):
    """The chosen one (or those still in) first, then those that lost in the last rounds."""
    last = max(1, tournament.round - ROUNDS_SHOWN + 1)
    lost = np.flatnonzero(tournament.dropped_at >= last)
    means = tournament.means()
    standing = [] if partial else tournament.group()
    order = standing + sorted((int(i) for i in lost if int(i) not in standing),
                              key=lambda i: (-tournament.dropped_at[i], -means[i]))
    out = []
    for place, i in enumerate(order, 1):
        value, low, high = figure_of(tournament, i, rank_by)
        point = configurations[i]
        by = int(tournament.dropped_by[i])
        state = ("chosen" if i == tournament.chosen() else "left") if i in standing else (
            "tied" if tournament.tied[i] else "dropped")
        out.append({"place": place, "number": i, "label": grid.label(point, names),
                    "configuration": point, "state": state,
                    "sessions": int(tournament.sessions[i]),
                    "lost_in_round": int(tournament.dropped_at[i]) or None,
                    "lost_to": None if by < 0 else grid.label(configurations[by], names),
                    "value": value, "ci95": [low, high]})
    return out


def flat_comparison(tournament, within, confidence):
    variance = tournament.flat_variance()
    each = flat_sessions(within, confidence, tournament.count, max(variance, 1e-12))
    return {"per_configuration": each, "total": each * tournament.count,
            "largest_paired_variance": variance,
            "method": "Bonferroni over the k - 1 comparisons with the best, normal quantile, "
                      "the largest paired variance of the chosen one's matches: "
                      "n = ceil(z^2 S^2 / D^2) for every configuration"}


def finish(console, args, state, configurations, names, elapsed, workers, within, zone_text,
           figure_of, figure_text):
    tournament = state.get("tournament")
    partial = state["interrupted"] or state["stopped"] is not None
    played = state["played"]
    rate = played / max(elapsed, 1e-9)
    console.print(f"  {report.count(played, 'session')} in {elapsed:.1f} s "
                  f"({report.count(round(rate))} sessions/s, "
                  f"{report.count(round(rate / max(workers, 1)))} a worker)")
    if tournament is None:
        console.print("  [yellow]partial: stopped before the first stage was whole; nothing "
                      "to report[/yellow]")
        return None
    zone = zone_text(args.within, args.rank_by)
    out = rows_out(tournament, configurations, names, args.rank_by, figure_of, partial)
    flat = None if partial else flat_comparison(tournament, within, args.confidence)
    total = tournament.total_sessions
    if flat:
        flat["ratio"] = total / flat["total"]
    info = {"guarantee": guarantee(tournament, len(configurations), zone, args.confidence,
                                   partial),
            "assumptions": ASSUMPTIONS, "rank_by": args.rank_by, "within": args.within,
            "confidence": args.confidence, "max_sessions": args.max_sessions,
            "seed": args.seed, "workers": workers, "configurations": len(configurations),
            "partial": partial, "stopped": state["stopped"], "rounds": tournament.rounds,
            "rounds_played": tournament.round, "left_after_round": tournament.history,
            "total_sessions": total, "flat_sweep": flat, "elapsed": elapsed,
            "sessions_per_second": rate,
            "parent_memory_bytes": tournament.memory_bytes(),
            "procedure": {"name": "knockout tournament (after Zhong and Hong 2022) of "
                                  "two-configuration KN++ matches on paired sessions",
                          "match_error": tournament.match_error,
                          "bracket": f"a permutation drawn from seed {args.seed}; fresh "
                                     f"sessions each round ({tournament.round_span} apart)",
                          "ties": f"a hundredth of a match's error, after "
                                  f"{tournament.tie_sessions} sessions with no difference"}}
    console.print(f"  [bold]{info['guarantee']}[/bold]")
    console.print(f"  resting on: {ASSUMPTIONS}")
    from rich.markup import escape
    from rich.table import Table
    table = Table(title=None, box=None, padding=(0, 1))
    for name, justify in (("#", "right"), ("configuration", "left"),
                          (report.RANK_FIGURE[args.rank_by] + " (95%)", "right"),
                          ("sessions", "right"), ("out in round", "right")):
        table.add_column(name, justify=justify)
    for row in out[:args.top]:
        table.add_row(str(row["place"]), escape(row["label"]), figure_text(row, args.rank_by),
                      report.count(row["sessions"]),
                      row["state"] if row["lost_in_round"] is None else str(row["lost_in_round"]))
    console.print(table)
    if flat:
        console.print(f"  {report.count(total, 'session')} in all; a flat sweep with the same "
                      f"promise: {report.count(flat['per_configuration'])} of each = "
                      f"{report.count(flat['total'])} ({flat['ratio']:.2%} of it played)")
    console.print(f"  the parent held {tournament.memory_bytes() / 1e6:.1f} MB of sums")
    path = args.out
    written = [_write_csv(path.with_name(path.name + ".csv"), out, args.rank_by),
               write_figures(args, path.with_name(path.name + ".json"),
                             {"selection": info, "rows": out})]
    console.print("  written: " + ", ".join(map(str, written)))
    return info


def _write_csv(path, out, rank_by):
    path.parent.mkdir(parents=True, exist_ok=True)
    with path.open("w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(["place", "number", "label", "state", "sessions", "lost_in_round",
                         "lost_to", rank_by, f"{rank_by}.ci95.low", f"{rank_by}.ci95.high"]
                        + list(grid.DEFAULTS))
        for row in out:
            writer.writerow([row["place"], row["number"], row["label"], row["state"],
                             row["sessions"], row["lost_in_round"], row["lost_to"],
                             row["value"], *row["ci95"]]
                            + [files.axis_text(row["configuration"][n]) for n in grid.DEFAULTS])
    return path


__all__ = ["play", "finish", "BATCH_MATCHES"]
