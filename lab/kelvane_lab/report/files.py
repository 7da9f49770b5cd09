"""What the lab writes to files and prints as JSON: a run's figures, a sweep's rows as CSV and
JSON, and every session on record as CSV."""
import csv
import json

from ..engines.result import OPTION_NAMES
from ..engines.sessions import COLUMNS


def joined(labels):
    """The labels of configurations that play alike, as one line of a file: "a | b"."""
    return " | ".join(labels)


def run_json(result, fig, *, workers, exact=None, stopped=None):
    c = result.config
    return {"configuration": {"base_unit": c.base_unit, "balance": c.initial_balance,
                              "goal": c.goal, "max_loss": c.max_loss,
                              "options": dict(zip(OPTION_NAMES, c.options))},
            "seed": c.seed, "workers": workers, "elapsed": result.elapsed, "stopped": stopped,
            "exact_goal_chance": None if exact is None else 100 * exact, **fig}


def flatten(value, prefix=""):
    """A nested figure dict as flat columns: shares.Won.ci95 becomes shares.Won.ci95.low/.high."""
    out = {}
    if isinstance(value, dict):
        for key, item in value.items():
            out.update(flatten(item, f"{prefix}{key}."))
    elif prefix.endswith("ci95."):
        out[prefix + "low"], out[prefix + "high"] = value or (None, None)
    else:
        out[prefix[:-1]] = value
    return out


def axis_text(value):
    return ",".join(map(str, value)) if isinstance(value, list) else value


def _public(entry):
    """A ranked row without its Sessions (they go to the per-session file)."""
    return {k: v for k, v in entry.items() if k != "sessions"}


def write_sweep_csv(path, ranked):
    rows = []
    for entry in ranked:
        row = {"rank": entry["rank"], "partial": entry["partial"],
               "label": joined(entry["labels"])}
        row.update({k: axis_text(v) for k, v in entry["configuration"].items()})
        difference = entry.get("difference") or {}
        row["vs_best"] = difference.get("value")
        row["vs_best.ci95.low"], row["vs_best.ci95.high"] = difference.get("ci95") or (None, None)
        row["vs_best.told_apart"] = difference.get("told_apart")
        row["vs_best.told_apart_alone"] = difference.get("told_apart_alone")
        row["vs_best.holm.low"], row["vs_best.holm.high"] = (
            (difference.get("simultaneous") or {}).get("ci") or (None, None))
        row.update(flatten({k: v for k, v in entry["figures"].items() if k != "long_run"}))
        rows.append(row)
    path.parent.mkdir(parents=True, exist_ok=True)
    with path.open("w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=list(rows[0]) if rows else ["rank"])
        writer.writeheader()
        writer.writerows(rows)
    return path


def write_json(path, value):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(value, indent=2), encoding="utf-8")
    return path


def sweep_json(ranked, gain, info):
    return {"run": info, "pairing": gain, "configurations": [_public(e) for e in ranked]}


def write_per_session(path, runs):
    """`runs`: (configuration label or None, Sessions) pairs; a row a session, with the label
    first when there are several configurations."""
    labelled = len(runs) > 1 or runs and runs[0][0] is not None
    path.parent.mkdir(parents=True, exist_ok=True)
    with path.open("w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow((["configuration"] if labelled else []) + list(COLUMNS))
        for label, sessions in runs:
            for row in sessions.rows():
                writer.writerow(([label] if labelled else []) + [row[c] for c in COLUMNS])
    return path
