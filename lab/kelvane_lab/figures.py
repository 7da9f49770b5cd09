"""Every figure of one configuration's run, from its Sessions, as plain JSON-ready values: what
the text report, the JSON and the charts print. Shares are in percent with Wilson 95% intervals;
money is in units (floats rounded to cents).

Keys of `figures(sessions)` (stable: the report, the JSON and the sweep read them):
  "sessions"          int: sessions recorded
  "shares"            {ending: share} for "Won", "Lost", "Table Limit", "Tied", where a share is
                      {"count": int, "share": percent, "ci95": [low, high] percent}
  "table_limit_ends"  {"loss limit": int, "table maximum": int}: which limit stopped the sessions
                      that ended before a bet
  "ended_behind"      share: final balance below the initial one
  "reached_loss_floor" share: final balance at or below initial balance minus the loss limit
  "result"            {"mean": units per session, "ci95": [low, high] | None, "too_small": bool
                      (under 30 sessions: no interval), "total": units, "staked": units}
  "mean_win"          {"count": sessions with result > 0, "mean": units | None}
  "mean_loss"         {"count": sessions with result < 0, "mean": units | None}
  "return_on_stakes"  {"percent": total result / total staked, "ci95": [low, high] | None,
                      "too_small": bool, "method": "delta", "house_edge": percent}
  "drawdown"          {"mean": units, "worst": units}
  "spins"             {"median": spins, "p95": spins}
  "largest_stake"     {"one_area": units}
  "final_balance"     {"mean": units, "min": units, "max": units}
  "long_run"          longrun.long_run()'s dict
"""
from .sessions import Sessions

HOUSE_EDGE_SINGLE_ZERO = -1 / 37


def share(count, n):
    """{"count", "share" (percent), "ci95" ([low, high] percent, Wilson)}."""
    raise NotImplementedError


def return_on_stakes(results, staked):
    """(ratio, low, high) of sum(results) / sum(staked) with a 95% delta-method interval of the
    ratio estimator; low and high None under 30 sessions, ratio None when nothing was staked."""
    raise NotImplementedError


def figures(sessions: Sessions, *, house_edge=HOUSE_EDGE_SINGLE_ZERO, long_run_seed=0) -> dict:
    """The figures of the module docstring. house_edge: the wheel's expected return on a stake
    (-1/37 for a single zero); long_run_seed seeds the long run's resampling when it needs one."""
    raise NotImplementedError
