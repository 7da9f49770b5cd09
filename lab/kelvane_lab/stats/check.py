"""The check's tests: the player's real sessions held against the lab's prediction (the command
is commands/check.py, its text report/check.py).

The records (commands/records.py) are grouped by configuration: base unit, initial balance and goal from
each record; the loss limit and the eight options, which a record does not hold, from the command
line or a form file. For each group the lab plays the configuration (--sessions, seeded) and each
of these is a test of the real sessions against it (scipy.stats):
  goal       the share that reached the goal: an exact binomial test against the lab's share;
             the real share with its exact (Clopper-Pearson) and Wilson intervals, the lab's with
             its Wilson interval
  mean       the mean result: Welch's t test against the lab's sessions
  results    the distribution of results on the lab's lattice: cells pooled in order until each
             expects 5 records; an exact multinomial test on 2 or 3 cells, else chi-square
  spins      the spins per session (with the balance series): Welch's t test
The verdict takes every test of every group as one family: Holm's correction keeps the chance of
any false alarm in one check at 5%. A check is one look: checking again after more sessions is
another look, and many looks need a correction of their own (the report says so).
"""
ALPHA = 0.05
DESCRIPTION = ("Reads the player's session records, groups them by configuration (base unit, "
               "initial balance, goal), plays the lab's prediction of each and holds the real "
               "sessions against it: the goal share (exact binomial test), the mean result and "
               "the spins (Welch's t tests), the distribution of results (exact multinomial or "
               "chi-square), with Holm's correction over the check. Records that cannot be read "
               "are refused with the file, the line and the reason (exit 2).")
EXPECTED_PER_CELL = 5
EXACT_CELLS = 3
LOOKS_NOTE = ("Each check is one look at the table. Looking again after every few sessions "
              "makes many looks, and by chance alone about one in twenty says \"not consistent\" "
              "on a fair table; over many looks, divide 5% by the number of looks (Bonferroni) "
              "or use a sequential test.")


# --- the tests ------------------------------------------------------------------------------------
def holm(pvalues):
    """Holm's step-down adjusted p-values, in the given order (None stays None)."""
    present = sorted((p, k) for k, p in enumerate(pvalues) if p is not None)
    m, running, out = len(present), 0.0, list(pvalues)
    for rank, (p, k) in enumerate(present):
        running = max(running, min(1.0, (m - rank) * p))
        out[k] = running
    return out


def goal_test(won, n, predicted_won, predicted_n):
    from scipy.stats import binomtest

    from .intervals import wilson
    p0 = predicted_won / predicted_n
    test = binomtest(won, n, p0)
    exact = test.proportion_ci(method="exact")
    wil = test.proportion_ci(method="wilson")
    low, high = wilson(predicted_won, predicted_n)
    share = 100 * won / n
    return {"test": "exact binomial", "p": float(test.pvalue),
            "direction": "worse" if share < 100 * p0 else "better",
            "real": {"count": won, "sessions": n, "share": share,
                     "ci95_exact": [100 * exact.low, 100 * exact.high],
                     "ci95_wilson": [100 * wil.low, 100 * wil.high]},
            "predicted": {"share": 100 * p0, "ci95": [100 * low, 100 * high]}}


def welch_test(real, predicted, what):
    """Welch's t test of real against predicted values (units); None under 2 real values."""
    import numpy as np
    from scipy.stats import ttest_ind
    if len(real) < 2 or len(predicted) < 2:
        return None
    real, predicted = np.asarray(real, dtype=float), np.asarray(predicted, dtype=float)
    if real.var() == 0 and predicted.var() == 0:
        p = 1.0 if real.mean() == predicted.mean() else 0.0
    else:
        p = float(ttest_ind(real, predicted, equal_var=False).pvalue)
    return {"test": "Welch t", "p": p, "what": what,
            "direction": "worse" if real.mean() < predicted.mean() else "better",
            "real": {"mean": float(real.mean()), "sessions": len(real)},
            "predicted": {"mean": float(predicted.mean()), "sessions": len(predicted)}}


def pooled_cells(values, chances, n):
    """(cell starts, cell chances): the lattice's values in order, adjacent ones pooled until a
    cell expects EXPECTED_PER_CELL of n records (the last pooled into the one before)."""
    starts, pooled, current, start = [], [], 0.0, None
    for value, chance in zip(values, chances):
        if start is None:
            start = value
        current += chance
        if current * n >= EXPECTED_PER_CELL:
            starts.append(start)
            pooled.append(current)
            current, start = 0.0, None
    if start is not None:
        if pooled:
            pooled[-1] += current
        else:
            starts, pooled = [start], [current]
    return starts, pooled


def _exact_multinomial(observed, chances):
    """The exact multinomial test's p-value: the chance of every table no likelier than the one
    observed (2 or 3 cells)."""
    import numpy as np
    from scipy.stats import multinomial
    n = int(sum(observed))
    if len(observed) == 2:
        from scipy.stats import binomtest
        return float(binomtest(int(observed[0]), n, chances[0]).pvalue)
    a, b = np.meshgrid(np.arange(n + 1), np.arange(n + 1), indexing="ij")
    keep = a + b <= n
    tables = np.column_stack([a[keep], b[keep], n - a[keep] - b[keep]])
    chance = multinomial.pmf(tables, n, chances)
    seen = multinomial.pmf(observed, n, chances)
    return float(min(1.0, chance[chance <= seen * (1 + 1e-7)].sum()))


def distribution_test(real_cents, predicted_cents):
    import numpy as np
    from scipy.stats import chisquare
    values, counts = np.unique(np.asarray(predicted_cents), return_counts=True)
    n = len(real_cents)
    starts, chances = pooled_cells(values, counts / counts.sum(), n)
    if len(starts) < 2:
        return None
    cells = np.searchsorted(np.asarray(starts), np.asarray(real_cents), side="right") - 1
    observed = np.bincount(np.clip(cells, 0, len(starts) - 1), minlength=len(starts))
    if len(starts) <= EXACT_CELLS:
        p, test = _exact_multinomial(observed, chances), "exact multinomial"
    else:
        expected = n * np.asarray(chances)
        p, test = float(chisquare(observed, expected).pvalue), "chi-square"
    return {"test": test, "p": p, "cells": len(starts),
            "cell_starts": [int(s) / 100 for s in starts],
            "observed": observed.tolist(), "expected": [n * c for c in chances]}


def goal_power(p0, p1, n, alpha=ALPHA):
    """The chance that the exact binomial test of n sessions at level alpha tells a true goal
    share p1 from the predicted p0: the chance under p1 of a count whose p-value is below
    alpha."""
    import numpy as np
    from scipy.stats import binom
    counts = np.arange(n + 1)
    return float(binom.pmf(counts, n, p1)[binomial_pvalues(n, p0) < alpha].sum())


def binomial_pvalues(n, p0):
    """The two-sided exact binomial test's p-value of every count 0..n at once, as
    scipy.stats.binomtest gives it one count at a time (the chance of the counts no likelier than
    the one seen, with its relative tolerance of 1e-7)."""
    import numpy as np
    from scipy.stats import binom
    chances = binom.pmf(np.arange(n + 1), n, p0)
    ordered = np.sort(chances)
    below = np.searchsorted(ordered, chances * (1 + 1e-7), side="right")
    return np.minimum(1.0, np.cumsum(ordered)[below - 1])


def sessions_for_power(p0, p1, power=0.8, alpha=ALPHA, most=20000):
    """The fewest sessions whose exact binomial test at level alpha tells p1 from p0 with at
    least `power` (the power is not monotone in n for a discrete test: the first n from which
    on every n up to 10% more also has it); None beyond `most`."""
    n = 10
    while n <= most:
        if goal_power(p0, p1, n, alpha) >= power:
            if all(goal_power(p0, p1, m, alpha) >= power for m in range(n + 1, n + n // 10 + 1,
                                                                       max(1, n // 50))):
                return n
        n += max(1, n // 50)
    return None


def detectable_share(p0, n, power=0.8, alpha=ALPHA):
    """The highest goal share below p0 that the exact binomial test of n sessions at level alpha
    tells from p0 with at least `power` (bisection; the power falls as the share nears p0);
    None when not even a share of 0 is told apart."""
    if goal_power(p0, 0.0, n, alpha) < power:
        return None
    low, high = 0.0, p0
    for _ in range(40):
        middle = (low + high) / 2
        low, high = (middle, high) if goal_power(p0, middle, n, alpha) >= power else (low, middle)
    return low


# --- the check ------------------------------------------------------------------------------------
def groups(records):
    """{(base unit, initial balance, goal): [records]} in the order each first appears."""
    out = {}
    for record in records:
        out.setdefault(record.configuration, []).append(record)
    return out


def hold(records, sessions):
    """The tests of one group's records against the lab's Sessions of that configuration."""
    real = [r.result_cents for r in records]
    won = sum(1 for r in records if r.outcome == "Won")
    lab_won = sum(1 for e in sessions.ending_codes if e == 0)
    tests = {"goal": goal_test(won, len(records), lab_won, len(sessions)),
             "mean": welch_test([x / 100 for x in real], [x / 100 for x in sessions.result],
                                "result"),
             "results": distribution_test(real, list(sessions.result))}
    spins = [r.spins for r in records if r.spins is not None]
    if len(spins) == len(records):
        tests["spins"] = welch_test(spins, list(sessions.spins), "spins")
    return {name: test for name, test in tests.items() if test is not None}


def verdicts(checked, alpha=ALPHA):
    """Adds each test's Holm-adjusted p ("p_holm") over every test of every group, and each
    group's "verdict" and "consistent"."""
    tests = [t for group in checked for t in group["tests"].values()]
    for test, adjusted in zip(tests, holm([t["p"] for t in tests])):
        test["p_holm"] = adjusted
    for group in checked:                  # what this many records can tell, at Holm's level
        goal = group["tests"]["goal"]
        share = detectable_share(goal["predicted"]["share"] / 100, goal["real"]["sessions"],
                                 alpha=alpha / len(tests))
        goal["detectable_80"] = None if share is None else 100 * share
    for group in checked:
        failed = [(name, t) for name, t in group["tests"].items() if t["p_holm"] < alpha]
        group["consistent"] = not failed
        group["verdict"] = verdict_text(group["tests"], failed, len(tests))
    return checked


def _pv(value):
    return "< 0.0001" if value < 1e-4 else f"{value:.4f}" if value < 0.01 else f"{value:.3f}"


def p_text(value):
    text = _pv(value)
    return f"p {text}" if text.startswith("<") else f"p = {text}"


def verdict_text(tests, failed, family):
    if not failed:
        smallest = min(tests.values(), key=lambda t: t["p"])
        return (f"consistent with the prediction: no test tells them apart (the smallest "
                f"{p_text(smallest['p'])}; Holm-adjusted over {family} tests: "
                f"{_pv(smallest['p_holm'])})")
    said = []
    for name, t in failed:
        what = {"goal": "goal share", "mean": "mean result", "results": "distribution of results",
                "spins": "spins per session"}[name]
        more = name == "spins" and t["real"]["mean"] > t["predicted"]["mean"]
        how = (f"{'more' if more else 'fewer'} spins than predicted" if name == "spins" else
               "distributed otherwise than predicted" if name == "results" else
               f"{t['direction']} than predicted")
        said.append(f"{how} ({what}: {p_text(t['p'])}; Holm-adjusted: {_pv(t['p_holm'])})")
    return "not consistent with the prediction: " + "; ".join(said)


def run_check(records, config_for, play):
    """Every group held against its prediction: `config_for(base unit, initial, goal)` gives the
    LabConfig, `play(configs)` the LabResults."""
    grouped = groups(records)
    configs = [config_for(*key) for key in grouped]
    results = play(configs)
    checked = []
    for (key, members), result in zip(grouped.items(), results):
        checked.append({"configuration": {"base_unit": key[0], "balance": key[1], "goal": key[2]},
                        "records": len(members), "predicted_sessions": result.finished,
                        "partial": result.partial,
                        "tests": hold(members, result.sessions)})
    return verdicts(checked)
