"""sweep --confirm N's group and figures: the top group, played again on fresh sessions.

The best row of a sweep is the one whose sessions happened to go best, so its figure, measured on
those very sessions, reads high (the winner's curse); the rows close behind it share the bias
less. The top group (the best and every row not told apart from it) plays N sessions again from a
stream of its own ("confirm", engines/streams.py), which no run's session meets: session i of
the confirmation is the same in every configuration of the group, and none of them is a session
that chose the group. Their figures are unbiased for the group as chosen, ranked again with the
same paired intervals and Holm's ~ (compare.rank)."""
from dataclasses import replace

from ..engines.streams import CONFIRM as STREAM
from .figures import run_figures


def top_group(ranked):
    """The best whole row and the whole rows not told apart from it."""
    whole = [row for row in ranked if row["rank"] is not None and not row["partial"]]
    if not whole:
        return []
    return [whole[0]] + [row for row in whole[1:] if not row["difference"]["told_apart"]]


def configs(group, base_configs, sessions):
    """The group's LabConfigs for the confirmation: `base_configs` maps a row's label to its
    sweep config; the same settings but `sessions` sessions, played from the confirm stream
    (the player is given it)."""
    return [replace(base_configs[row["label"]], sessions=sessions) for row in group]


def entries(group, results):
    """rank()'s entries of the confirmation, a row of the sweep each (its labels kept)."""
    out = []
    for row, result in zip(group, results):
        if result.chunks_done:
            out.append({"label": row["label"], "configuration": row["configuration"],
                        "figures": run_figures(result), "sessions": result.sessions,
                        "sweep_rank": row["rank"], "sweep_value": row["value"],
                        "sweep_labels": row["labels"]})
    return out


def summary(confirmed, sessions, partial):
    """What the JSON keeps of the confirmation."""
    return {"sessions": sessions, "stream": STREAM, "partial": partial,
            "rows": [{k: v for k, v in row.items() if k != "sessions"} for row in confirmed]}
