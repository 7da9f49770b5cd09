"""A bankroll over sessions in a row: the exact chain against the gambler's-ruin closed form, and
against sessions played in a row one after the other."""
import io
import json
import os
import subprocess
import sys

import numpy as np
import pytest

from kelvane_lab.report import text as report
from kelvane_lab.stats.bankroll import BankrollError, bankroll_figures, cover_for, direct_play


def _ruin_closed_form(p, start, top):
    """Gambler's ruin with steps +1 (chance p) and -1: the chance of reaching top before 0 from
    start, and the expected steps until either."""
    q = 1 - p
    if p == q:
        return start / top, start * (top - start)
    r = q / p
    reach = (1 - r ** start) / (1 - r ** top)
    return reach, start / (q - p) - top / (q - p) * reach


@pytest.mark.parametrize("wins, losses, start, top", [
    (18, 19, 5, 10),        # an even-chance bet on a single zero
    (1, 1, 3, 7),           # fair
    (2, 1, 1, 4),
    (24, 13, 20, 40),       # two dozens
])
def test_chain_agrees_with_the_gamblers_ruin_closed_form(wins, losses, start, top):
    results = [100] * wins + [-100] * losses          # +-1 unit; a session can lose 1
    fig = bankroll_figures(results, bankroll=100 * start, cover=100, target=100 * top,
                           horizon=10, replicates=0)
    reach, steps = _ruin_closed_form(wins / (wins + losses), start, top)
    assert fig["target"]["chance"] == pytest.approx(100 * reach, abs=1e-7)   # percent: 1e-9
    assert fig["sessions_to_end"]["mean"] == pytest.approx(steps, abs=1e-9)
    assert fig["target"]["ci95"] is None and fig["bootstrap"] is None
    # within the horizon: ruin no sooner than `start` losses in a row
    ruin = {row["sessions"]: row["chance"] for row in fig["ruin"]}
    assert ruin[1] == (0.0 if start > 1 else pytest.approx(100 * losses / (wins + losses)))


# Two session distributions (cents): two-dozen-like and a long-tailed one.
DISTRIBUTIONS = {
    "small wins, rare big loss": ([1000, -2500, -5000], [0.64, 0.3, 0.06]),
    "even chances": ([500, -500, 0, -1500], [0.45, 0.45, 0.05, 0.05]),
}


@pytest.mark.parametrize("name", DISTRIBUTIONS)
@pytest.mark.parametrize("bankroll, target", [(10000, 15000), (25000, None)])
def test_chain_agrees_with_sessions_played_in_a_row(name, bankroll, target):
    values, chances = DISTRIBUTIONS[name]
    results = np.random.default_rng(len(name) + bankroll).choice(values, size=100_000,
                                                                 p=chances).tolist()
    cover = cover_for(results, 5000)
    exact = bankroll_figures(results, bankroll=bankroll, cover=cover, target=target,
                             horizon=200, replicates=100, seed=1)
    played = direct_play(results, bankroll=bankroll, cover=cover, target=target, horizon=200)
    pairs = [(exact["played"], played["played"], "mean")]
    pairs += [(e, d, "chance") for e, d in zip(exact["ruin"] + exact["ahead"],
                                               played["ruin"] + played["ahead"])]
    for e, d, key in pairs:
        if d["ci95"][1] - d["ci95"][0] < 1e-9:       # nothing happens by then, in both
            assert e[key] == pytest.approx(d[key], abs=1e-6)
            continue
        # the two apart by less than three standard errors of their difference (a 95%
        # interval's half-width is 1.96 of them)
        spread = np.hypot(e["ci95"][1] - e["ci95"][0], d["ci95"][1] - d["ci95"][0]) / 2 / 1.96
        assert abs(e[key] - d[key]) <= 3 * spread, (e, d)


def test_a_ruined_bankroll_stays_ruined_and_the_series_shows_it():
    results = [1000] * 60 + [-5000] * 40
    fig = bankroll_figures(results, bankroll=10000, cover=5000, horizon=50, replicates=0)
    assert fig["model"] == {"bankroll": 100.0, "cover": 50.0, "target": None, "horizon": 50,
                            "sessions": 100}
    ruined = fig["series"]["ruined"]
    assert ruined[0] == 0 and all(b >= a - 1e-12 for a, b in zip(ruined, ruined[1:]))
    # two losses in a row from 100 leave 0: ruin; one loss leaves 50, still covered
    assert fig["ruin"][0]["chance"] == pytest.approx(0.0, abs=1e-9)
    assert fig["series"]["median"][0] == 100.0
    ahead = fig["ahead"][0]["chance"]
    assert ahead == pytest.approx(60.0)


@pytest.mark.parametrize("kwargs, message", [
    (dict(bankroll=4000, cover=5000), "cannot cover one session"),
    (dict(bankroll=10000, cover=5000, target=10000), "is not above the bankroll"),
    (dict(bankroll=10000, cover=5000, target=10 ** 10), "lattice would hold"),
])
def test_bankrolls_the_chain_cannot_take_say_why(kwargs, message):
    with pytest.raises(BankrollError, match=message):
        bankroll_figures([1, -5000], **kwargs)


def test_command_reports_the_bankroll_with_its_model_and_draws_it(tmp_path):
    png = tmp_path / "lab.png"
    args = [sys.executable, "-m", "kelvane_lab", "run", "--sessions", "250", "--seed", "2",
            "--workers", "1", "--no-progress", "--bankroll", "300", "--target", "400",
            "--sessions-in-a-row", "100", "--png", str(png)]
    env = dict(os.environ, MPLBACKEND="Agg")
    out = subprocess.run(args + ["--json"], capture_output=True, text=True, env=env, timeout=120,
                         check=True)
    b = json.loads(out.stdout)["bankroll"]
    assert b["model"]["target"] == 400 and b["model"]["horizon"] == 100
    assert [row["sessions"] for row in b["ruin"]] == [1, 10, 100]
    assert all(row["ci95"] for row in b["ruin"] + b["ahead"]) and b["target"]["ci95"]
    assert (tmp_path / "lab_bankroll.png").stat().st_size > 0
    text = " ".join(subprocess.run(args + ["--no-png"], capture_output=True, text=True, env=env,
                                   timeout=120, check=True).stdout.split())
    assert "ruin: the bankroll below 50.00" in text and "chance of reaching the target" in text
    refused = subprocess.run(args[:-6] + ["--target", "300"], capture_output=True, text=True,
                             env=env, timeout=60)
    assert refused.returncode == 2 and "--target 300 is not above --bankroll 300" in \
        refused.stderr


def test_report_of_a_bankroll_too_small_to_say():
    from rich.console import Console
    buffer = io.StringIO()
    report.bankroll_report(Console(file=buffer, width=120), {"error": "the sample is too small"})
    assert "bankroll: no figures: the sample is too small" in buffer.getvalue()
