"""The sweep's ranking that says what is known: configurations that played the same are one row,
each configuration's difference to the best comes with a paired 95% interval over the same
sessions (session i met the same wheel in each), and a configuration whose interval holds 0 is
not told apart from the best. Configurations with fewer sessions than requested are ranked apart,
after the whole ones.

`rank(entries, rank_by)` takes dicts with "label", "configuration", "figures" and "sessions" (a
Sessions) and returns new dicts, best first, with the entry's keys and
  "rank"          int, 1 for the best; the partial ones continue the count after the whole ones
  "labels"        every label of the configurations merged into this row (the first is "label")
  "configurations" their configurations
  "partial"       bool: fewer sessions than requested
  "value"         the ranking figure (goal: percent of sessions won; mean: mean result, units;
                  ruin: percent ended behind)
  "difference"    None for the best, else {"value": this minus the best (same unit as "value"),
                  "ci95": [low, high], "told_apart": bool (the interval leaves out 0),
                  "paired_sessions": int, "method": str}
Paired intervals: goal and ruin, Newcombe's hybrid score interval for paired proportions
(Newcombe 1998, method 10); mean, the t interval of the per-session differences.
"""

RANK_BY = ("goal", "mean", "ruin")


def paired_proportion_difference(first, second):
    """(difference, low, high) of share(first) - share(second) for paired 0/1 outcomes, Newcombe's
    hybrid score interval (method 10, no continuity correction), as fractions."""
    raise NotImplementedError


def unpaired_proportion_difference(k1, n1, k2, n2):
    """(difference, low, high) of k1/n1 - k2/n2 for independent samples, Newcombe's hybrid score
    interval (method 10 of his 1998 paper on unpaired differences), as fractions."""
    raise NotImplementedError


def merge_identical(entries):
    """The entries with those whose every session (index, ending, result) is the same merged into
    the first of them, which gains "labels" and "configurations"."""
    raise NotImplementedError


def rank(entries, rank_by="goal", *, requested=None):
    """The ranking of the module docstring. requested: the sessions each configuration was to
    play (default: the most any entry has)."""
    raise NotImplementedError


def pairing_gain(ranked, rank_by="goal"):
    """What pairing bought, from rank()'s output: {"median_correlation": the median over the
    other rows of the correlation of their session results with the best's, "median_width_ratio":
    the median of paired interval width / unpaired interval width, "rows": rows compared}; the
    medians are None when there is no second row."""
    raise NotImplementedError
