"""The host platform's own behaviour, run on Windows itself (the official CPython 3.12, as
scripts/test-windows.sh runs it): two installer routines in the code page and one in UTF-8,
CRLF line ends on every written line, paths joined with backslashes, the form file under
APPDATA, and the page folder of a frozen host named by sys._MEIPASS."""
import json
import locale
import os
import sys

import pytest

import Kelvane
from installer_fixtures import copy_panel, load_installer
from session_fixtures import host, klv, play  # noqa: F401

pytestmark = pytest.mark.windows_only("the host platform's own encodings, line ends and paths")

CODE_PAGE = "cp1252"   # the test interpreter's locale (Wine's default, and an English Windows)
ROUTINE_CODECS = [("add_code_after_line", CODE_PAGE), ("add_code_after_two_lines", CODE_PAGE),
                  ("add_code_after_three_lines", "utf-8")]


def all_crlf(data: bytes) -> bool:
    return data.count(b"\n") == data.count(b"\r\n") > 0 and b"\r\r" not in data


def test_the_interpreter_is_the_hosts_kind():
    assert (sys.platform, os.sep, os.linesep) == ("win32", "\\", "\r\n")
    assert locale.getpreferredencoding(False) == CODE_PAGE, "the stage pins Wine's locale to cp1252"


@pytest.mark.parametrize("routine, codec", ROUTINE_CODECS)
def test_each_routine_reads_and_writes_its_own_encoding_with_crlf(tmp_path, routine, codec):
    # é and € are one byte each in the code page (0xE9, 0x80), several in UTF-8.
    page = "<p>\u00e9t\u00e9 \u20ac</p>\nKEY \u00e9\n</div>\nx\ny\n"
    p = tmp_path / "page.html"
    p.write_bytes(page.replace("\n", "\r\n").encode(codec))
    done = load_installer(tmp_path / "no-panel",
                          after=f"A.{routine}({str(p)!r}, '\\n<b>\\u20ac</b>\\n', 'KEY \\u00e9')")
    assert done.returncode == 0 and done.call_lines == [], done.stderr
    data = p.read_bytes()
    text = data.decode(codec)
    assert text.startswith("<p>\u00e9t\u00e9 \u20ac</p>\r\nKEY \u00e9\r\n") and text.count("<b>\u20ac</b>") == 1
    assert "<b>\u20ac</b>".encode(codec) in data
    assert all_crlf(data)


@pytest.mark.parametrize("routine, raw, message", [
    # 0x81 and 0x9D are two of the five bytes cp1252 leaves undefined.
    ("add_code_after_line", b"\x81", "'charmap' codec can't decode byte 0x81 in position 1"),
    ("add_code_after_two_lines", b"\x9d", "'charmap' codec can't decode byte 0x9d in position 1"),
    # A code-page é is no UTF-8.
    ("add_code_after_three_lines", b"\xe9", "'utf-8' codec can't decode byte 0xe9 in position 1"),
])
def test_bytes_outside_a_routines_encoding_are_an_error_and_the_file_stays(tmp_path, routine, raw, message):
    p = tmp_path / "page.html"
    p.write_bytes(b"a" + raw + b"\r\nKEY\r\nb\r\nc\r\nd\r\n")
    original = p.read_bytes()
    done = load_installer(tmp_path / "no-panel", after=f"A.{routine}({str(p)!r}, '\\nB\\n', 'KEY')")
    assert len(done.call_lines) == 1 and done.call_lines[0].startswith("An error occurred: " + message)
    assert p.read_bytes() == original and [q.name for q in tmp_path.iterdir()] == ["page.html"]


def test_a_frozen_hosts_page_folder_is_patched_with_crlf_through_backslash_paths(tmp_path):
    # The host's bootloader sets sys.frozen and sys._MEIPASS (the folder it unpacked itself into,
    # under TEMP) before any module loads.
    meipass = copy_panel(tmp_path / "_MEI84122")
    done = load_installer(meipass, before="sys.frozen = True",
                          after="print(A.base_path); print(A.file_path_html); print(A.file_path_js)")
    assert done.returncode == 0 and done.lines == [], done.stderr
    assert done.call_lines == [str(meipass), str(meipass) + "\\index.html", str(meipass) + "\\scripts.js"]
    html, js = (meipass / "index.html").read_bytes(), (meipass / "scripts.js").read_bytes()
    assert html.count(b'<option value="Kelvane">Kelvane</option>') == 1
    assert js.count(b"function toggleKelvaneOptions()") == 1
    assert all_crlf(html) and all_crlf(js)


def test_the_form_file_is_read_under_appdata_through_a_backslash_path(host, tmp_path, monkeypatch):
    appdata = tmp_path / "Roaming"
    monkeypatch.setenv("APPDATA", str(appdata))
    form = appdata / "Zentaro_Roulette" / "form_data.txt"
    form.parent.mkdir(parents=True)
    form.write_text(json.dumps({"kelvane_type": "Columns", "klv_option": "static 1&3", "klv_wait": "0"}))
    read = Kelvane.read_data_from_file
    paths = []
    monkeypatch.setattr(Kelvane, "read_data_from_file", lambda path: (paths.append(path), read(path))[1])
    play(host, goal=0, number=0)
    assert paths == [str(appdata) + "\\Zentaro_Roulette\\form_data.txt"]
    assert "family=columns, mode=static13," in klv(host, "Params")[0]
    assert form.stat().st_size == 0
