"""The difference between two rows' per-session figures over the sessions both played, and its
interval at any level: Newcombe's hybrid score interval for paired proportions (method 10, from
the pairs' counts) for a share, the t interval of the per-session differences for the mean. The
sweep's own 95% intervals (compare.py) and Holm's levels (multiple.py) both come from here."""
import math
import statistics

from .intervals import SMALL_SAMPLE, Z95, t_quantile, wilson


def pair_counts(first, second):
    """(a, b, c, d) of paired 0/1 outcomes: a both 1, b first only, c second only, d neither."""
    a = b = c = 0
    for x, y in zip(first, second):
        if x and y:
            a += 1
        elif x:
            b += 1
        elif y:
            c += 1
    return a, b, c, len(first) - a - b - c


def paired_counts_difference(a, b, c, d, z=Z95):
    """(difference, low, high) of the first share minus the second from the pairs' counts,
    Newcombe's method 10 (phi corrected for continuity as Newcombe does), as fractions;
    (0.0, -1.0, 1.0) for no pairs."""
    n = a + b + c + d
    if n == 0:
        return 0.0, -1.0, 1.0
    p1, p2 = (a + b) / n, (a + c) / n
    l1, u1 = wilson(a + b, n, z)
    l2, u2 = wilson(a + c, n, z)
    product = (a + b) * (c + d) * (a + c) * (b + d)
    cross = a * d - b * c
    corrected = cross - n / 2 if cross > n / 2 else (cross if cross < 0 else 0)
    phi = corrected / math.sqrt(product) if product else 0.0
    diff = (b - c) / n
    below = (p1 - l1) ** 2 - 2 * phi * (p1 - l1) * (u2 - p2) + (u2 - p2) ** 2
    above = (u1 - p1) ** 2 - 2 * phi * (u1 - p1) * (p2 - l2) + (p2 - l2) ** 2
    return diff, diff - math.sqrt(max(below, 0.0)), diff + math.sqrt(max(above, 0.0))


def summary(mine, theirs, rank_by):
    """What the pair's interval needs at any level: the pairs' counts (a share) or the mean, the
    variance and the count of the differences (the mean)."""
    if rank_by == "mean":
        diffs = [x - y for x, y in zip(mine, theirs)]
        n = len(diffs)
        mean = math.fsum(diffs) / n if n else 0.0
        variance = statistics.variance(diffs) if n >= 2 else 0.0
        return ("mean", mean, variance, n)
    return ("share", *pair_counts(mine, theirs))


def interval(pair, level):
    """(difference, low, high) at `level` (0..1) in the ranking figure's unit (points for a
    share); low and high None for a mean over fewer than SMALL_SAMPLE pairs."""
    if pair[0] == "mean":
        _, mean, variance, n = pair
        if n < SMALL_SAMPLE:
            return mean, None, None
        half = t_quantile(0.5 + level / 2, n - 1) * math.sqrt(variance / n)
        return mean, mean - half, mean + half
    z = statistics.NormalDist().inv_cdf(0.5 + level / 2)
    return tuple(100 * v for v in paired_counts_difference(*pair[1:], z=z))
