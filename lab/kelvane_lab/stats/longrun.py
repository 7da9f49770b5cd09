"""The long run: what k sessions in a row add up to, each session starting from the initial
balance (so sessions are independent and their results add). From one session's empirical
distribution of results: exactly, by convolving it on the lattice of the results' greatest common
divisor (numpy FFT), or, when that lattice would be too large, by a seeded resampling of the
sessions, and the output names which.

`long_run(results)` returns
  {"method": "exact" | "resampled", "resamples": int | None, "seed": int | None,
   "sessions": n (sessions the distribution comes from),
   "bootstrap": replicates behind the intervals | None,
   "replicate_draws": totals drawn in each replicate (resampled method) | None,
   "rows": [{"sessions": k, "ahead": percent (total > 0, 6 decimals), "even": percent (total 0),
             "ahead_ci95": [low, high] percent | None (a bootstrap of the sessions, when asked),
             "median": units, "p05": units, "p95": units, and "median_ci95", "p05_ci95",
             "p95_ci95": [low, high] units | None (the same bootstrap),
             "resampling_error": points (resampled method only: the 95% error of "ahead" that
             its own draws leave)}] for k in ks,
   "series": {"sessions": [k...], "median": [units...], "p05": [...], "p95": [...]}}
A point q of the total is the smallest total whose cumulative chance reaches q.
"""
import math

import numpy as np

from .intervals import Z95

KS = (1, 10, 100, 1000)
SERIES_POINTS = 31          # k = 1..1000 on a log grid
MAX_LATTICE = 1 << 20       # the largest lattice (points) the exact method convolves on
RESAMPLES = 4000
RESAMPLED_REPLICATES = 100     # the resampled method's bootstrap: each replicate draws anew
# FFT round-off in a cumulative chance: far below any share the report prints.
_SLACK = 1e-9


def series_grid(last=1000, points=SERIES_POINTS):
    """Distinct ints from 1 to last, evenly spaced on a log scale (1 and last included)."""
    return sorted({int(round(x)) for x in np.logspace(0, math.log10(last), points)})


def distribution(results):
    """(offset, step, probabilities): one session's result as a distribution on the lattice
    offset + step * j (cents), j = 0..len(probabilities) - 1."""
    values, counts = np.unique(np.asarray(results, dtype=np.int64), return_counts=True)
    offset = int(values[0])
    step = math.gcd(*(int(v) - offset for v in values)) or 1
    probabilities = np.zeros((int(values[-1]) - offset) // step + 1)
    probabilities[(values - offset) // step] = counts / counts.sum()
    return offset, step, probabilities


def _power(spectrum, k):
    """spectrum ** k by repeated squaring: complex products only. numpy's complex power goes
    through the C library's cpow, which Wine's C runtime lacks."""
    result = np.ones_like(spectrum)
    while k:
        if k & 1:
            result = result * spectrum
        k >>= 1
        if k:
            spectrum = spectrum * spectrum
    return result


def sum_distribution(offset, step, probabilities, k):
    """(offset, step, probabilities) of the sum of k independent draws, by FFT."""
    if k == 1 or len(probabilities) == 1:
        return k * offset, step, np.asarray(probabilities, dtype=float)
    size = k * (len(probabilities) - 1) + 1
    n = 1 << (size - 1).bit_length()
    summed = np.fft.irfft(_power(np.fft.rfft(probabilities, n), k), n)[:size]
    np.clip(summed, 0.0, None, out=summed)
    return k * offset, step, summed / summed.sum()


def _points(totals, cumulative):
    """(median, p05, p95) of totals (ascending) with these cumulative chances."""
    return tuple(int(totals[min(np.searchsorted(cumulative, q - _SLACK), len(totals) - 1)])
                 for q in (0.5, 0.05, 0.95))


def _exact(results, ks, max_lattice):
    offset, step, probabilities = distribution(results)
    if max(ks) * (len(probabilities) - 1) + 1 > max_lattice:
        return None
    out = {}
    for k in ks:
        low, _, summed = sum_distribution(offset, step, probabilities, k)
        totals = low + step * np.arange(len(summed), dtype=np.int64)
        out[k] = ((float(summed[totals > 0].sum()),) + _points(totals, np.cumsum(summed)) +
                  (float(summed[totals == 0].sum()),))
    return out


def _ahead_intervals(results, ks, replicates, seed, max_lattice):
    """{k: {"ahead": (low, high), "median" | "p05" | "p95": (low, high)}}: percentile bootstrap
    95% intervals of the chance of being ahead after k sessions (percent) and of the total's
    points (cents), each replicate a resampling of the sessions convolved exactly; None when the
    lattice is too large."""
    offset, step, probabilities = distribution(results)
    width = len(probabilities)
    if max(ks) * (width - 1) + 1 > max_lattice:
        return None
    rng = np.random.default_rng(seed)
    drawn = rng.multinomial(len(results), probabilities, size=replicates) / len(results)
    out = {}
    for k in ks:
        size = k * (width - 1) + 1
        n = 1 << (size - 1).bit_length()
        totals = k * offset + step * np.arange(size, dtype=np.int64)
        ahead = totals > 0
        chances, points = [], []
        for start in range(0, replicates, 16):         # a few replicates' spectra at once
            block = drawn[start:start + 16]
            summed = block if k == 1 else np.fft.irfft(_power(np.fft.rfft(block, n, axis=1), k),
                                                       n, axis=1)[:, :size]
            summed = np.clip(summed, 0.0, None)
            summed = summed / summed.sum(axis=1, keepdims=True)
            chances.append(summed[:, ahead].sum(axis=1))
            points += [_points(totals, np.cumsum(row)) for row in summed]
        chances, points = np.concatenate(chances), np.asarray(points)
        out[k] = {"ahead": tuple(float(100 * x) for x in np.percentile(chances, (2.5, 97.5)))}
        for j, name in enumerate(("median", "p05", "p95")):
            out[k][name] = tuple(float(x) for x in np.percentile(points[:, j], (2.5, 97.5)))
    return out


# Draws behind each replicate of the resampled method's bootstrap: their own resampling error
# widens the interval a little (the interval says so).
REPLICATE_DRAWS = 1000


def _resampled_intervals(results, ks, replicates, seed):
    """The resampled method's percentile bootstrap intervals, as _ahead_intervals' (points in
    cents): each replicate a resampling of the sessions, REPLICATE_DRAWS totals drawn from it."""
    values = np.asarray(results, dtype=np.int64)
    rng = np.random.default_rng([seed, 1])
    last = max(ks)
    found = {k: [] for k in ks}
    for _ in range(replicates):
        sample = rng.choice(values, size=len(values))
        running = np.cumsum(rng.choice(sample, size=(REPLICATE_DRAWS, last)), axis=1)
        for k in ks:
            drawn = np.sort(running[:, k - 1])
            cumulative = np.arange(1, len(drawn) + 1) / len(drawn)
            found[k].append((100 * float(np.mean(drawn > 0)),) + _points(drawn, cumulative))
    out = {}
    for k in ks:
        rows = np.asarray(found[k], dtype=float)
        out[k] = {name: tuple(float(x) for x in np.percentile(rows[:, j], (2.5, 97.5)))
                  for j, name in enumerate(("ahead", "median", "p05", "p95"))}
    return out


def _resampled(results, ks, seed, resamples):
    values = np.asarray(results, dtype=np.int64)
    rng = np.random.default_rng(seed)
    last = max(ks)
    totals = {k: [] for k in ks}
    block = max(1, (1 << 22) // last)           # rows of draws held at once
    for start in range(0, resamples, block):
        rows = min(block, resamples - start)
        running = np.cumsum(rng.choice(values, size=(rows, last)), axis=1)
        for k in ks:
            totals[k].append(running[:, k - 1])
    out = {}
    for k in ks:
        drawn = np.sort(np.concatenate(totals[k]))
        cumulative = np.arange(1, len(drawn) + 1) / len(drawn)
        out[k] = ((float(np.mean(drawn > 0)),) + _points(drawn, cumulative) +
                  (float(np.mean(drawn == 0)),))
    return out


def long_run(results, *, ks=KS, grid=None, seed=0, max_lattice=MAX_LATTICE, resamples=RESAMPLES,
             replicates=0):
    """The long run of the module docstring from per-session results in cents; None when there
    are no results (figures() leaves it out under SMALL_SAMPLE sessions).
    grid: the series' ks (series_grid() by default). replicates > 0 adds each
X
    so for 200 replicates on a lattice of 100 values)."""
    if len(results) == 0:
        return None
    grid = list(series_grid() if grid is None else grid)
    every = sorted(set(ks) | set(grid))
    found = _exact(results, every, max_lattice)
    method = "exact" if found is not None else "resampled"
    if found is None:
        found = _resampled(results, every, seed, resamples)
    intervals = None
    if replicates > 0 and method == "exact":
        intervals = _ahead_intervals(results, ks, replicates, seed, max_lattice)
    elif replicates > 0:
        intervals = _resampled_intervals(results, ks, min(replicates, RESAMPLED_REPLICATES),
                                         seed)
    units = lambda cents: round(cents / 100, 2)  # noqa: E731

    def row(k):
        out = {"sessions": k, "ahead": round(100 * found[k][0], 6),
               "even": round(100 * found[k][4], 6),
               "ahead_ci95": None if intervals is None else
               [round(x, 6) for x in intervals[k]["ahead"]],
               "median": units(found[k][1]), "p05": units(found[k][2]),
               "p95": units(found[k][3])}
        for name in ("median", "p05", "p95"):
            out[name + "_ci95"] = (None if intervals is None else
                                   [units(x) for x in intervals[k][name]])
        if method == "resampled":
            # the resampling's own 95% error of the chance ahead, in points
            p = found[k][0]
            out["resampling_error"] = round(100 * Z95 * math.sqrt(p * (1 - p) / resamples), 6)
        return out

    rows = [row(k) for k in ks]
    return {
        "method": method,
        "resamples": resamples if method == "resampled" else None,
        "seed": seed if method == "resampled" or intervals is not None else None,
        "sessions": len(results),
        "bootstrap": (None if intervals is None else replicates if method == "exact" else
                      min(replicates, RESAMPLED_REPLICATES)),
        "replicate_draws": REPLICATE_DRAWS if intervals is not None and method == "resampled"
        else None,
        "rows": rows,
        "series": {"sessions": grid,
                   "median": [units(found[k][1]) for k in grid],
                   "p05": [units(found[k][2]) for k in grid],
                   "p95": [units(found[k][3]) for k in grid]},
    }
