"""The long run: what k sessions in a row add up to, each session starting from the initial
balance (so sessions are independent and their results add). From one session's empirical
distribution of results: exactly, by convolving it on the lattice of the results' greatest common
divisor (numpy FFT), or, when that lattice would be too large, by a seeded resampling of the
sessions, and the output names which.

`long_run(results)` returns
  {"method": "exact" | "resampled", "resamples": int | None, "seed": int | None,
   "sessions": n (sessions the distribution comes from),
   "rows": [{"sessions": k, "ahead": percent (total > 0), "median": units, "p05": units,
             "p95": units}] for k in ks,
   "series": {"sessions": [k...], "median": [units...], "p05": [...], "p95": [...]}}
A point q of the total is the smallest total whose cumulative chance reaches q.
"""

KS = (1, 10, 100, 1000)
SERIES_POINTS = 31          # k = 1..1000 on a log grid
MAX_LATTICE = 1 << 22       # the largest lattice (points) the exact method convolves on
RESAMPLES = 4000


def series_grid(last=1000, points=SERIES_POINTS):
    """Distinct ints from 1 to last, evenly spaced on a log scale (1 and last included)."""
    raise NotImplementedError


def distribution(results):
    """(offset, step, probabilities): one session's result as a distribution on the lattice
    offset + step * j (cents), j = 0..len(probabilities) - 1."""
    raise NotImplementedError


def sum_distribution(offset, step, probabilities, k):
    """(offset, step, probabilities) of the sum of k independent draws, by FFT."""
    raise NotImplementedError


def long_run(results, *, ks=KS, grid=None, seed=0, max_lattice=MAX_LATTICE, resamples=RESAMPLES):
    """The long run of the module docstring from per-session results in cents; None when there
    are no results. grid: the series' ks (series_grid() by default)."""
    raise NotImplementedError
