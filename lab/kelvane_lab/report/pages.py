"""Each command's report page, made from the very figures its JSON holds (so the page and the
file cannot disagree): the answer first, then the tables, the charts, what the figures rest on
and the command line that plays it again."""
from .page import Cell, Page, Table
from .words import axes_varied, configuration_words, row_words, run_point

RANK_FIGURE = {"goal": "chance of the goal", "mean": "mean result per session",
               "ruin": "share ended behind"}


# --- numbers as the page shows them ---------------------------------------------------------------
def pct(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}%"


def pct_range(pair, digits=2):
    return "-" if not pair else f"{pct(pair[0], digits)} to {pct(pair[1], digits)}"


def money(value, sign=False):
    return "-" if value is None else (f"{value:+,.2f}" if sign else f"{value:,.2f}")


def money_range(pair, sign=True):
    return "-" if not pair else f"{money(pair[0], sign)} to {money(pair[1], sign)}"


def share_cells(share, interval=None):
    """A share's cells: the percentage (sorting by it) and its interval."""
    return [Cell(pct(share["share"]), share["share"]), Cell(pct_range(interval or share["ci95"]))]


def figure_cell(value, text):
    return Cell(text, value)


# --- run ------------------------------------------------------------------------------------------
def _precise_row(data):
    """The ending whose interval --precision's confidence sequence replaces, or None."""
    p = data.get("precision")
    if not p or p.get("interval") is None:
        return None
    return {"goal": "Won", "ruin": "ended behind"}.get(p["figure"])


def run_answer(data):
    c = data["configuration"]
    won = data["shares"]["Won"]
    p = data.get("precision")
    if _precise_row(data) == "Won":
        chance = (f"{pct(p['mean'])} (95% confidence sequence {pct_range(p['interval'])}, "
                  f"{'reached' if p['reached'] else 'not reached'} ±{p['precision']:g} points "
                  f"after {p['sessions']:,} sessions)")
    else:
        chance = f"{pct(won['share'])} (95% interval {pct_range(won['ci95'])})"
    sentences = [f"The chance of the goal, a gain of {money(c['goal'])} before the loss limit "
                 f"of {money(c['max_loss'])}, is {chance}, over {data['sessions']:,} sessions."]
    res = data["result"]
    if res["mean"] is not None:
        interval = (f" (95% interval {money_range(res['ci95'])})" if res.get("ci95") else
                    " (too few sessions for an interval)")
        sentences.append(f"A session's mean result is {money(res['mean'], True)}{interval}.")
    b = data.get("bankroll")
    if b and not b.get("error") and b.get("ruin"):
        last = b["ruin"][-1]
        sentences.append(f"From a bankroll of {money(b['model']['bankroll'])}, the chance of "
                         f"ruin within {last['sessions']:,} sessions in a row is "
                         f"{pct(last['chance'], 1)} (95% interval "
                         f"{pct_range(last.get('ci95'), 1)}).")
    return sentences


def run_tables(data):
    precise = _precise_row(data)
    p = data.get("precision") or {}
    sequence = "95% confidence sequence" if precise else None
    rows = []
    for ending, share in data["shares"].items():
        if ending == precise:
            rows.append([ending, Cell(f"{share['count']:,}", share["count"]),
                         Cell(pct(p["mean"]), p["mean"]),
                         Cell(pct_range(p["interval"]) + " (confidence sequence)")])
        else:
            rows.append([ending, Cell(f"{share['count']:,}", share["count"]), *share_cells(share)])
    note = ("Wilson intervals, for a count of sessions fixed in advance"
            + (f"; the Won row is --precision's own figure and its 95% confidence sequence, "
               f"over the {p['sequence_sessions']:,} sessions after the {p['pilot_sessions']:,} "
               f"that set its boundary (it holds however long the run went on)"
               if precise == "Won" else ""))
    tables = [Table("How the sessions ended", ["ending", "sessions", "share",
                                                sequence or "95% interval (Wilson)"], rows,
                    note)]
    res, behind, floor = data["result"], data["ended_behind"], data["reached_loss_floor"]
    figures = [["ended behind (below the initial balance)", *(
                   [Cell(pct(p["mean"]), p["mean"]),
                    Cell(pct_range(p["interval"]) + " (confidence sequence)")]
                   if precise == "ended behind" else share_cells(behind))],
               ["reached the loss floor", *share_cells(floor)],
               ["mean result per session", Cell(money(res["mean"], True), res["mean"]),
                Cell(money_range(res.get("ci95")))],
               ["mean final balance", Cell(money(data["final_balance"]["mean"]),
                                           data["final_balance"]["mean"]),
                Cell(money_range(data["final_balance"].get("ci95"), False))]]
    tables.append(Table("Other figures", ["figure", "value", "95% interval"], figures))
    long_run = data.get("long_run")
    if long_run:
        rows = [[Cell(f"{row['sessions']:,}", row["sessions"]),
                 Cell(money(row["median"], True), row["median"]),
                 Cell(f"{money(row['p05'], True)} to {money(row['p95'], True)}"),
                 Cell(pct(row["ahead"], 1), row["ahead"]),
                 Cell(pct_range(row.get("ahead_ci95"), 1))]
                for row in long_run["rows"]]
        tables.append(Table("Sessions in a row, each from the initial balance: the total result",
                            ["sessions", "median total", "5% to 95%", "chance above 0",
                             "its 95% interval"], rows))
    b = data.get("bankroll")
    if b and not b.get("error"):
        rows = [[Cell(f"{r['sessions']:,}", r["sessions"]), Cell(pct(r["chance"], 1), r["chance"]),
                 Cell(pct_range(r.get("ci95"), 1)), Cell(pct(a["chance"], 1), a["chance"]),
                 Cell(pct_range(a.get("ci95"), 1))]
                for r, a in zip(b["ruin"], b["ahead"])]
        tables.append(Table(f"The bankroll of {money(b['model']['bankroll'])}, sessions in a row",
                            ["sessions", "ruined by then", "its 95% interval",
                             "above its start", "its 95% interval"], rows))
    return tables


def run_page(data, charts, command, assumptions):
    words = configuration_words(run_point(data["configuration"]))
    return Page(title=f"Strategy lab run: {words}", answer=run_answer(data),
                tables=run_tables(data), charts=charts, assumptions=assumptions,
                command=command, notes=[f"The configuration: {words}; seed {data['seed']}."])


# --- sweep ----------------------------------------------------------------------------------------
def sweep_page(data, charts, command, assumptions):
    rows = [row for row in data["configurations"] if row.get("rank") is not None]
    names = axes_varied(rows)
    rank_by = data["run"]["rank_by"]
    best = rows[0] if rows else None
    answer = []
    if best:
        figure = _sweep_figure(best, rank_by)
        alike = sum(1 for r in rows[1:] if r["difference"] and not r["difference"]["told_apart"])
        answer.append(f"Ranked by the {RANK_FIGURE[rank_by]}, the best of "
                      f"{data['run']['configurations']:,} configurations on the same "
                      f"{data['run']['sessions']:,} sessions is {row_words(best, names)}: "
                      f"{figure[1]}.")
        answer.append(f"{alike:,} other {'row is' if alike == 1 else 'rows are'} not told apart "
                      f"from it (Holm over every row compared); its figure reads high, as it was "
                      f"chosen from these very sessions.")
    table_rows = []
    for row in rows:
        fig = row["figures"]
        d = row["difference"]
        table_rows.append([
            Cell(str(row["rank"]), row["rank"]), row_words(row, names),
            *share_cells(fig["shares"]["Won"]),
            Cell("best" if d is None else ("told apart" if d["told_apart"] else "not told apart"),
                 0 if d is None else (2 if d["told_apart"] else 1)),
            *share_cells(fig["ended_behind"]),
            Cell(money(fig["result"]["mean"], True), fig["result"]["mean"]),
            Cell(money_range(fig["result"].get("ci95")))])
    table = Table(f"Every configuration, ranked by the {RANK_FIGURE[rank_by]}",
                  ["#", "configuration", "goal reached", "95% interval (Wilson)", "vs the best",
                   "ended behind", "95% interval (Wilson)", "mean result per session",
                   "95% interval (t)"], table_rows,
                  "vs the best: whether the row's figure differs from the best's, paired over the "
                  "same sessions (Holm over every row compared).")
    return Page(title=f"Strategy lab sweep: {data['run']['configurations']:,} configurations",
                answer=answer, tables=[table], charts=charts, assumptions=assumptions,
                command=command)


def _sweep_figure(row, rank_by):
    fig = row["figures"]
    if rank_by == "mean":
        res = fig["result"]
        return res["mean"], (f"{money(res['mean'], True)} per session (95% interval "
                             f"{money_range(res.get('ci95'))})")
    share = fig["shares"]["Won"] if rank_by == "goal" else fig["ended_behind"]
    return share["share"], f"{pct(share['share'])} (95% interval {pct_range(share['ci95'])})"


# --- select ---------------------------------------------------------------------------------------
def select_figure_text(row, rank_by):
    low, high = row["ci95"]
    if rank_by == "mean":
        return money(row["value"], True), money_range([low, high])
    return pct(row["value"]), pct_range([low, high])


def select_page(data, charts, command, assumptions):
    info, rows = data["selection"], data["rows"]
    names = axes_varied(rows)
    rank_by = info["rank_by"]
    answer = [info["guarantee"][0].upper() + info["guarantee"][1:] + "."]
    chosen = next((row for row in rows if row["state"] == "chosen"), None)
    if chosen:
        value, interval = select_figure_text(chosen, rank_by)
        answer.insert(0, f"Play {row_words(chosen, names)}: its {RANK_FIGURE[rank_by]} is "
                         f"{value} (95% interval {interval}) over {chosen['sessions']:,} "
                         f"sessions.")
    table_rows = []
    for row in rows:
        value, interval = select_figure_text(row, rank_by)
        stage = row["dropped_at_stage"]
        table_rows.append([Cell(str(row["place"]), row["place"]), row_words(row, names),
                           Cell(value, row["value"]), Cell(interval),
                           Cell(f"{row['sessions']:,}", row["sessions"]),
                           Cell(row["state"] if stage is None else f"{row['state']} at {stage}",
                                10 ** 9 if stage is None else stage)])
    table = Table(f"Every row, by its {RANK_FIGURE[rank_by]}",
                  ["#", "configuration", RANK_FIGURE[rank_by], "95% interval", "sessions",
                   "out at stage"], table_rows,
                  "Each row's figure is over its own sessions; the chosen one's reads high, as it "
                  "was chosen from them. Configurations that played every session alike share a "
                  "row.")
    return Page(title=f"Strategy lab selection: {info['configurations']:,} configurations",
                answer=answer, tables=[table], charts=charts,
                assumptions=[info["assumptions"], *assumptions], command=command)


# --- check ----------------------------------------------------------------------------------------
def check_answer(data):
    groups = data["groups"]
    apart = [g for g in groups if not g["consistent"]]
    if not apart:
        verdict = (f"The {data['read']:,} session records are consistent with the lab's "
                   f"prediction: no test tells them apart")
    else:
        verdict = (f"{len(apart):,} of the {len(groups):,} configurations in the records "
                   f"{'is' if len(apart) == 1 else 'are'} not consistent with the lab's "
                   f"prediction")
    return [f"{verdict} (at the {100 * data['alpha']:g}% level, Holm over each configuration's "
            f"tests).", "A check is one look: looking again after every few sessions needs a "
                        "stricter level."]


def check_tables(data):
    rows = []
    for g in data["groups"]:
        c = g["configuration"]
        goal = g["tests"]["goal"]
        real, predicted = goal["real"], goal["predicted"]
        mean = g["tests"]["mean"]
        rows.append([f"base unit {c['base_unit']}, initial balance {c['balance']}, goal "
                     f"+{c['goal']}", Cell(f"{g['records']:,}", g["records"]),
                     Cell(pct(real["share"], 1), real["share"]),
                     Cell(pct_range(real["ci95_exact"], 1) + " (exact)"),
                     Cell(pct(predicted["share"], 1), predicted["share"]),
                     Cell(pct_range(predicted["ci95"], 1)),
                     Cell(money(mean["real"]["mean"], True), mean["real"]["mean"]),
                     Cell(money(mean["predicted"]["mean"], True), mean["predicted"]["mean"]),
                     g["verdict"]])
    return [Table("Each configuration of the records against the lab's sessions",
                  ["configuration", "records", "goal reached", "95% interval", "predicted",
                   "95% interval (Wilson)", "mean result", "predicted mean", "verdict"], rows)]


def check_page(data, charts, command, assumptions):
    return Page(title="Strategy lab check: the player's records against the lab",
                answer=check_answer(data), tables=check_tables(data), charts=charts,
                assumptions=assumptions, command=command, notes=[data["note"]])
