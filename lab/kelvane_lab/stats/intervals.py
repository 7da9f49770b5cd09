"""Small statistics for the lab's figures: Wilson intervals of a share, the mean's normal and t
intervals, Student's t quantile, and order statistics. Plain Python: the lab needs no scipy."""
import math
import statistics

Z95 = statistics.NormalDist().inv_cdf(0.975)


def wilson(successes, n, z=Z95):
    """The Wilson score interval (low, high) of a share, as fractions; (0.0, 1.0) when n is 0."""
    if n <= 0:
        return 0.0, 1.0
    p = successes / n
    denom = 1 + z * z / n
    centre = (p + z * z / (2 * n)) / denom
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denom
    return max(0.0, centre - half), min(1.0, centre + half)


def percentile(values, q):
    """The q-th percentile (0-100) of values by linear interpolation between the nearest ranks."""
    ordered = sorted(values)
    if not ordered:
        return math.nan
    position = (len(ordered) - 1) * q / 100
    low = math.floor(position)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (position - low)


def mean_interval(values, z=Z95):
    """The mean of values and the half-width of its normal 95% interval; (0.0, 0.0) when empty,
    (mean, 0.0) for a single value."""
    n = len(values)
    if n == 0:
        return 0.0, 0.0
    mean = sum(values) / n
    if n == 1:
        return mean, 0.0
    variance = sum((v - mean) ** 2 for v in values) / (n - 1)
    return mean, z * math.sqrt(variance / n)


# Under this many values a mean's interval leans on a normal shape the data cannot show.
SMALL_SAMPLE = 30


def t_quantile(p, df):
    """Student's t quantile for probability p (0.5 < p < 1) and df degrees of freedom, by the
    Cornish-Fisher expansion about the normal quantile (Abramowitz & Stegun 26.7.5); within 1e-5
    of the tables for df >= 10, which is all the lab asks of it (df >= 29)."""
    z = statistics.NormalDist().inv_cdf(p)
    z3, z5, z7, z9 = z ** 3, z ** 5, z ** 7, z ** 9
    g1 = (z3 + z) / 4
    g2 = (5 * z5 + 16 * z3 + 3 * z) / 96
    g3 = (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / 384
    g4 = (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z) / 92160
    return z + g1 / df + g2 / df ** 2 + g3 / df ** 3 + g4 / df ** 4


def mean_t_interval(values, level=0.95):
    """(mean, low, high): the mean of values and its t interval; low and high are None when there
    are fewer than SMALL_SAMPLE values (the sample is too small to say), mean is None when there
    are none."""
    n = len(values)
    if n == 0:
        return None, None, None
    mean = math.fsum(values) / n
    if n < SMALL_SAMPLE:
        return mean, None, None
    variance = math.fsum((v - mean) ** 2 for v in values) / (n - 1)
    half = t_quantile(0.5 + level / 2, n - 1) * math.sqrt(variance / n)
    return mean, mean - half, mean + half


def quantile_interval(values, q, z=Z95):
    """A distribution-free 95% interval (low, high) of the q-th percentile (0-100): the order
    statistics whose ranks bound the binomial count below it, by the normal approximation of
    that count; None under SMALL_SAMPLE values."""
    ordered = sorted(values)
    n, p = len(ordered), q / 100
    if n < SMALL_SAMPLE:
        return None
    half = z * math.sqrt(n * p * (1 - p))
    low = max(1, math.floor(n * p - half))
    high = min(n, math.ceil(n * p + half) + 1)
    return ordered[low - 1], ordered[high - 1]
