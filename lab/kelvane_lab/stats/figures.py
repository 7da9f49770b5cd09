"""Every figure of one configuration's run, from its Sessions, as plain JSON-ready values: what
the text report, the JSON and the charts print. Shares are in percent with Wilson 95% intervals;
money is in units (amounts rounded to cents; means per session are not rounded). A figure that
has no value (no sessions, nothing staked, no win) is None, never NaN, so the JSON stays valid.

Keys of `figures(sessions)` (stable: the report, the JSON and the sweep read them):
  "sessions"          int: sessions recorded
  "shares"            {ending: share} for "Won", "Lost", "Table Limit", "Tied", where a share is
                      {"count": int, "share": percent, "ci95": [low, high] percent}
  "table_limit_ends"  {"loss limit": int, "table maximum": int}: which limit stopped the "Table
                      Limit" sessions (before a bet)
  "stops"             {"goal", "below loss limit", "loss limit before a bet", "table maximum
                      before a bet"}: sessions by why they stopped ("Tied" ones included)
  "ended_behind"      share: final balance below the initial one
  "reached_loss_floor" share: final balance at or below initial balance minus the loss limit
  "result"            {"mean": units per session, "ci95": [low, high] | None, "too_small": bool
                      (under 30 sessions: no interval), "total": units, "staked": units}
  "mean_win"          {"count": sessions with result > 0, "mean": units | None, "ci95": [low,
                      high] | None (t interval; none under 30 such sessions)}
  "mean_loss"         {"count": sessions with result < 0, "mean": units | None, "ci95"}
  "return_on_stakes"  {"percent": total result / total staked, "ci95": [low, high] | None,
                      "too_small": bool, "method": "delta", "house_edge": percent}
  "drawdown"          {"count", "mean": units, "ci95", "worst": units}: the fall from the
                      session's peak balance to its lowest after it, in money
  "spins"             {"median": spins, "median_ci95": [low, high] | None, "p95": spins,
                      "p95_ci95"}: distribution-free intervals of the percentiles
  "largest_stake"     {"one_area": units}
  "final_balance"     {"mean": units, "ci95", "min": units, "max": units}
  "long_run"          longrun.long_run()'s dict; None under 30 sessions (too small to say)
"""
import math

from .._simhost.table import money
from ..engines.sessions import ENDINGS, Sessions
from ..engines.table import SHOWN_AT_START
from .intervals import SMALL_SAMPLE, Z95, mean_t_interval, percentile, quantile_interval, wilson
from .longrun import long_run

HOUSE_EDGE_SINGLE_ZERO = -1 / 37


def share(count, n):
    """{"count", "share" (percent), "ci95" ([low, high] percent, Wilson)}."""
    low, high = wilson(count, n)
    return {"count": count, "share": 100 * count / n if n else 0.0, "ci95": [100 * low, 100 * high]}


def return_on_stakes(results, staked):
    """(ratio, low, high) of sum(results) / sum(staked) with a 95% delta-method interval of the
    ratio estimator; low and high None under 30 sessions, ratio None when nothing was staked."""
    n, total_staked = len(results), math.fsum(staked)
    if n == 0 or total_staked <= 0:
        return None, None, None
    ratio = math.fsum(results) / total_staked
    if n < SMALL_SAMPLE:
        return ratio, None, None
    # Var(ratio) ~ sum((y - ratio x)^2) / (n - 1) / (n * mean(x)^2)
    residual = math.fsum((y - ratio * x) ** 2 for y, x in zip(results, staked)) / (n - 1)
    half = Z95 * math.sqrt(residual / n) / (total_staked / n)
    return ratio, ratio - half, ratio + half


def _units(cents):
    return None if cents is None else round(cents / 100, 2)


def _per_session(cents):
    """A mean in units, not rounded: a mean per session is finer than a cent."""
    return None if cents is None else cents / 100


def _mean_of(values):
    """{"count", "mean", "ci95"}: the mean in units with its t interval (None under 30)."""
    mean, low, high = mean_t_interval(values)
    return {"count": len(values), "mean": _per_session(mean),
            "ci95": None if low is None else [_per_session(low), _per_session(high)]}


def _spins_point(spins, q):
    interval = quantile_interval(spins, q) if len(spins) else None
    return None if interval is None else list(interval)


def figures(sessions: Sessions, *, house_edge=HOUSE_EDGE_SINGLE_ZERO, long_run_seed=0,
            long_run_replicates=0) -> dict:
    """The figures of the module docstring. house_edge: the wheel's expected return on a stake
    (-1/37 for a single zero); long_run_seed seeds the long run's resampling or bootstrap;
    long_run_replicates > 0 gives the long run's chances of being ahead their intervals."""
    n = len(sessions)
    results, finals, staked = list(sessions.result), list(sessions.final), list(sessions.staked)
    endings, limits = sessions.ending, sessions.limit
    floor = sessions.initial - sessions.loss_limit
    mean, low, high = mean_t_interval(results)
    ratio, ratio_low, ratio_high = return_on_stakes(results, staked)
    drawdowns = list(sessions.drawdown)
    return {
        "sessions": n,
        "shares": {ending: share(endings.count(ending), n) for ending in ENDINGS},
        "table_limit_ends": {limit: sum(1 for e, x in zip(endings, limits)
                                        if e == "Table Limit" and x == limit)
                             for limit in ("loss limit", "table maximum")},
        "stops": {"goal": endings.count("Won"), "below loss limit": endings.count("Lost"),
                  "loss limit before a bet": limits.count("loss limit"),
                  "table maximum before a bet": limits.count("table maximum")},
        "ended_behind": share(sum(1 for f in finals if f < sessions.initial), n),
        "reached_loss_floor": share(sum(1 for f in finals if f <= floor), n),
        "result": {"mean": _per_session(mean),
                   "ci95": None if low is None else [_per_session(low), _per_session(high)],
                   "too_small": n < SMALL_SAMPLE,
                   "total": _units(sum(results)), "staked": _units(sum(staked))},
        "mean_win": _mean_of([r for r in results if r > 0]),
        "mean_loss": _mean_of([r for r in results if r < 0]),
        "return_on_stakes": {
            "percent": None if ratio is None else 100 * ratio,
            "ci95": None if ratio_low is None else [100 * ratio_low, 100 * ratio_high],
            "too_small": n < SMALL_SAMPLE, "method": "delta",
            "house_edge": 100 * house_edge},
        "drawdown": {**_mean_of(drawdowns), "worst": _units(max(drawdowns)) if n else None},
        "spins": {"median": percentile(sessions.spins, 50) if n else None,
                  "median_ci95": _spins_point(sessions.spins, 50),
                  "p95": percentile(sessions.spins, 95) if n else None,
                  "p95_ci95": _spins_point(sessions.spins, 95)},
        "largest_stake": {"one_area": _units(max(sessions.largest_stake)) if n else None},
        "final_balance": {**{k: v for k, v in _mean_of(finals).items() if k != "count"},
                          "min": _units(min(finals)) if n else None,
                          "max": _units(max(finals)) if n else None},
        # Under 30 sessions the sample's distribution is too coarse to add up 1,000 of.
        "long_run": (long_run(results, seed=long_run_seed, replicates=long_run_replicates)
                     if n >= SMALL_SAMPLE else None),
    }


def run_figures(result, long_run_replicates=0):
    """Every figure of a run (a LabResult) as plain values: those of figures() and the run's own
    (requested, partial, chunks, capped, mismatches, refused clicks, the largest stake in one
    spin, and a replay's use of its recording). long_run_replicates > 0 gives the long run's
    chances of being ahead their bootstrap intervals."""
    c = result.config
    fig = figures(result.sessions, long_run_seed=c.seed, long_run_replicates=long_run_replicates)
    fig["largest_stake"]["one_spin"] = money(result.max_total)
    fig.update({
        "requested": c.sessions, "capped": result.capped, "partial": result.partial,
        "chunks": {"done": result.chunks_done, "total": result.chunks_total},
        "mismatches": result.mismatches, "refused_clicks": result.refused,
    })
    if c.recording is not None:
        shown = min(result.recorded_spins, SHOWN_AT_START)
        # The results shown before the first session count as used even when no session came to
        # its end after them.
        used = max(result.used_spins, shown)
        fig["recording"] = {"spins": result.recorded_spins, "used": used, "shown_first": shown,
                            "left_over": max(0, result.recorded_spins - used),
                            "whole_sessions": result.finished + result.capped}
    return fig
