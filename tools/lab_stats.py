"""Small statistics for the lab's report: Wilson intervals, the mean's interval and order
statistics."""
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
