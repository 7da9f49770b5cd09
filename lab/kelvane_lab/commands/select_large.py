"""kelvane-lab select over a space too large for KN++'s every pair: the knockout tournament of
stats/tournament.py. Each stage is played a batch of configurations at a time (batch_size: about
BATCH_SESSIONS sessions, so a stage of few sessions is few batches), each configuration built from
its number in the space when it plays; as each one's sessions come in they are cut down to what
the stage needs (a digest of its play, or its figure in each session), so the parent holds no
sessions beyond a few chunks, and keeps the tournament's sums alone.

Configurations that play alike are entered once (stats/alike.py): before the bracket is drawn,
every configuration plays a short stage on sessions of their own (past every round's), those that
played it alike play on until they are proven alike (a difference of the zone would have shown
but for a hundredth of the error, split over the others of the group), and the first of each
group enters the bracket for all of them. The other 99 hundredths are the tournament's. With --rank-by
mean no spread bounds a session's difference, nothing can be proven alike, and nothing is
merged."""
import functools
import hashlib

import numpy as np

from ..report import text as report
from ..stats.alike import Alike
from ..stats.compare import _play
from ..stats.selection import TIE_SHARE, flat_sessions
from ..stats.tournament import Tournament, past_every_round
from . import answer, grid
from .common import write_figures

# A batch's sessions: between batches the workers wait for the parent, so a batch should keep
# them busy for a while; what the parent holds of it (configurations, a figure a session) stays
# within a few tens of MB.
BATCH_SESSIONS = 2_000_000
BATCH_MOST = 32_768      # configurations a batch holds at most (each one's config: about 600 bytes)
# The rounds whose losers the report lists beside the chosen one (the last ones: the closest).
ROUNDS_SHOWN = 4
ALIKE_SHOWN = 3          # the names of those playing alike with a row, in the terminal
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

    def played(numbers, first, count, reduced):
        """reduced(result) of sessions first .. first + count - 1 of each of the configurations
        (`count` one for all, or one each), a batch at a time; None when the play stopped short
        (the state says why)."""
        each = np.broadcast_to(np.asarray(count, dtype=np.int64), (len(numbers),))
        size = batch_size(int(each.max(initial=1)))
        make = functools.partial(config_of, configurations, settings)
        for start in range(0, len(numbers), size):
            part = numbers[start:start + size]
            results, outcome = player.play_made(
                make, np.asarray(part).tolist(), first, each[start:start + size].tolist(),
                chunk_sessions=piece_size(len(part), player.workers),
                kept=functools.partial(counted, reduced))
            if outcome.partial:
                state["interrupted"], state["stopped"] = outcome.interrupted, outcome.stopped
                return
            state["played"] += sum(sessions for _, sessions in results)
            yield [value for value, _ in results]

    spread = None if args.rank_by == "mean" else 1.0
    error = 1 - args.confidence
    alike = None
    if spread is not None:
        alike = Alike(len(configurations), within, spread, TIE_SHARE * error,
                      start=past_every_round(len(configurations), args.max_sessions,
                                             stage_sessions), most=args.max_sessions)
        if alike.first_stage + alike.prove(2) > args.max_sessions:
            alike = None           # not even two to be proven within a configuration's budget
    state["alike"] = alike
    while alike is not None and not alike.done:
        first, count = alike.next_stage(stage_sessions)
        if player.status:
            player.status(f"playing alike? {report.count(len(alike.playing()), 'configuration')}")
        keys = [np.array(batch, dtype="S16")
                for batch in played(alike.playing(), first, alike.counts(count), result_key)]
        if state["stopped"] is not None or state["interrupted"]:
            return
        alike.feed(np.concatenate(keys), count)
    entries = np.arange(len(configurations)) if alike is None else alike.firsts()
    state["entries"] = entries
    if len(entries) < 2:
        return                     # every one plays alike: nothing left to choose
    confidence = args.confidence if alike is None else 1 - (1 - TIE_SHARE) * error
    tournament = Tournament(len(entries), within, confidence, args.max_sessions,
                            spread=spread, seed=args.seed, first_stage=stage_sessions)
    state["tournament"] = tournament
    while not tournament.done:
        first, count = tournament.next_stage(stage_sessions)
        live = tournament.live()
        if player.status:
            player.status(f"round {tournament.round} of {tournament.rounds}, "
                          f"{report.count(len(live), 'match')} on")
        matches = batch_size(count) // 2
        for start in range(0, len(live), matches):
            part = live[start:start + matches]
            values = next(played(entries[tournament.playing(part)], first, count,
                                 functools.partial(stage_values, first=first, count=count,
                                                   rank_by=args.rank_by)), None)
            if values is None:
                return
            tournament.feed(np.column_stack(values), part)


def config_of(configurations, settings, number):
    """The LabConfig of configuration `number` of the space (the workers run it: a module's
    function)."""
    return grid.lab_config(configurations[number], **settings)


def counted(reduced, result):
    """What a batch keeps of a configuration's sessions: reduced(result) and how many it played
    (the workers run it: a module's function)."""
    return reduced(result), result.finished + result.capped


def result_key(result):
    return play_key(result.sessions)


def batch_size(count):
    """Configurations a batch of `count` sessions each holds: an even number (whole matches),
    two at least."""
    return max(2, min(BATCH_MOST, BATCH_SESSIONS // count) // 2 * 2)


def play_key(sessions):
    """A digest of every session's index, ending and result: equal digests, the same play."""
    digest = hashlib.blake2b(digest_size=16)
    for part in _play(sessions):
        digest.update(len(part).to_bytes(8, "little"))
        digest.update(part)
    return digest.digest()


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


def rows_out(tournament, entries, alike, configurations, names, rank_by, figure_of, partial):
    """The chosen one (or those still in) first, then those that lost in the last rounds; each
    with the configurations proven to play alike with it (its "playing_alike")."""
    last = max(1, tournament.round - ROUNDS_SHOWN + 1)
    lost = np.flatnonzero(tournament.dropped_at >= last)
    means = tournament.means()
    standing = [] if partial else tournament.group()
    order = standing + sorted((int(i) for i in lost if int(i) not in standing),
                              key=lambda i: (-tournament.dropped_at[i], -means[i]))
    out = []
    for place, i in enumerate(order, 1):
        value, low, high = figure_of(tournament, i, rank_by)
        number = int(entries[i])
        numbers = [number] if alike is None else alike.members(number)
        points = [configurations[n] for n in numbers]
        by = int(tournament.dropped_by[i])
        state = ("chosen" if i == tournament.chosen() else "left") if i in standing else (
            "tied" if tournament.tied[i] else "dropped")
        labels = [grid.label(point, names) for point in points]
        out.append({"place": place, "number": number, "label": labels[0],
                    "configuration": points[0], "state": state,
                    "sessions": int(tournament.sessions[i]),
                    "lost_in_round": int(tournament.dropped_at[i]) or None,
                    "lost_to": None if by < 0 else grid.label(configurations[int(entries[by])],
                                                              names),
                    "value": value, "ci95": [low, high],
                    "playing_alike": alike_of(numbers, labels, points)})
    return out


def alike_of(numbers, labels, points):
    """Those a row's first was proven to play alike with."""
    return [{"number": n, "label": label, "configuration": point}
            for n, label, point in zip(numbers[1:], labels[1:], points[1:])]


def one_row(alike, configurations, names, zone, confidence):
    """The answer when every configuration was proven to play as the first: a row of them all,
    with no figure (nothing was left to compare)."""
    numbers = alike.members(0)
    points = [configurations[n] for n in numbers]
    labels = [grid.label(point, names) for point in points]
    sentence = (f"with {confidence * 100:g}% confidence these "
                f"{report.count(len(numbers))} configurations are within {zone} of each "
                f"other: they played alike in every one of their "
                f"{report.count(alike.played, 'session')}; any is a good choice")
    row = {"place": 1, "number": 0, "label": labels[0], "configuration": points[0],
           "state": "chosen", "sessions": alike.played, "lost_in_round": None,
           "lost_to": None, "value": None, "ci95": [None, None],
           "playing_alike": alike_of(numbers, labels, points)}
    return sentence, [row]


def alike_text(row):
    """The names of those playing alike with a row, the first ALIKE_SHOWN, for the terminal."""
    others = [one["label"] for one in row["playing_alike"]]
    if not others:
        return ""
    more = len(others) - ALIKE_SHOWN
    shown = "; ".join(others[:ALIKE_SHOWN]) + (f"; {report.count(more, 'more')}"
                                               if more > 0 else "")
    return f" (playing alike: {shown})"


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
    tournament, alike = state.get("tournament"), state.get("alike")
    partial = state["interrupted"] or state["stopped"] is not None
    played = state["played"]
    rate = played / max(elapsed, 1e-9)
    console.print(f"  {report.count(played, 'session')} in {elapsed:.1f} s "
                  f"({report.count(round(rate))} sessions/s, "
                  f"{report.count(round(rate / max(workers, 1)))} a worker)")
    entries = state.get("entries")
    if tournament is None and (partial or entries is None):
        console.print("  [yellow]partial: stopped before the first stage was whole; nothing "
                      "to report[/yellow]")
        return None
    zone = zone_text(args.within, args.rank_by)
    merged = {"configurations": len(configurations), "rows": len(entries),
              "sessions": alike.total_sessions, "stages_ended_after": alike.played,
              "pair_proven_after": alike.first_stage + alike.prove(2),
              "first_session": alike.start,
              "error": alike.error,
              "method": f"a first stage of {alike.first_stage} sessions of every "
                        f"configuration; each group that played it alike on until a "
                        f"difference of the zone would have shown in the sessions after it "
                        f"but for the error, split over the group's others; the first of "
                        f"each group enters the bracket"} if alike is not None else None
    if tournament is None:
        sentence, out = one_row(alike, configurations, names, zone, args.confidence)
        info = {"guarantee": sentence, "assumptions": ASSUMPTIONS, "rank_by": args.rank_by,
                "within": args.within, "confidence": args.confidence,
                "configurations": len(configurations), "partial": False, "stopped": None,
                "playing_alike": merged, "total_sessions": alike.total_sessions,
                "elapsed": elapsed, "seed": args.seed, "workers": workers}
        answer.print_head(console, sentence, ASSUMPTIONS)
        return _write(console, args, info, out)
    out = rows_out(tournament, entries, alike, configurations, names, args.rank_by, figure_of,
                   partial)
    flat = None if partial else flat_comparison(tournament, within, args.confidence)
    total = tournament.total_sessions + (0 if alike is None else alike.total_sessions)
    if flat:
        flat["ratio"] = total / flat["total"]
    memory = tournament.memory_bytes() + (0 if alike is None else alike.memory_bytes())
    info = {"guarantee": guarantee(tournament, len(configurations), zone, args.confidence,
                                   partial),
            "assumptions": ASSUMPTIONS, "rank_by": args.rank_by, "within": args.within,
            "confidence": args.confidence, "max_sessions": args.max_sessions,
            "seed": args.seed, "workers": workers, "configurations": len(configurations),
            "partial": partial, "stopped": state["stopped"], "rounds": tournament.rounds,
            "rounds_played": tournament.round, "left_after_round": tournament.history,
            "playing_alike": merged,
            "total_sessions": total, "flat_sweep": flat, "elapsed": elapsed,
            "sessions_per_second": rate,
            "parent_memory_bytes": memory,
            "procedure": {"name": "knockout tournament (after Zhong and Hong 2022) of "
                                  "two-configuration KN++ matches on paired sessions",
                          "match_error": tournament.match_error,
                          "bracket": f"a permutation drawn from seed {args.seed}; fresh "
                                     f"sessions each round ({tournament.round_span} apart)",
                          "ties": f"a hundredth of a match's error, after "
                                  f"{tournament.tie_sessions} sessions with no difference"}}
    answer.print_head(console, info["guarantee"], ASSUMPTIONS)
    if alike is not None and len(entries) < len(configurations):
        console.print(f"  {report.count(len(configurations) - len(entries), 'configuration')} "
                      f"proven to play as another did (alike in every session, "
                      f"{report.count(alike.first_stage + alike.prove(2))} or more): entered "
                      f"once with it "
                      f"({report.count(len(entries), 'entry', 'entries')}; "
                      f"{report.count(alike.total_sessions, 'session')} to find and prove them)")
    from rich.markup import escape
    from rich.table import Table
    table = Table(title=None, box=None, padding=(0, 1))
    for name, justify in (("#", "right"), ("configuration", "left"),
                          (report.RANK_FIGURE[args.rank_by] + " (95%)", "right"),
                          ("sessions", "right"), ("out in round", "right")):
        table.add_column(name, justify=justify)
    for row in out[:args.top]:
        table.add_row(str(row["place"]), escape(row["label"] + alike_text(row)),
                      figure_text(row, args.rank_by), report.count(row["sessions"]),
                      row["state"] if row["lost_in_round"] is None else str(row["lost_in_round"]))
    console.print(table)
    if flat:
        console.print(f"  {report.count(total, 'session')} in all; a flat sweep with the same "
                      f"promise: {report.count(flat['per_configuration'])} of each = "
                      f"{report.count(flat['total'])} ({flat['ratio']:.2%} of it played)")
    console.print(f"  the parent held {memory / 1e6:.1f} MB of sums")
    return _write(console, args, info, out)


def _write(console, args, info, out):
    path = args.out
    members = [dict(row, numbers=[row["number"]] + [a["number"] for a in row["playing_alike"]],
                    labels=[row["label"]] + [a["label"] for a in row["playing_alike"]],
                    configurations=[row["configuration"]]
                    + [a["configuration"] for a in row["playing_alike"]]) for row in out]
    written = [answer.write_csv(path.with_name(path.name + ".csv"), members, args.rank_by,
                                ["lost_in_round", "lost_to"], numbered=True),
               write_figures(args, path.with_name(path.name + ".json"),
                             {"selection": info, "rows": out})]
    console.print("  written: " + ", ".join(map(str, written)))
    return info


__all__ = ["play", "finish", "BATCH_SESSIONS"]
