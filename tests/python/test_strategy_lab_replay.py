"""The strategy lab replaying recorded spins: reading the recording, sessions one after another
along it, and bad files refused before anything is played."""
import json
import os
import random
import subprocess
import sys

import pytest

from kelvane_lab import cli
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.engines import streams
from kelvane_lab.play import chunks, replay
from kelvane_lab.engines import table as lab_table
from kelvane_lab.engines.result import LabConfig
from kelvane_lab.stats.figures import run_figures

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
    result = run_cmd.run_lab(config)
    fig = run_figures(result)
    held = fig["recording"]["whole_sessions"]
    spins = sum(result.sessions.spins)
    assert held == result.finished > 10 and fig["sessions"] == held
    # The table shows the first results; every later result is spun for exactly one whole
    # session (two while it sets up, then one a pass), and the session cut off by the end of
    # the recording counts for nothing.
    assert fig["recording"]["used"] == lab_table.SHOWN_AT_START + 2 * held + spins
    assert fig["recording"]["shown_first"] == lab_table.SHOWN_AT_START
    assert fig["recording"]["left_over"] == len(recording) - fig["recording"]["used"]
    assert 0 <= fig["recording"]["left_over"] <= max(result.sessions.spins) * 20
    # The same recording gives the same sessions; a limit on the sessions plays the first ones.
    assert run_figures(run_cmd.run_lab(config)) == fig
    first = run_cmd.run_lab(LabConfig(options=FTW, sessions=5, recording=recording))
    assert list(first.sessions.final) == list(result.sessions.final[:5])


def test_replay_of_a_sessions_own_wheel_gives_that_session():
    # Session 3's stream written down (its shown results, then its spins) and replayed plays
    # the very same session.
    table = lab_table.LabTable()
    table.start_session(100, streams.session_stream(4, 3))
    drawn = bytes(table.history) + bytes(table._draw() for _ in range(2000))
    replayed = run_cmd.run_lab(LabConfig(options=FTW, sessions=1, recording=drawn))
    alone = run_cmd.run_lab(LabConfig(options=FTW, sessions=4, seed=4))
    assert next(replayed.sessions.rows())["final"] == list(alone.sessions.rows())[3]["final"]
    assert replayed.sessions.spins[0] == alone.sessions.spins[3]


def _lab(*args):
    env = dict(os.environ, MPLBACKEND="Agg")
    return subprocess.run([sys.executable, "-m", "kelvane_lab", "run", "--no-png",
                           "--no-progress", "--workers", "1", *map(str, args)],
                          capture_output=True, text=True, env=env, timeout=600)


@pytest.mark.parametrize("encoding", ["utf-8", "utf-8-sig"])
def test_command_replays_a_file_says_what_was_only_shown_and_left_over(tmp_path, encoding):
    good = tmp_path / "spins.txt"
    # Windows editors write a byte-order mark before the first result.
    good.write_text("\n".join(map(str, _recording(600))) + "\n", encoding=encoding)
    out = _lab("--spins", good)
    assert out.returncode == 0, out.stderr
    text = " ".join(out.stdout.split())
    assert "of the recording's 600 results, the first 13 were only shown on the table's " \
           "display before the first session" in text
    out = _lab("--spins", good, "--json")
    fig = json.loads(out.stdout)
    r = fig["recording"]
    assert r["spins"] == 600 and fig["sessions"] == r["whole_sessions"] > 10
    verb = "was" if r["left_over"] == 1 else "were"
    assert f"{r['left_over']} {verb} left over" in text and r["used"] + r["left_over"] == 600


@pytest.mark.parametrize("text, message", [
    ("1\n2\nred\n", "line 3: 'red' is not a result"),
    ("1\n2\n3\n4\n", "4 results hold no session: the first 13 are only shown"),
])
def test_command_refuses_a_bad_or_too_short_recording_before_playing(tmp_path, text, message):
    bad = tmp_path / "bad.txt"
    bad.write_text(text)
    out = _lab("--spins", bad, "--json")
    assert out.returncode == 2 and out.stdout == ""
    assert message in out.stderr and "Traceback" not in out.stderr
