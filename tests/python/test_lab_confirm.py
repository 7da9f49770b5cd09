"""sweep --confirm: the top group played again on sessions of a stream no run plays."""
import hashlib
import json

from kelvane_lab import cli
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.engines import streams
from kelvane_lab.play import chunks
from kelvane_lab.commands import grid as lab_grid
from kelvane_lab.stats.figures import run_figures


def test_the_confirm_stream_is_apart_from_every_runs_and_the_runs_is_unchanged():
    assert streams.session_stream(1, 0) == int.from_bytes(
        hashlib.sha256(b"strategy lab/1/0").digest()[:8], "little")
    runs = {streams.session_stream(seed, i) for seed in range(-2, 4) for i in range(3000)}
    confirm = {streams.session_stream(seed, i, "confirm") for seed in range(-2, 4)
               for i in range(3000)}
    assert len(runs) == len(confirm) == 6 * 3000 and not runs & confirm


def test_confirm_plays_the_top_group_on_fresh_sessions(tmp_path, capsys):
    out = tmp_path / "sweep"
    code = cli.main(["sweep", "--sessions", "250", "--seed", "2", "--mode", "static 1&3",
                     "--base-unit", "0.5,1,5", "--goal", "10,12", "--confirm", "250",
                     "--workers", "1", "--out", str(out), "--no-progress", "--no-png"])
    assert code == 0
    saved = json.loads(out.with_suffix(".json").read_text())
    ranked, confirmed = saved["configurations"], saved["confirm"]
    group = [r["label"] for r in ranked if r["difference"] is None or
             not r["difference"]["told_apart"]]
    assert 1 < len(group) < len(ranked)
    assert confirmed["stream"] == "confirm" and confirmed["sessions"] == 250
    assert sorted(r["label"] for r in confirmed["rows"]) == sorted(group)
    best = next(r for r in ranked if r["rank"] == 1)
    row = next(r for r in confirmed["rows"] if r["label"] == best["label"])
    assert row["sweep_rank"] == 1 and row["sweep_value"] == best["value"]
    again = run_cmd.run_lab(lab_grid.lab_config(best["configuration"], sessions=250, seed=2,
                                            sample_paths=0, stream="confirm"))
    assert json.loads(json.dumps(run_figures(again))) == row["figures"]
    on_host = run_cmd.run_lab(lab_grid.lab_config(best["configuration"], sessions=250, seed=2,
                                              sample_paths=0, stream="confirm", engine="host"))
    assert run_figures(on_host) == run_figures(again)  # both engines play the stream's own wheel
    assert row["figures"] != best["figures"]
    text = " ".join(capsys.readouterr().out.split())
    assert "The top group on 250 fresh sessions" in text and "best^" in text


def test_confirm_refuses_a_replay(tmp_path, capsys):
    spins = tmp_path / "spins.txt"
    spins.write_text("\n".join(str(k % 37) for k in range(100)))
    code = cli.main(["sweep", "--mode", "ftw,plague", "--spins", str(spins), "--confirm", "10",
                     "--out", str(tmp_path / "s"), "--no-progress"])
    assert code == 2 and "--confirm plays fresh sessions" in capsys.readouterr().err
