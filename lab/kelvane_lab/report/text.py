"""The lab's report in the terminal, one path for run and sweep (rich tables; files.py writes the
JSON and CSV). Numbers print as money (two decimals, thousands separated) and counts; every share
and mean carries its 95% interval."""
from rich.markup import escape
from rich.table import Table

from ..engines.result import OPTION_NAMES
from .words import axes_varied, row_words

RANK_FIGURE = {"goal": "chance of the goal", "mean": "mean result per session",
               "ruin": "share ended behind"}


# --- numbers ----------------------------------------------------------------------------------------
def money(value, sign=False):
    return "-" if value is None else (f"{value:+,.2f}" if sign else f"{value:,.2f}")


def count(n, what=None, plural=None):
    text = f"{n:,}"
    if what is None:
        return text
    return f"{text} {what if n == 1 else (plural or what + 's')}"


def percent(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}%"


def share_text(share, digits=2):
    low, high = share["ci95"]
    return f"{share['share']:.{digits}f}% ({low:.{digits}f}% - {high:.{digits}f}%)"


def number(value):
    """A count or a median that may be fractional, without exponent."""
    if value is None:
        return "-"
    return f"{value:,.0f}" if float(value).is_integer() else f"{value:,.1f}"


# --- run ----------------------------------------------------------------------------------------------
def _mean_text(result, unit="per session"):
    if result["mean"] is None:
        return "no sessions"
    text = f"mean {money(result['mean'], True)} {unit}"
    if result["ci95"] is None:
        return f"{text} (the sample is too small for an interval: under 30 sessions)"
    low, high = result["ci95"]
    return f"{text} (95% t interval {money(low, True)} to {money(high, True)})"


def _mean_short_text(figure):
    """A mean in money with its 95% t interval, or a note that the sample is too small."""
    if figure["mean"] is None:
        return "-"
    if figure.get("ci95") is None:
        return f"{money(figure['mean'], True)} (too few for an interval)"
    return money(figure["mean"], True) + _range(figure["ci95"])


def _count_range(pair):
    if not pair:
        return ""
    low, high = pair
    if high is None:      # the order statistic for an upper end is beyond the sessions played
        return (f" ({number(low)} or more: too few sessions for an upper end)" if low is not None
                else " (too few sessions for an interval)")
    return f" (up to {number(high)})" if low is None else f" ({number(low)} to {number(high)})"


def header(console, what, result, workers):
    fig_sessions = result.finished
    rate = fig_sessions / max(result.elapsed, 1e-9)
    console.print(f"[bold]{what}[/bold]: {count(fig_sessions, 'session')}, seed "
                  f"{result.config.seed}, on {count(workers, 'worker')}, {result.elapsed:.1f} s "
                  f"({count(round(rate))} sessions/s)")


def partial_line(console, done, total, why="interrupted"):
    console.print(f"  [yellow]partial: {why} after {count(done)} of {count(total, 'chunk')}"
                  f"[/yellow]")


def replay_line(console, recording):
    r = recording
    whole = (count(r["whole_sessions"], "whole session") if r["whole_sessions"] else
             "no whole session")
    left = (f"{count(r['left_over'])} {'was' if r['left_over'] == 1 else 'were'} left over (the "
            f"session they began was cut off by the end)" if r["left_over"] else
            "none was left over")
    console.print(f"  replay: of the recording's {count(r['spins'], 'result')}, the first "
                  f"{count(r['shown_first'])} were only shown on the table's display before the "
                  f"first session; the sessions spun "
                  f"{count(max(0, r['used'] - r['shown_first']))} after them ({whole}); {left}")


def limit_ends_text(ends):
    """Which limit ended the Table Limit sessions, in words."""
    return (f"Table Limit ends: {count(ends['loss limit'])} stopped before a bet that could take "
            f"the balance below the loss limit, {count(ends['table maximum'])} before a stake "
            f"above the table's maximum")


def sequence_ending(precise):
    """The ending whose figure --precision followed to a confidence sequence, or None."""
    if not precise or precise.get("interval") is None or precise["figure"] != "goal":
        return None
    return "Won"


def shares_table(fig, precise=None):
    """How the sessions ended, each share with one interval: Wilson's, for a count of sessions
    fixed in advance, or for the figure --precision followed, its confidence sequence (which holds
    however long the run went on)."""
    followed = sequence_ending(precise)
    table = Table(title="How the sessions ended")
    interval = "95% interval (Wilson" + ("; Won: confidence sequence)" if followed else ")")
    for col in ("ending", "sessions", "share", interval):
        table.add_column(col, justify="right")
    for ending, s in fig["shares"].items():
        if ending == followed:
            low, high = precise["interval"]
            table.add_row(ending, count(s["count"]), percent(precise["mean"]),
                          f"{percent(low)} - {percent(high)}")
        else:
            table.add_row(ending, count(s["count"]), percent(s["share"]),
                          f"{percent(s['ci95'][0])} - {percent(s['ci95'][1])}")
    if followed:
        table.caption = (f"Won: --precision's figure over the "
                         f"{count(precise['sequence_sessions'])} sessions after the "
                         f"{count(precise['pilot_sessions'])} that set its boundary")
    return table


def chance_ahead_text(row):
    """A long-run row's chance of being ahead with its interval, as the table and the chart show it."""
    ahead = percent(row["ahead"], 1)
    if row.get("ahead_ci95"):
        ahead += f" ({percent(row['ahead_ci95'][0], 1)}-{percent(row['ahead_ci95'][1], 1)})"
    return ahead


def _range(pair, sign=True):
    return "" if not pair else f" ({money(pair[0], sign)} to {money(pair[1], sign)})"


def _total(value, whole=False):
    """A total of sessions, short: no cents when it has none (or `whole`: rounded to units)."""
    if value is None:
        return "-"
    if whole or float(value).is_integer():
        return f"{round(value):+,}"
    return f"{value:+,.2f}"


def _total_range(value, pair):
    """A total, and its interval on a line beneath."""
    if not pair:
        return _total(value)
    whole = abs(value) >= 100
    return f"{_total(value)}\n({_total(pair[0], whole)} to {_total(pair[1], whole)})"


def long_run_table(long_run):
    resampled = long_run["method"] != "exact"
    method = ("from the distribution of one session's result, convolved" if not resampled else
              f"resampled: {count(long_run['resamples'])} draws, seed {long_run['seed']}")
    # A short title (a long one wraps mid-phrase); the method goes beneath it.
    table = Table(title="Sessions in a row, each from the initial balance: their total",
                  pad_edge=False, padding=(0, 1))
    for col in ("sessions", "ahead", "even", "median total", "5% point", "95% point"):
        table.add_column(col, justify="right", no_wrap=True)
    for row in long_run["rows"]:
        ahead = chance_ahead_text(row).replace(" (", "\n(")
        table.add_row(count(row["sessions"]), ahead, percent(row.get("even"), 1),
                      *(_total_range(row[name], row.get(name + "_ci95"))
                        for name in ("median", "p05", "p95")))
    notes = [f"the chance their total is above 0 (ahead) or exactly 0 (even), and its median "
             f"and 5% and 95% points ({method})"]
    if long_run.get("bootstrap"):
        draws = (f", each of {count(long_run['replicate_draws'])} draws (their own resampling "
                 f"error widens the intervals a little)" if long_run.get("replicate_draws")
                 else "")
        notes.append(f"95% intervals: {count(long_run['bootstrap'])} bootstraps of the "
                     f"sessions{draws}; the shares above carry Wilson intervals, a closed form "
                     f"that exists for one session only, so at 1 session the two differ by "
                     f"their method")
    if resampled:
        error = max(row["resampling_error"] for row in long_run["rows"])
        notes.append(f"resampling error of the chance ahead: at most +-{error:.1f} points (95%)")
    table.caption = "; ".join(notes)
    return table


def run_report(console, result, fig, *, workers, exact=None, stopped=None, precise=None):
    """The text report of one configuration. `exact`: the exact chance of the goal (0..1) when the
    configuration is the basic form; `stopped`: why a partial run ended early."""
    c = result.config
    header(console, "Strategy lab", result, workers)
    if result.partial:
        partial_line(console, result.chunks_done, result.chunks_total, stopped or "interrupted")
    if "recording" in fig:
        replay_line(console, fig["recording"])
    console.print(f"  money: base unit {c.base_unit}, balance {c.initial_balance}, goal {c.goal}, "
                  f"max loss {c.max_loss}")
    # The live session ignores the progression option: its stakes are 1, 3, 9, ... base units.
    options = ", ".join(f"{n}={v!r}" for n, v in zip(OPTION_NAMES, c.options) if n != "progression")
    console.print("  options: " + escape(options))     # the player's texts are not markup
    console.print("  stakes: 1, 3, 9, 27, ... base units per category (the progression option "
                  "is not used by the live session)")
    if not fig["sessions"]:
        console.print("  [yellow]no session was played to its end: there are no figures[/yellow]")
        return
    console.print(shares_table(fig, precise))
    if exact is not None:
        won = fig["shares"]["Won"]
        console.print(f"  chance of the goal, exact for this basic form on an unlimited table: "
                      f"{100 * exact:.3f}%; simulated {share_text(won)}")
    if fig["shares"]["Table Limit"]["count"]:
        console.print("  " + limit_ends_text(fig["table_limit_ends"]))
    floor = c.initial_balance - c.max_loss
    behind = share_text(fig["ended_behind"])
    if precise and precise.get("interval") is not None and precise["figure"] == "ruin":
        low, high = precise["interval"]     # --precision's figure: its confidence sequence
        behind = (f"{precise['mean']:.2f}% ({low:.2f}% - {high:.2f}%, confidence sequence over "
                  f"the {count(precise['sequence_sessions'])} sessions after the boundary's)")
    console.print(f"  ended behind (below the initial balance): {behind}")
    console.print(f"  reached the loss floor (at or below {money(floor)}): "
                  f"{share_text(fig['reached_loss_floor'])}")
    res = fig["result"]
    console.print(f"  result: {_mean_text(res)}; {money(res['total'], True)} in all")
    win, loss = fig["mean_win"], fig["mean_loss"]
    console.print(f"  mean win {_mean_short_text(win)} over {count(win['count'], 'session')}; "
                  f"mean loss {_mean_short_text(loss)} over {count(loss['count'], 'session')}")
    ros = fig["return_on_stakes"]
    interval = ("the sample is too small for an interval" if ros["ci95"] is None else
                f"95% interval {ros['ci95'][0]:+.2f}% to {ros['ci95'][1]:+.2f}%, "
                f"{ros['method']} method")
    ros_text = "nothing staked" if ros["percent"] is None else f"{ros['percent']:+.2f}%"
    console.print(f"  return on stakes: {ros_text} ({interval}) of {money(res['staked'])} "
                  f"staked; the wheel's house edge {ros['house_edge']:+.2f}%")
    dd = fig["drawdown"]
    console.print(f"  drawdown (the fall from the session's peak balance, in money): mean "
                  f"{money(dd['mean'])}{_range(dd.get('ci95'), False)}, worst "
                  f"{money(dd['worst'])}")
    sp = fig["spins"]
    console.print(f"  spins per session: median {number(sp['median'])}"
                  f"{_count_range(sp.get('median_ci95'))}, 95th percentile "
                  f"{number(sp['p95'])}{_count_range(sp.get('p95_ci95'))}")
    console.print(f"  largest stake: {money(fig['largest_stake']['one_area'])} on one area, "
                  f"{money(fig['largest_stake']['one_spin'])} in one spin")
    final = fig["final_balance"]
    console.print(f"  final balance: mean {money(final['mean'])}"
                  f"{_range(final.get('ci95'), False)}, range {money(final['min'])} - "
                  f"{money(final['max'])}")
    if fig.get("long_run"):
        console.print(long_run_table(fig["long_run"]))
    else:
        console.print(f"  the long run: the sample is too small to add up sessions in a row "
                      f"(under 30 sessions)")
    warnings(console, result)


def warnings(console, result):
    if result.capped:
        console.print(f"  [yellow]{count(result.capped, 'session')} did not end within "
                      f"{count(result.config.max_spins, 'spin')}; left out of the figures[/yellow]")
    if result.mismatches or result.refused:
        # For instance a loss limit beyond the initial balance: the strategy books bets the
        # table cannot take.
        console.print(f"  [red]{count(result.mismatches, 'session')} booked a final balance that "
                      f"differs from the table's; the table refused "
                      f"{count(result.refused, 'click')}[/red]")


# --- sweep --------------------------------------------------------------------------------------------
def _short(share):
    low, high = share["ci95"]
    return f"{share['share']:.1f} ({low:.1f}-{high:.1f})"


def _difference(entry, rank_by):
    d = entry.get("difference")
    if d is None:
        return "best^"
    low, high = (d.get("simultaneous") or {}).get("ci") or d["ci95"]
    digits = "+.2f" if rank_by == "mean" else "+.1f"
    mark = "" if d["told_apart"] else " ~"
    return f"{d['value']:{digits}} ({low:{digits}} {high:{digits}}){mark}"


def _mean_short(res):
    if res["mean"] is None:
        return "-"
    if res["ci95"] is None:
        return f"{res['mean']:+.2f} (n<30)"
    return f"{res['mean']:+.2f} ({res['ci95'][0]:+.2f} {res['ci95'][1]:+.2f})"


def _never_bet(fig):
    """A configuration whose sessions staked nothing at all (each ends Tied after 0 spins)."""
    return fig["sessions"] > 0 and not fig["result"]["staked"]


def sweep_table(ranked, top, rank_by):
    """The best rows (and every partial one after them) as a table that fits 100 columns, each
    named in the control panel's words (the axes the grid varies), the name wrapping in its
    column."""
    whole = [e for e in ranked if not e["partial"]][:top]
    partial = [e for e in ranked if e["partial"]]
    names = axes_varied(ranked)
    table = Table(title=f"Best {len(whole)} of {count(len(ranked), 'row')}, ranked by the "
                        f"{RANK_FIGURE[rank_by]} (95% intervals in brackets)",
                  title_justify="left", pad_edge=False, padding=(0, 1), show_edge=False)
    table.add_column("#", justify="right", no_wrap=True)
    table.add_column("configuration", justify="left", ratio=1)
    for col in ("goal %", "vs best", "behind %", "floor %", "result/session"):
        table.add_column(col, justify="right", no_wrap=True)
    for entry in whole + partial:
        fig = entry["figures"]
        sessions = f" ({count(fig['sessions'], 'session')})" if entry["partial"] else ""
        figures = [_short(fig["shares"]["Won"]), _difference(entry, rank_by),
                   *(("never bet", "-") if _never_bet(fig) else
                     (_short(fig["ended_behind"]), _short(fig["reached_loss_floor"]))),
                   _mean_short(fig["result"])]
        table.add_row(f"{entry['rank']}{'*' if entry['partial'] else ''}",
                      escape(row_words(entry, names) + sessions), *map(_interval_below, figures))
    return table, whole + partial


def _interval_below(text):
    """A figure over its bracketed interval (and a ~ beside the figure), leaving room for the
    configuration's name at 100 columns."""
    figure, bracket, interval = text.partition(" (")
    if not bracket:
        return text
    interval, close, mark = interval.rpartition(")")
    return f"{figure}{mark}\n({interval}{close}"


def sweep_report(console, ranked, gain, *, top, rank_by):
    table, shown = sweep_table(ranked, top, rank_by)
    console.print(table)
    unit = "points" if rank_by != "mean" else "per session"
    console.print(f"  vs best: the row's {RANK_FIGURE[rank_by]} minus the best's ({unit}), the "
                  f"paired interval over the same sessions; ~ marks a row not told apart from "
                  f"the best{simultaneous_text(ranked)}. behind: ended below the initial "
                  f"balance; floor: reached the loss floor.")
    console.print("  ^ the best row's figures come from the very sessions that chose it, so they "
                  "read high (the winner's curse); --confirm N plays the best and the rows not "
                  "told apart from it again on N fresh sessions.")
    if any(_never_bet(e["figures"]) for e in shown):
        console.print("  never bet: a configuration that placed no stake in any session (every "
                      "session Tied, 0 spins): its shares say nothing of the strategy")
    if any(e["partial"] for e in shown):
        console.print("  [yellow]* partial: fewer sessions than requested, ranked apart after "
                      "the whole rows[/yellow]")
    if gain and gain.get("median_correlation") is not None:
        console.print(f"  pairing: the median correlation of paired session results with the "
                      f"best is {gain['median_correlation']:.2f}; the paired intervals are "
                      f"{gain['median_width_ratio']:.2f} times as wide as unpaired ones "
                      f"(median over {count(gain['rows'], 'row')})")


def _figure_text(entry, rank_by):
    if rank_by == "mean":
        return _mean_short(entry["figures"]["result"])
    share = entry["figures"]["shares"]["Won"] if rank_by == "goal" else \
        entry["figures"]["ended_behind"]
    return _short(share)


def confirm_report(console, confirmed, sessions, *, rank_by, partial=False):
    """sweep --confirm: the top group's figures on fresh sessions beside those that chose it."""
    digits = "+.2f" if rank_by == "mean" else ".1f"
    table = Table(title=f"The top group on {count(sessions, 'fresh session')}",
                  title_justify="left", pad_edge=False, padding=(0, 1))
    for col in ("sweep #", "in the sweep", "fresh (95%)", "vs best, fresh"):
        table.add_column(col, justify="right", no_wrap=True)
    for entry in confirmed:
        table.add_row(f"{entry['sweep_rank']}{'*' if entry['partial'] else ''}",
                      f"{entry['sweep_value']:{digits}}", _figure_text(entry, rank_by),
                      _difference(entry, rank_by).replace("best^", "best"))
    console.print(table)
    console.print(f"  The top group: the best and the rows not told apart from it. In the "
                  f"sweep: the {RANK_FIGURE[rank_by]} on the sessions that chose the "
                  f"group (the best's reads high); fresh: on sessions of a stream apart from "
                  f"the sweep's, none of which chose them, with its 95% interval; vs best: against the best on the fresh "
                  f"sessions, ~{simultaneous_text(confirmed)}.")
    if partial:
        console.print("  [yellow]partial: the confirmation was cut short; * rows have fewer "
                      "sessions[/yellow]")


def simultaneous_text(ranked):
    """How the sweep's ~ was decided, in words: Holm over the rows compared with the best."""
    d = next((e["difference"] for e in ranked if e.get("difference")), None)
    if d is None or not d.get("simultaneous"):
        return " (its interval holds 0)"
    lost = sum(1 for e in ranked if e.get("difference") and e["difference"]["told_apart_alone"]
               and not e["difference"]["told_apart"])
    text = (f" by Holm's step-down over the {count(d['simultaneous']['rows'], 'row')} compared "
            f"with it (each interval at the row's Holm level, 95% over all of them, holds 0)")
    if lost:
        text += (f"; {count(lost, 'row')} told apart by its own 95% interval "
                 f"{'is' if lost == 1 else 'are'} not told apart over all")
    return text


# --- run: a precision ---------------------------------------------------------------------------------
def _half_text(h, rank_by):
    return f"±{money(h)} per session" if rank_by == "mean" else \
        f"±{h:g} {'point' if h == 1 else 'points'}"


def precision_report(console, precise, sizes, rank_by, fig):
    """What run --precision took, and what a fixed count of sessions would need for ±0.5 and ±1
    (every run)."""
    figure = RANK_FIGURE[rank_by]
    if precise is not None:
        p = precise
        reached = ("reached" if p["reached"] else
                   f"[yellow]not reached within {count(p['most_sessions'], 'session')}[/yellow]")
        console.print(f"  precision {_half_text(p['precision'], rank_by)}: {reached} after "
                      f"{count(p['sessions'], 'session')} (the first {count(p['pilot_sessions'])}"
                      f" set the boundary; the sequence runs over the other "
                      f"{count(p['sequence_sessions'])})")
        if p["interval"] is not None:
            low, high = p["interval"]
            unit = (lambda v: money(v, True)) if rank_by == "mean" else (lambda v: f"{v:.2f}%")
            console.print(f"  {figure}: {unit(p['mean'])}, 95% confidence sequence {unit(low)} "
                          f"to {unit(high)} (±{p['half_width']:.3f}); method: {p['method']}")
    needs = "; ".join(f"{_half_text(h, rank_by)}: "
                      f"{'-' if n is None else count(n, 'session')}" for h, n in sizes.items())
    source = ("the observed spread of the results" if rank_by == "mean" else
              f"the observed {figure}")
    console.print(f"  sessions a count fixed in advance needs for a 95% interval of the {figure} "
                  f"of {needs} (normal interval, from {source})")


# --- a bankroll over sessions in a row ------------------------------------------------------------
def _chance_text(figure, digits=1):
    text = percent(figure["chance"], digits)
    if figure.get("ci95"):
        low, high = figure["ci95"]
        text += f" ({percent(low, digits)}-{percent(high, digits)})"
    return text


def _sessions_text(figure):
    text = f"{figure['mean']:,.1f}"
    if figure.get("ci95"):
        text += f" ({figure['ci95'][0]:,.1f}-{figure['ci95'][1]:,.1f})"
    return text


def bankroll_model_text(b):
    m = b["model"]
    target = (f"or once it reaches the target {money(m['target'])}" if m["target"] is not None
              else "(no target)")
    return (f"bankroll {money(m['bankroll'])}: every session sits down with the configuration's "
            f"initial balance, goal and loss limit, and its result is added to the bankroll; "
            f"ruin: the bankroll below {money(m['cover'])}, the most one session can lose, so it "
            f"can no longer cover a session. Play stops at ruin {target}, or after "
            f"{count(m['horizon'], 'session')}.")


def bankroll_report(console, b):
    """The bankroll's figures (bankroll.bankroll_figures()), each with its 95% interval."""
    if b.get("error"):
        console.print(f"  [yellow]bankroll: no figures: {escape(b['error'])}[/yellow]")
        return
    console.print("  " + bankroll_model_text(b))
    method = (f"exact chain on one session's distribution of results; 95% intervals from "
              f"{count(b['bootstrap'], 'bootstrap')} of the "
              f"{count(b['model']['sessions'], 'session')}"
              if b.get("bootstrap") else "exact chain on one session's distribution of results")
    table = Table(title=f"The bankroll, sessions in a row ({method})")
    for col in ("sessions", "ruined by then", "bankroll above its start"):
        table.add_column(col, justify="right")
    for ruin, ahead in zip(b["ruin"], b["ahead"]):
        table.add_row(count(ruin["sessions"]), _chance_text(ruin), _chance_text(ahead))
    table.caption = ("above its start: the bankroll after k sessions above the one brought, a "
                     "ruined bankroll staying ruined")
    console.print(table)
    if b["target"] is not None:
        console.print(f"  chance of reaching the target before ruin (however many sessions it "
                      f"takes): {_chance_text(b['target'], 2)}; sessions until the target or "
                      f"ruin, expected: {_sessions_text(b['sessions_to_end'])}")
    console.print(f"  sessions played within {count(b['model']['horizon'])}, expected: "
                  f"{_sessions_text(b['played'])}")
