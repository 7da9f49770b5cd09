"""The form-data file while the host writes it: sessions started with number 0 read and empty
form_data.txt with no lock while another process rewrites it in a tight loop, and the host's
replace refusing the session's read for an instant (as Windows does while it replaces the file)."""
from __future__ import annotations

import builtins
import json
import os
import subprocess
import sys
import time
from pathlib import Path

import pytest

import Kelvane
from session_fixtures import C, CUR, T, TO, VERSION, host, klv  # noqa: F401

PARAMS = "[KLV] Params -> "
FORMS = [
    {"kelvane_type": "columns", "klv_option": "slut", "kelvane_wait_n": "2", "wait_action": "black"},
    {"kelvane_type": "dozens", "klv_option": "plague", "kelvane_wait_n": "0", "x": "3"},
    {"kelvane_type": "columns", "klv_option": "static 1&3", "reset": "4", "selected_modes": ["ftw"]},
]
SESSIONS = 400
WALL_BUDGET = 4.0  # seconds for the racing sessions; a slow machine runs fewer

# The host: rewrites the form file until the stop file appears, one of FORMS each time (padded to
# varying lengths), alternately through a temporary file and os.replace, and by truncating the file
# and writing it in two halves. Windows may refuse its replace while a session reads: it goes on.
_WRITER = """
import itertools, json, os, sys
form, stop, forms = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
temp = form + ".host.tmp"
for i in itertools.count():
    if i % 64 == 0 and os.path.exists(stop):
        break
    text = json.dumps(dict(forms[i % len(forms)], pad="." * (i * 37 % 3000)))
    try:
        if i % 2:
            with open(temp, "w") as f:
                f.write(text)
            os.replace(temp, form)
        else:
            with open(form, "w") as f:
                half = len(text) // 2
                f.write(text[:half]); f.flush(); f.write(text[half:])
    except PermissionError:
        pass
"""


def _size(path: Path) -> int:
    try:
        return path.stat().st_size
    except OSError:  # Windows, while the writer replaces it
        return 0


class Stop(Exception):
    """Raised by the host's first table question: the set-up has read its options by then."""


def session(host):
    """One set-up from the form file, stopped once the options are in; its Params line or error."""
    del host.calls[:]
    try:
        Kelvane.Kelvane_Strategy(C, T, CUR, 1, 100.0, 1, 50, 0, TO, VERSION, False)
    except Stop:
        return klv(host, "Params"), None
    except Exception as e:  # noqa: BLE001 - the test sorts what the session raised
        return klv(host, "Params"), e
    raise AssertionError("the session went past the first question to the host")


@pytest.fixture
def form(host, tmp_path, monkeypatch) -> Path:
    monkeypatch.setenv("APPDATA", str(tmp_path))
    host.fail("is_light", Stop)
    path = tmp_path / "Zentaro_Roulette" / "form_data.txt"
    path.parent.mkdir()
    path.write_text("")
    return path


def expected_params(host, form: Path) -> set[str]:
    """The Params line of each whole form, each read alone."""
    shown = set()
    for f in FORMS:
        form.write_text(json.dumps(dict(f, pad="...")))
        params, error = session(host)
        assert error is None and len(params) == 1
        shown.add(params[0])
    assert len(shown) == len(FORMS)
    return shown


def test_a_form_rewritten_meanwhile_is_read_whole_or_fails_with_the_interpreters_error(host, form, tmp_path,
                                                                                       monkeypatch):
    whole = expected_params(host, form)
    stop = tmp_path / "stop"
    writer = subprocess.Popen([sys.executable, "-c", _WRITER, str(form), str(stop), json.dumps(FORMS)])
    # A session waits for the form as long as the file stays empty: the writer must keep going.
    real_read, reads, raised = Kelvane.read_data_from_file, [0], [None]
    started = time.monotonic()

    def watched_read(path):
        reads[0] += 1
        assert writer.poll() is None, "the host's writer ended early"
        assert time.monotonic() - started < 600, "a session waited ten minutes for the form"
        raised[0] = None
        try:
            return real_read(path)
        except Exception as e:
            raised[0] = e
            raise
    monkeypatch.setattr(Kelvane, "read_data_from_file", watched_read)

    outcomes: dict[str, int] = {}
    torn_as_options = []
    try:
        while writer.poll() is None and _size(form) == 0:
            pass  # the writer's interpreter is starting
        n = 0
        while n < SESSIONS and (n == 0 or time.monotonic() - started < WALL_BUDGET):
            first_read = reads[0] + 1
            params, error = session(host)
            n += 1
            if error is None:
                outcome = "options"
                if params[0] not in whole:
                    torn_as_options.append(params[0])
            else:
                where = ("reading" if raised[0] is error else "emptying") + (
                    " while waiting" if reads[0] > first_read else "")
                outcome = f"{type(error).__name__} {where}"
                # A torn text is a decoding error. Windows may refuse the first read or the emptying
                # (that error stands), never for long a read while the session waits for the form.
                assert isinstance(error, ValueError) or (
                    isinstance(error, PermissionError) and where in ("reading", "emptying")), outcome
                assert params == []
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
    finally:
        stop.touch()
        writer.wait(timeout=600)
    assert writer.returncode == 0
    assert torn_as_options == []
    assert outcomes.get("options", 0) > 0
    print(json.dumps({"sessions": n, "reads": reads[0], "outcomes": outcomes}))


# ---- a read refused while the session waits for the form ---------------------------------------

def _refusing_host(monkeypatch, form: Path, *, refusals: float, at: str):
    """The file system as Windows answers while the host replaces the form: after the session has
    emptied the file, the host writes the form and `at` ("open" or "size") is refused `refusals`
    times (inf: for good). The first read is the session's own, before it empties the file."""
    real_open, real_getsize = builtins.open, os.path.getsize
    state = {"sizes": 0, "left": refusals}
    error = PermissionError(13, "Permission denied")

    def refuse(what):
        if what == at and state["sizes"] > 1 and state["left"] > 0:
            state["left"] -= 1
            raise error

    def getsize(path):
        state["sizes"] += 1
        if state["sizes"] == 2:  # the first read of the wait: the host is replacing the file
            form.write_text(json.dumps(FORMS[0]))
        refuse("size")
        return real_getsize(path)

    def opening(file, mode="r", *args, **kwargs):
        if str(file) == str(form) and mode == "r":
            refuse("open")
        return real_open(file, mode, *args, **kwargs)

    monkeypatch.setattr(os.path, "getsize", getsize)
    monkeypatch.setattr(builtins, "open", opening)
    return error


@pytest.mark.parametrize("at", ["open", "size"])
@pytest.mark.parametrize("refusals", [1, 5, 49])
def test_a_refusal_for_an_instant_counts_as_the_form_not_written_yet(host, form, monkeypatch, at, refusals):
    whole = expected_params(host, form)
    form.write_text("")
    _refusing_host(monkeypatch, form, refusals=refusals, at=at)
    host.time.sleeps.clear()
    params, error = session(host)
    assert error is None and len(params) == 1 and params[0] in whole
    assert host.time.sleeps == [0.01] * refusals   # through the module's time.sleep, never for real
    assert json.loads(form.read_text()) == FORMS[0]   # left as the host wrote it


@pytest.mark.parametrize("at", ["open", "size"])
def test_a_refusal_that_lasts_is_the_interpreters_permission_error(host, form, monkeypatch, at):
    error = _refusing_host(monkeypatch, form, refusals=float("inf"), at=at)
    host.time.sleeps.clear()
    params, raised = session(host)
    assert raised is error and params == []
    assert host.time.sleeps == [0.01] * 49   # 50 refused reads in a row, about half a second


def test_refusals_are_counted_in_a_row_an_empty_read_between_them_starts_again(host, form, monkeypatch):
    # Two bursts of 30 refusals with the file read empty between them, then the form: 60 pauses, no error.
    whole = expected_params(host, form)
    error = PermissionError(13, "Permission denied")
    answers = [None] + [error] * 30 + [None] + [error] * 30 + [FORMS[0]]  # the first: the session's own read

    def read(path):
        answer = answers.pop(0)
        if answer is error:
            raise error
        return answer
    monkeypatch.setattr(Kelvane, "read_data_from_file", read)
    host.time.sleeps.clear()
    params, raised = session(host)
    assert raised is None and len(params) == 1 and params[0] in whole and answers == []
    assert host.time.sleeps == [0.01] * 60


def test_a_refusal_of_the_first_read_is_not_waited_out(host, form, monkeypatch):
    # Before the session has emptied the file it is not waiting for the form: the error stands.
    form.write_text(json.dumps(FORMS[0]))
    error = PermissionError(13, "Permission denied")
    monkeypatch.setattr(os.path, "getsize", lambda path: (_ for _ in ()).throw(error))
    params, raised = session(host)
    assert raised is error and params == [] and host.time.sleeps == []
    assert json.loads(form.read_text()) == FORMS[0]
