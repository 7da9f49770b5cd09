"""kelvane-lab check: the player's session records read (and bad ones refused), and held against
the lab's prediction with tests that agree with scipy and statsmodels."""
import json
import re
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("scipy")

from kelvane_lab.commands import records  # noqa: E402
from kelvane_lab.stats import check  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
GOOD = "26/12/2026,Demo_casino,Kelvane,1,100,10,110.0,Won,0:00:04"
LOSS = "26/12/2026,Demo_casino,Kelvane,1,100,10,74.0,Table Limit,0:00:01"


def _write(tmp_path, name, content):
    path = tmp_path / name
    path.write_bytes(content if isinstance(content, bytes) else content.encode("utf-8"))
    return path


@pytest.mark.parametrize("content, line, reason", [
    (f"{GOOD}\n26/12/2026,Demo_casino,Kelvane,1,100,10,110.0,Won\n", 2,
     "8 values where a record has 9 (date, casino, strategy, base unit, initial balance, goal, "
     "final balance, outcome, duration); missing: duration"),
    (f"{GOOD}\n{GOOD}\n26/12/2026,Demo_casino,Kelvane,1,100,ten,110.0,Won,0:00:04\n", 3,
     "the goal 'ten' is not a number"),
    (f"{GOOD}\n26/12/2026,Demo_casino,Kelvane,1,100,10,110.0,Draw,0:00:04\n", 2,
     "the outcome 'Draw' is not one of Won, Lost, Table Limit, Tied"),
    ("\n\n", None, "the file is empty: it holds no session record"),
    (f"{GOOD}\n\ufeff{GOOD}\n", 2, "a byte-order mark inside the file"),
    (f"{GOOD}\r\r\n", 1, "a carriage return inside the line"),
    (f"{GOOD}\n{GOOD.replace('26/12', '31/02')}\n", 2, "the date '31/02/2026' is not a"),
    (f"{GOOD}\n{GOOD.replace('0:00:04', 'soon')}\n", 2, "the duration 'soon' is not H:MM:SS"),
    (f"{GOOD}\n{GOOD.replace('110.0', 'nan')}\n", 2, "the final balance 'nan' is not a number"),
    (b"26/12/2026,Caf\xe9,Kelvane,1,100,10,110.0,Won,0:00:04\n", 1, "not UTF-8 text"),
])
def test_bad_records_are_refused_with_the_file_the_line_and_the_reason(tmp_path, content, line,
                                                                       reason):
    path = _write(tmp_path, "sessions.csv", content)
    where = f"{path}, line {line}: " if line else f"{path}: "
    with pytest.raises(records.RecordsError) as caught:
        records.read_records(path)
    assert str(caught.value).startswith(where) and reason in str(caught.value), caught.value


def test_the_hosts_form_reads_with_a_bom_and_crlf_and_json_names_its_lines(tmp_path):
    plain = records.read_records(_write(tmp_path, "a.csv", f"{GOOD}\n{LOSS}\n"))
    hosts = records.read_records(_write(tmp_path, "b.csv", f"\ufeff{GOOD}\r\n{LOSS}\r\n"))
    assert [vars(r) for r in plain] == [vars(r) for r in hosts]
    assert [r.result_cents for r in plain] == [1000, -2600]
    as_json = json.dumps([GOOD.split(","), LOSS.split(",")], indent=1)
    text = as_json.replace('"1"', "1").replace('"100"', "100").replace('"10"', "10")
    text = text.replace('"110.0"', "110.0").replace('"74.0"', "74.0")
    assert [r.final for r in records.read_records(_write(tmp_path, "c.json", text))] == [110, 74]
    bad = text.replace("74.0", '"74"', 1)
    with pytest.raises(records.RecordsError, match=r"c2.json, line 13: the final balance '74'"):
        records.read_records(_write(tmp_path, "c2.json", bad))
    lines = "\n".join(json.dumps(r) for r in json.loads(text))
    assert len(records.read_records(_write(tmp_path, "d.jsonl", lines))) == 2


def test_series_give_the_spins_and_must_match_their_records(tmp_path):
    rows = records.read_records(_write(tmp_path, "s.csv", f"{GOOD}\n{LOSS}\n"))
    series = "[0, 1, 2]\n[100, 101.0, 110.0]\n[0, 1]\n[100, 74.0]\n"
    records.attach_series(rows, _write(tmp_path, "b.jsonl", series))
    assert [r.spins for r in rows] == [2, 1]
    for text, reason in ((series + "[0]\n[100]\n", "6 series for 2 records"),
                         (series.replace("74.0", "75.0"), "line 4: the series ends at 75.0, "
                                                           "its record (line 2) at 74"),
                         (series.replace("[0, 1]", '"x"'), "line 3: a balance series is a list")):
        with pytest.raises(records.RecordsError, match=re.escape(reason)):
            records.attach_series(rows, _write(tmp_path, "bad.jsonl", text))


def test_holm_and_the_exact_tests_agree_with_statsmodels_scipy_and_a_hand_case():
    multipletests = pytest.importorskip("statsmodels.stats.multitest").multipletests
    from scipy.stats import binomtest
    ps = [0.01, 0.04, 0.03, 0.2, None, 0.005]
    given = [p for p in ps if p is not None]
    expected = iter(multipletests(given, method="holm")[1])
    assert [None if p is None else pytest.approx(next(expected)) for p in ps] == check.holm(ps)
    for n, p0 in ((50, 0.635), (200, 0.5), (17, 0.03)):
        got = check.binomial_pvalues(n, p0)
        assert all(abs(got[k] - binomtest(k, n, p0).pvalue) < 1e-12 for k in range(n + 1))
    # two sessions on cells of chance 1/2, 1/4, 1/4: both in the second is as likely as both in
    # the third (1/16 each), every other table likelier
    assert check._exact_multinomial([0, 2, 0], [0.5, 0.25, 0.25]) == pytest.approx(0.125)
    assert check.pooled_cells([1, 2, 3, 4, 5], [0.5, 0.01, 0.02, 0.4, 0.07], 100) == \
        ([1, 2, 5], [0.5, pytest.approx(0.43), 0.07])
    # a short tail joins the cell before it
    assert check.pooled_cells([1, 2, 3, 4], [0.6, 0.37, 0.01, 0.02], 100) == \
        ([1, 2], [0.6, pytest.approx(0.4)])


def test_power_of_the_goal_test_against_simulated_counts():
    import numpy as np
    rng = np.random.default_rng(5)
    n, p0, p1 = 300, 0.635, 0.54
    counts = rng.binomial(n, p1, size=20000)
    rejected = check.binomial_pvalues(n, p0)[counts] < 0.05 / 4
    assert abs(rejected.mean() - check.goal_power(p0, p1, n, 0.05 / 4)) < 0.01
    share = check.detectable_share(p0, n, alpha=0.05 / 4)
    assert check.goal_power(p0, share, n, 0.05 / 4) >= 0.8 > check.goal_power(p0, share + 0.01, n,
                                                                               0.05 / 4)
    size = check.sessions_for_power(p0, p1, 0.8, 0.05 / 4)
    assert check.goal_power(p0, p1, size, 0.05 / 4) >= 0.8 > check.goal_power(p0, p1, size // 2,
                                                                             0.05 / 4)


def _records(tmp_path, sessions, favour=None, seed=1):
    sys.path.insert(0, str(ROOT / "simhost"))
    try:
        import many
    finally:
        sys.path.remove(str(ROOT / "simhost"))
    out = tmp_path / ("favoured" if favour else "fair")
    many.play(sessions, out, seed=seed, options=["dozens", [1.0], "ftw", 0, 0, 0, None, []],
              weights=many.weights_from(favour) if favour else None)
    return out


def _check(folder, *extra):
    return subprocess.run([sys.executable, "-m", "kelvane_lab", "check",
                           str(folder / "sessions.csv"), "--balances",
                           str(folder / "balances.jsonl"), "--mode", "ftw", "--sessions", "4000",
                           "--workers", "2", *extra], capture_output=True, text=True, timeout=300)


def test_demo_sessions_on_a_fair_wheel_are_consistent_and_a_favouring_wheel_is_not(tmp_path):
    fair = _check(_records(tmp_path, 200))
    assert fair.returncode == 0, fair.stderr
    text = " ".join(fair.stdout.split())
    assert "200 session records, with the balance series" in text
    assert "exact binomial test" in text and "Welch t test" in text and "spins per session" in text
    assert "this many records tell a goal share of" in text
    assert "consistent with the prediction: no test tells them apart" in text
    assert "divide 5% by the number of looks" in text
    # zero three times as likely: about 600 sessions give the goal test 99% power (bench/)
    favoured = _check(_records(tmp_path, 600, favour="0=3"), "--json")
    group = json.loads(favoured.stdout)["groups"][0]
    assert not group["consistent"] and group["tests"]["goal"]["direction"] == "worse"
    assert group["verdict"].startswith("not consistent with the prediction: worse than predicted")


def test_the_command_refuses_bad_records_before_anything(tmp_path):
    path = _write(tmp_path, "sessions.csv", f"{GOOD}\n26/12/2026,c,Kelvane,1,100,10,x,Won,0:00:01")
    out = subprocess.run([sys.executable, "-m", "kelvane_lab", "check", str(path)],
                         capture_output=True, text=True, timeout=60)
    assert out.returncode == 2 and out.stdout == ""
    assert f"kelvane-lab check: {path}, line 2: the final balance 'x' is not a number" in out.stderr
    assert "Traceback" not in out.stderr
