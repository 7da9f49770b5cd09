"""run --precision: the confidence sequence's boundary against the library's, the stop at the
first chunk that is precise enough whatever the workers, the fixed-count sample sizes against
statsmodels', and what the option refuses."""
import json
import math
import subprocess
import sys

import pytest

from kelvane_lab import cli
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.stats import precision
from kelvane_lab.commands import grid as lab_grid

BASIC = ["--mode", "static 1&3", "--wait", "0", "--reset", "0"]


@pytest.mark.parametrize("v, v_opt, alpha", [
    (1.0, 100.0, 0.05), (250 * 0.23, 9000 * 0.23, 0.05), (1e6, 1e4, 0.05), (500.0, 500.0, 0.01),
])
def test_the_boundary_is_the_librarys_two_sided_normal_mixture(v, v_opt, alpha):
    boundaries = pytest.importorskip("expectation.modules.boundaries")
    mine = precision.mixture_bound(v, precision.mixture_rho(v_opt, alpha), alpha)
    theirs = boundaries.normal_mixture_bound(v, alpha, v_opt, alpha_opt=alpha,
                                             is_one_sided=False)
    assert mine == pytest.approx(float(theirs), rel=1e-12)


def test_the_sequence_is_wider_than_a_fixed_count_interval_and_narrows():
    seq = precision.Sequence(1.0, "goal")
    seq.tune([100.0 if k % 3 else 0.0 for k in range(250)])
    widths = []
    for _ in range(40):
        seq.add([100.0 if k % 3 else 0.0 for k in range(250)])
        widths.append(seq.half_width())
    assert widths == sorted(widths, reverse=True)
    # The boundary at the tuned point is under 1.6 times a fixed count's 1.96 standard errors.
    fixed = 1.96 * math.sqrt(100 * 100 * (2 / 3) * (1 / 3) / seq.n)
    assert 1.2 * fixed < widths[-1] < 1.6 * fixed


@pytest.mark.parametrize("share, half", [(0.64, 0.005), (0.64, 0.01), (0.9404, 0.005), (0.5, 0.01)])
def test_fixed_count_sample_size_is_statsmodels(share, half):
    proportion = pytest.importorskip("statsmodels.stats.proportion")
    assert precision.sessions_for_share(share, half) == math.ceil(
        proportion.samplesize_confint_proportion(share, half, alpha=0.05, method="normal"))


def _precise(tmp_path, *args, workers="1"):
    out = subprocess.run([sys.executable, "-m", "kelvane_lab", "run", "--no-png",
                          "--no-progress", "--json", "--seed", "5", "--workers", workers, *args],
                         capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout)


def test_precision_stops_at_the_first_precise_chunk_on_any_number_of_workers(tmp_path):
    one = _precise(tmp_path, "--precision", "3", *BASIC)
    two = _precise(tmp_path, "--precision", "3", *BASIC, workers="2")
    p = one["precision"]
    assert p["reached"] and p["half_width"] <= 3 and p["sessions"] % 250 == 0
    assert one["partial"] is False and one["requested"] == p["sessions"] == one["sessions"]
    # every session taken is in the sequence but the pilot's: the chunk that was enough counts
    assert p["pilot_sessions"] == 250 and p["pilot_sessions"] + p["sequence_sessions"] == p["sessions"]
    assert {k: v for k, v in one.items() if k not in ("elapsed", "workers")} == \
        {k: v for k, v in two.items() if k not in ("elapsed", "workers")}
    # the chunk before the last was not yet precise enough
    point = dict(lab_grid.DEFAULTS, mode="static 1&3", wait=0, reset=0)
    config = lab_grid.lab_config(point, sessions=p["sessions"] - 250, seed=5, sample_paths=0)
    seq = precision.Sequence(3, "goal")
    values = precision.figures_of(run_cmd.run_lab(config).sessions, "goal")
    seq.tune(values[:250])
    seq.add(values[250:])
    assert seq.half_width() > 3
    assert "method" in p and "confidence sequence" in p["method"]
    sizes = {s["half_width"]: s["sessions"] for s in one["sample_sizes"]["sizes"]}
    assert sizes[0.5] > sizes[1.0] > 0


def test_a_budget_that_runs_out_says_so(tmp_path):
    out = _precise(tmp_path, "--precision", "0.1", "--sessions", "500", *BASIC)
    p = out["precision"]
    assert not p["reached"] and p["sessions"] == 500 and p["half_width"] > 0.1


@pytest.mark.parametrize("args, message", [
    (["--precision", "0"], "--precision: 0 is not a half width above 0"),
    (["--precision", "-0.5"], "--precision: -0.5 is not a half width above 0"),
    (["--precision", "nan"], "--precision: nan is not a half width above 0"),
    (["--precision", "1", "--spins", "{spins}"], "--precision plays the random wheel"),
])
def test_bad_precision_is_refused_with_the_reason(tmp_path, args, message):
    spins = tmp_path / "spins.txt"
    spins.write_text("\n".join(str(k % 37) for k in range(100)))
    args = [a.format(spins=spins) for a in args]
    out = subprocess.run([sys.executable, "-m", "kelvane_lab", "run", "--no-png", "--no-progress",
                          "--workers", "1", *args], capture_output=True, text=True, timeout=60)
    assert out.returncode == 2 and out.stdout == ""
    assert message in out.stderr and "Traceback" not in out.stderr


def test_ctrl_c_leaves_a_partial_run_marked_as_such(capsys):
    def stop_after_two(done, total):
        if done == 2:
            raise KeyboardInterrupt
    code = cli.main(["run", "--precision", "0.5", *BASIC, "--seed", "5", "--workers", "1",
                     "--no-png", "--json"], progress=stop_after_two)
    assert code == 130
    out = json.loads(capsys.readouterr().out)
    assert out["partial"] and out["sessions"] == 500
    assert not out["precision"]["reached"] and out["precision"]["sequence_sessions"] == 250
