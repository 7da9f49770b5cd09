"""The sweep's "~" over many rows at once: Holm's step-down over every row compared with the best.

Row by row, a 95% interval leaves out 0 by chance in one row of twenty that plays as well as the
best; over 35 rows some would be told apart by luck. Holm's procedure keeps the chance of telling
apart any row that is not different at 5% over all the rows together: while rows are left, each is
compared at the 1 - 0.05/r level (r: the rows left); those whose interval at that level leaves out
0 are told apart and taken out, and the rest are compared again at the laxer level, until a round
tells none apart. That is Holm's decision on the p-values the intervals invert (tested against
statsmodels' multipletests), reached from the intervals alone. Each row keeps the interval it was
decided at: a row told apart, the one at the level it was told apart at; a row not told apart, the
one at the last level, which holds 0.

The intervals are those of compare.py at other levels (paired.py): Newcombe's paired interval
(from the pairs' counts, computed once a row) for shares, the paired t interval for the mean.
"""
from .paired import interval, summary

METHOD = "Holm"
ALPHA = 0.05


def _apart(bounds):
    _, low, high = bounds
    return low is not None and not low <= 0 <= high


def holm(summaries, alpha=ALPHA):
    """Holm's step-down over the summaries: a list of (told apart, level, (difference, low,
    high)) in their order."""
    left = list(range(len(summaries)))
    decided = [None] * len(summaries)
    while left:
        level = 1 - alpha / len(left)
        bounds = {k: interval(summaries[k], level) for k in left}
        apart = [k for k in left if _apart(bounds[k])]
        for k in left:
            if k in apart or not apart:
                decided[k] = (bool(apart), level, bounds[k])
        if not apart:
            break
        left = [k for k in left if k not in apart]
    return decided


def holm_against_best(rows, pairs, rank_by, alpha=ALPHA):
    """Adds Holm's decision to every row of rank()'s list but the best: its "difference" gains
    "told_apart_alone" (the row's own 95% interval's decision) and "simultaneous" ({"method",
    "rows": rows compared, "level", "ci"}), and "told_apart" becomes Holm's. `pairs(row)`: the
    row's and the best's per-session figures on the sessions both have."""
    compared = [row for row in rows if row.get("difference") is not None]
    decided = holm([summary(*pairs(row), rank_by) for row in compared], alpha)
    for row, (apart, level, (_, low, high)) in zip(compared, decided):
        d = row["difference"]
        d["told_apart_alone"] = d["told_apart"]
        d["told_apart"] = apart
        d["simultaneous"] = {"method": METHOD, "rows": len(compared), "level": level,
                             "ci": None if low is None else [low, high]}
