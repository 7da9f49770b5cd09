"""The strategy lab replaying recorded spins: reading the recording, sessions one after another
along it, and bad files refused before anything is played."""
import json
import os
import random
import subprocess
import sys
from pathlib import Path

import pytest

from kelvane_lab import chunks, cli, replay
from kelvane_lab import table as lab_table
from kelvane_lab.result import LabConfig

FTW = ["dozens", [1.0], "ftw", 0, 0, 0, None, []]


def _recording(n, seed=1):
    rng = random.Random(seed)
    return bytes(rng.randrange(37) for _ in range(n))


@pytest.mark.parametrize("name, text, column, expected", [
    ("spins.txt", "0\n36\n\n 7 \n", None, [0, 36, 7]),
    ("spins.txt", "05\r\n12\r\n", None, [5, 12]),
    ("spins.csv", "time,number\n1,17\n2,0\n", "number", [17, 0]),
    ("spins.csv", "17\n0\n", None, [17, 0]),
    ("export.txt", "a,b\n3,4\n", "2", [4]),        # a column given: read as CSV
])
def test_recordings_are_read_as_results(tmp_path, name, text, column, expected):
    path = tmp_path / name
    path.write_text(text)
    assert list(replay.read_spins(path, column)) == expected


@pytest.mark.parametrize("name, text, column, message", [
    ("spins.txt", "", None, "holds no results"),
    ("spins.txt", "\n  \n", None, "holds no results"),
    ("spins.txt", "4\n37\n", None, "line 2: '37' is not a result"),
    ("spins.txt", "4\n\n-1\n", None, "line 3: '-1'"),
    ("spins.txt", "4.0\n", None, "line 1: '4.0'"),
    ("spins.txt", "4 5\n", None, "line 1"),
    ("spins.csv", "time,number\n1,17\n2,x\n", "number", "line 3: 'x'"),
    ("spins.csv", "time,number\n1,17\n2\n", "number", "line 3: no value in column 2"),
    ("spins.csv", "time,number\n1,17\n", None, "2 columns; name the one"),
    ("spins.csv", "time,number\n1,17\n", "result", "no column named 'result'"),
    ("spins.csv", "time,number\n", "number", "holds no results"),
])
def test_bad_recordings_name_the_line_and_the_reason(tmp_path, name, text, column, message):
    path = tmp_path / name
    path.write_text(text)
    with pytest.raises(replay.SpinsFileError, match=message.replace("(", r"\(")):
        replay.read_spins(path, column)


def test_sessions_follow_one_another_along_the_recording():
    recording = _recording(3000)
    config = LabConfig(options=FTW, sessions=len(recording), recording=recording)
    result = cli.run_lab(config)
    fig = result.figures()
    held = fig["recording"]["whole_sessions"]
    assert held == result.finished > 10 and fig["sessions"] == held
    # The table shows the first results; every later result is spun for exactly one whole
    # session (two while it sets up, then one a pass), and the session cut off by the end of
    # the recording counts for nothing.
    assert fig["recording"]["used"] == lab_table.SHOWN_AT_START + 2 * held + sum(result.spins)
    assert 0 <= len(recording) - fig["recording"]["used"] <= max(result.spins) * 20
    # The same recording gives the same sessions; a limit on the sessions plays the first ones.
    assert cli.run_lab(config).figures() == fig
    first = cli.run_lab(LabConfig(options=FTW, sessions=5,
                                                        recording=recording))
    assert first.finals == result.finals[:5]


def test_replay_of_a_random_wheel_recording_gives_the_random_runs_sessions():
    # A table's own draws written down and replayed play the very same sessions.
    config = LabConfig(options=FTW, sessions=30, seed=4, chunk_sessions=30)
    table = lab_table.LabTable(seed=chunks.chunk_seed(4, 0))
    drawn = bytes(table.history[-lab_table.SHOWN_AT_START:]) + bytes(
        table._draw() for _ in range(20000))
    replayed = cli.run_lab(LabConfig(options=FTW, sessions=30,
                                                           recording=drawn))
    assert replayed.finals == cli.run_lab(config).finals


def _lab(*args):
    env = dict(os.environ, MPLBACKEND="Agg")
    return subprocess.run([sys.executable, "-m", "kelvane_lab", "run", "--no-png",
                           "--no-progress", "--workers", "1", *map(str, args)],
                          capture_output=True, text=True, env=env, timeout=60)


def test_command_replays_a_file_and_refuses_a_bad_one_before_playing(tmp_path):
    good = tmp_path / "spins.txt"
    good.write_text("\n".join(map(str, _recording(600))) + "\n")
    out = _lab("--spins", good, "--json")
    assert out.returncode == 0, out.stderr
    fig = json.loads(out.stdout)
    assert fig["recording"]["spins"] == 600
    assert fig["finished"] == fig["recording"]["whole_sessions"]
    bad = tmp_path / "bad.txt"
    bad.write_text("1\n2\nred\n")
    out = _lab("--spins", bad, "--json")
    assert out.returncode != 0 and out.stdout == ""
    assert "line 3: 'red' is not a result" in out.stderr and "Traceback" not in out.stderr
