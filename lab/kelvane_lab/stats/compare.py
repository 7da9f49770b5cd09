"""The sweep's ranking that says what is known: configurations that played the same are one row,
each configuration's difference to the best comes with a paired 95% interval over the same
sessions (session i met the same wheel in each), and a configuration whose interval holds 0 is
not told apart from the best. Configurations with fewer sessions than requested are ranked apart,
after the whole ones.

`rank(entries, rank_by)` takes dicts with "label", "configuration", "figures" and "sessions" (a
Sessions) and returns new dicts, best first, with the entry's keys and
  "rank"          int, 1 for the best; the partial ones continue the count after the whole ones;
                  None for a configuration with no session at all (listed last, not ranked, its
                  "value" and "difference" None)
  "labels"        every label of the configurations merged into this row (the first is "label")
  "configurations" their configurations
  "partial"       bool: fewer sessions than requested
  "value"         the ranking figure (goal: percent of sessions won; mean: mean result, units;
                  ruin: percent ended behind)
  "sessions"      the row's Sessions (the first merged entry's; not for JSON)
  "difference"    None for the best, else {"value": this minus the best (same unit as "value"),
                  "ci95": [low, high], "told_apart": bool (Holm's decision over every row
                  compared with the best, multiple.py), "told_apart_alone": bool (this row's
                  own interval leaves out 0), "simultaneous": {"method": "Holm", "rows",
                  "level", "ci": the interval at the level the row was decided at},
                  "paired_sessions": int, "method": str}
Pairs are matched by session index (a partial row is compared over the sessions it has).
Paired intervals: goal and ruin, Newcombe's hybrid score interval for paired proportions
(Newcombe 1998, method 10: Wilson intervals of the two shares joined with their correlation,
phi corrected for continuity as Newcombe does); mean, the t interval of the per-session
differences (none under 30 pairs: such a row is not told apart).
"""

import math
import statistics

import numpy as np

from . import multiple
from .intervals import Z95, mean_t_interval, wilson
from .paired import interval, pair_counts, paired_counts_difference, summary

RANK_BY = ("goal", "mean", "ruin")
METHODS = {"goal": "paired Newcombe (method 10)", "ruin": "paired Newcombe (method 10)",
           "mean": "paired t"}


def paired_proportion_difference(first, second, z=Z95):
    """(difference, low, high) of share(first) - share(second) for paired 0/1 outcomes, Newcombe's
    hybrid score interval (method 10), as fractions; (0.0, -1.0, 1.0) for no pairs."""
    return paired_counts_difference(*pair_counts(first, second), z)


def unpaired_proportion_difference(k1, n1, k2, n2, z=Z95):
    """(difference, low, high) of k1/n1 - k2/n2 for independent samples, Newcombe's hybrid score
    interval (method 10 of his 1998 paper on unpaired differences), as fractions."""
    p1, p2 = (k1 / n1 if n1 else 0.0), (k2 / n2 if n2 else 0.0)
    l1, u1 = wilson(k1, n1, z)
    l2, u2 = wilson(k2, n2, z)
    diff = p1 - p2
    return (diff, diff - math.sqrt((p1 - l1) ** 2 + (u2 - p2) ** 2),
            diff + math.sqrt((u1 - p1) ** 2 + (p2 - l2) ** 2))


def _play(sessions):
    """What makes two configurations the same play: every session's index, ending and result."""
    return (sessions.index.tobytes(), bytes(sessions.ending_codes), sessions.result.tobytes())


def merge_identical(entries):
    """The entries with those whose every session (index, ending, result) is the same merged into
    the first of them, which gains "labels" and "configurations"."""
    merged = {}
    for entry in entries:
        key = _play(entry["sessions"])
        if key in merged:
            merged[key]["labels"].append(entry["label"])
            merged[key]["configurations"].append(entry["configuration"])
        else:
            merged[key] = dict(entry, labels=[entry["label"]],
                               configurations=[entry["configuration"]])
    return list(merged.values())


def per_session(sessions, rank_by):
    """The ranking figure of each session: won (goal), ended behind (ruin) as 0/1, or the result
    in units (mean)."""
    if rank_by == "goal":
        won = 0                             # ENDINGS[0] is "Won"
        return [1 if code == won else 0 for code in sessions.ending_codes]
    if rank_by == "ruin":
        return [1 if final < sessions.initial else 0 for final in sessions.final]
    if rank_by == "mean":
        return [r / 100 for r in sessions.result]
    raise ValueError(f"rank_by must be one of {', '.join(RANK_BY)}, not {rank_by!r}")


def _value(values, rank_by):
    if not values:
        return 0.0
    share = math.fsum(values) / len(values)
    return share if rank_by == "mean" else 100 * share


def _paired(first, second, values):
    """(values of first, values of second) on the session indices both have; values maps a row's
    id to its per-session figures."""
    a, b = first["sessions"], second["sessions"]
    mine, theirs = values[id(first)], values[id(second)]
    if a.index == b.index:
        return mine, theirs
    where = {index: k for k, index in enumerate(b.index)}
    pairs = [(v, theirs[where[i]]) for i, v in zip(a.index, mine) if i in where]
    return [p[0] for p in pairs], [p[1] for p in pairs]


def _difference(mine, theirs, rank_by):
    if rank_by == "mean":
        # the 95% t interval every mean of the lab carries (mean_t_interval, sums by fsum);
        # Holm's levels take the differences' variance from paired.summary
        diff, low, high = mean_t_interval([x - y for x, y in zip(mine, theirs)])
        diff = 0.0 if diff is None else diff
    else:
        diff, low, high = interval(summary(mine, theirs, rank_by), 0.95)
    ci = None if low is None else [low, high]
    return {"value": diff, "ci95": ci, "told_apart": ci is not None and not low <= 0 <= high,
            "paired_sessions": len(mine), "method": METHODS[rank_by]}


def rank(entries, rank_by="goal", *, requested=None):
    """The ranking of the module docstring. requested: the sessions each configuration was to
    play (default: the most any entry has)."""
    if rank_by not in RANK_BY:
        raise ValueError(f"rank_by must be one of {', '.join(RANK_BY)}, not {rank_by!r}")
    played = [e for e in entries if len(e["sessions"])]
    unplayed = [dict(e, labels=[e["label"]], configurations=[e["configuration"]], rank=None,
                     value=None, partial=True, difference=None)
                for e in entries if not len(e["sessions"])]
    rows = merge_identical(played)
    if requested is None:
        requested = max((len(e["sessions"]) for e in rows), default=0)
    values, order = {}, {}
    for row in rows:
        values[id(row)] = per_session(row["sessions"], rank_by)
        row["value"] = _value(values[id(row)], rank_by)
        row["partial"] = len(row["sessions"]) < requested
        behind = _value(per_session(row["sessions"], "ruin"), "ruin")
        goal = _value(per_session(row["sessions"], "goal"), "goal")
        order[id(row)] = ((row["partial"], row["value"], -goal) if rank_by == "ruin" else
                          (row["partial"], -row["value"], behind))
    rows.sort(key=lambda row: order[id(row)])     # stable: equal figures keep the grid's order
    for number, row in enumerate(rows, 1):
        row["rank"] = number
        row["difference"] = (None if number == 1 else
                             _difference(*_paired(row, rows[0], values), rank_by))
    multiple.holm_against_best(rows, lambda row: _paired(row, rows[0], values), rank_by)
    return rows + unplayed


def _correlation(xs, ys):
    """Pearson's correlation; None when either side does not vary."""
    if len(xs) < 2:
        return None
    x, y = np.asarray(xs, dtype=float), np.asarray(ys, dtype=float)
    x, y = x - x.mean(), y - y.mean()
    scale = math.sqrt(float(x @ x) * float(y @ y))
    return float(x @ y) / scale if scale > 0 else None


def _unpaired_width(mine, theirs, rank_by):
    if rank_by == "mean":
        n1, n2 = len(mine), len(theirs)
        if min(n1, n2) < 2:
            return None
        spread = statistics.variance(mine) / n1 + statistics.variance(theirs) / n2
        return 2 * Z95 * math.sqrt(spread)
    _, low, high = unpaired_proportion_difference(sum(mine), len(mine), sum(theirs), len(theirs))
    return 100 * (high - low)


def pairing_gain(ranked, rank_by="goal"):
    """What pairing bought, from rank()'s output: {"median_correlation": the median over the
    other rows of the correlation of their session results with the best's, "median_width_ratio":
    the median of paired interval width / unpaired interval width (on the same sessions),
    "rows": rows compared}; a row whose results do not vary has no correlation and is left out
    of that median; the medians are None when nothing is left to compare."""
    correlations, ratios = [], []
    ranked = [row for row in ranked if row["rank"] is not None]
    if ranked:
        best = ranked[0]
        results = {id(row): list(row["sessions"].result) for row in ranked}
        figures = {id(row): per_session(row["sessions"], rank_by) for row in ranked}
        for row in ranked[1:]:
            mine, theirs = _paired(row, best, results)
            r = _correlation(mine, theirs)
            if r is not None:
                correlations.append(r)
            mine, theirs = _paired(row, best, figures)
            paired = _difference(mine, theirs, rank_by)["ci95"]
            unpaired = _unpaired_width(mine, theirs, rank_by)
            if paired is not None and unpaired:
                ratios.append((paired[1] - paired[0]) / unpaired)
    return {"median_correlation": statistics.median(correlations) if correlations else None,
            "median_width_ratio": statistics.median(ratios) if ratios else None,
            "rows": max(0, len(ranked) - 1)}
