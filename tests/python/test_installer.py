"""Add_strategy_Kelvane as the host loads it: the load-time run on copies of the stand-in page, and
the three routines on temporary files. Every load runs in a fresh interpreter; only the calls that
break the routines' calling rules, which touch no file, use the module loaded in this process."""
from __future__ import annotations

import errno
import inspect
import os
import pydoc
import shutil
import tomllib
import traceback
from pathlib import Path

import pytest

from calling_rules import (PRE_CALL_ERRORS, as_function_of, assert_shows_as_a_builtin_function_of,
                           call_text, pre_call_error_of, type_error_of)
from installer_fixtures import (ASCII_LOCALE, codes, copy_panel, installer_in_this_process,  # noqa: F401
                                load_installer, panel)

VELLUMOR = '<option value="Vellumor">Vellumor</option> '
BRELLIN = ' ' * 40 + ('<input type="number" id="brellin_center_input" name="brellin_center" '
                      'placeholder="Your lucky number" min="1" max="36">')
TESSEL = "toggleTesselOptions();"
SCRIPT_ANCHOR = 'brellinInput.value = "";'

NOT_FOUND = "Target line '{}' not found in file. Code not added."


def read(path: Path) -> str:
    return path.read_bytes().decode("utf-8")


def platform_eol(text: str) -> str:
    """text as the routines write it: every line end the platform's own."""
    return text.replace("\n", os.linesep)


def expected_patch(html: str, js: str, codes: dict[str, str]) -> tuple[str, str]:
    """Where the four blocks belong in the stand-in page, worked out by hand for its layout."""
    vellumor_line = next(l for l in html.splitlines() if VELLUMOR in l)
    html = html.replace(vellumor_line + "\n", vellumor_line + codes["code1"], 1)
    brellin_at = html.index(BRELLIN)
    closing_start = html.index("\n", brellin_at) + 1
    closing = html[closing_start:html.index("\n", closing_start) + 1]
    after = closing_start + len(closing)
    html = html[:after] + codes["code2"] + closing + html[after:]
    tessel_line = next(l for l in js.splitlines() if TESSEL in l)
    js = js.replace(tessel_line + "\n", tessel_line + codes["code3"], 1)
    anchor_at = js.index(SCRIPT_ANCHOR)
    at = anchor_at
    for _ in range(3):  # past the anchor line and the two after it
        at = js.index("\n", at) + 1
    js = js[:at] + codes["code4"] + js[at:]
    return html, js


# ---- the run on the stand-in page -------------------------------------------------------------

def test_run_patches_each_place_once_and_says_nothing(panel, codes):
    html0, js0 = read(panel / "index.html"), read(panel / "scripts.js")
    done = load_installer(panel)
    assert done.returncode == 0, done.stderr
    assert done.lines == []
    assert (read(panel / "index.html"), read(panel / "scripts.js")) == tuple(
        platform_eol(t) for t in expected_patch(html0, js0, codes))
    assert read(panel / "index.html").count('<option value="Kelvane">Kelvane</option>') == 1
    assert sorted(p.name for p in panel.iterdir()) == ["index.html", "scripts.js"]  # no temporary left


def test_a_new_process_leaves_a_patched_page_alone(panel):
    load_installer(panel)
    once = (read(panel / "index.html"), read(panel / "scripts.js"))
    again = load_installer(panel)
    assert again.lines == []
    assert (read(panel / "index.html"), read(panel / "scripts.js")) == once


def test_page_patched_twice_before_is_not_patched_a_third_time(panel):
    # A page left doubly patched by a run without the check: each block stands where it goes.
    twice = "\n".join(f"A.{r}(A.file_path_{f}, A.code{i}, {a!r}{n})"
                      for i, (r, f, a, n) in enumerate([
                          ("add_code_after_line", "html", VELLUMOR, ""),
                          ("add_code_after_two_lines", "html", BRELLIN, ""),
                          ("add_code_after_line", "js", TESSEL, ""),
                          ("add_code_after_three_lines", "js", SCRIPT_ANCHOR, ", 3")], start=1))
    assert load_installer(panel, after=twice).call_lines == []
    html, js = read(panel / "index.html"), read(panel / "scripts.js")
    assert html.count('value="Kelvane"') == 2 and js.count("function toggleKelvaneOptions()") == 2
    load_installer(panel)
    assert (read(panel / "index.html"), read(panel / "scripts.js")) == (html, js)


def test_crlf_and_cr_pages_come_out_with_the_platform_line_end(tmp_path, codes):
    reference = copy_panel(tmp_path / "lf")   # written out with the platform's line ends
    load_installer(reference)
    for name, eol in (("crlf", "\r\n"), ("cr", "\r")):
        folder = copy_panel(tmp_path / name)
        for f in ("index.html", "scripts.js"):
            p = folder / f
            p.write_bytes(read(p).replace("\n", eol).encode())
        assert load_installer(folder).lines == []
        for f in ("index.html", "scripts.js"):
            assert read(folder / f) == read(reference / f), (name, f)


@pytest.mark.parametrize("change, expected", [
    # The menu anchor includes its trailing blank.
    (lambda h, j: (h.replace(VELLUMOR, VELLUMOR.rstrip()), j), [NOT_FOUND.format(VELLUMOR)]),
    # The fields anchor includes its 40 blanks; the script anchor matches at any indentation.
    (lambda h, j: (h.replace(BRELLIN, BRELLIN[2:]),
                   j.replace("        " + SCRIPT_ANCHOR, "\t" + SCRIPT_ANCHOR)), [NOT_FOUND.format(BRELLIN)]),
    (lambda h, j: (h.replace(VELLUMOR, "x").replace(BRELLIN, "x"),
                   j.replace(TESSEL, "x").replace(SCRIPT_ANCHOR, "x")),
     [NOT_FOUND.format(a) for a in (VELLUMOR, BRELLIN, TESSEL, SCRIPT_ANCHOR)]),
], ids=["menu-without-blank", "fields-indented-script-tab", "no-anchors"])
def test_missing_anchor_reports_and_leaves_that_step_undone(panel, change, expected):
    html, js = change(read(panel / "index.html"), read(panel / "scripts.js"))
    (panel / "index.html").write_text(html)
    (panel / "scripts.js").write_text(js)
    html, js = read(panel / "index.html"), read(panel / "scripts.js")   # as the platform wrote them
    done = load_installer(panel)
    assert done.returncode == 0 and done.lines == expected
    patched_html, patched_js = read(panel / "index.html"), read(panel / "scripts.js")
    assert patched_html.count('value="Kelvane"') == (VELLUMOR in html)
    assert patched_html.count('id="klv_family"') == (BRELLIN in html)
    assert patched_js.count("\ntoggleKelvaneOptions();") == (TESSEL in js)
    assert patched_js.count("function toggleKelvaneOptions()") == (SCRIPT_ANCHOR in js)
    if len(expected) == 4:
        assert (patched_html, patched_js) == (html, js)


@pytest.mark.parametrize("missing", [("index.html",), ("scripts.js",), ("index.html", "scripts.js")])
def test_missing_file_gives_one_error_line_per_step_and_the_load_succeeds(panel, missing):
    for name in missing:
        (panel / name).unlink()
    done = load_installer(panel)
    assert done.returncode == 0, done.stderr
    errors = [f"An error occurred: [Errno 2] No such file or directory: {str(panel / name)!r}"
              for name in ("index.html", "index.html", "scripts.js", "scripts.js") if name in missing]
    assert done.lines == errors
    for name in {"index.html", "scripts.js"} - set(missing):
        assert "Kelvane" in read(panel / name)


def test_without_meipass_the_files_beside_the_module_are_patched(tmp_path, panel):
    # A copy of the built module in a folder with the page: base_path is that folder.
    import importlib.util
    found = importlib.util.find_spec("Add_strategy_Kelvane")
    shutil.copy(found.origin, panel)
    elsewhere = copy_panel(tmp_path / "meipass")
    done = load_installer(None, before=f"sys.path.insert(0, {str(panel)!r})",
                          after="print(A.base_path); print(A.file_path_html); print(A.file_path_js)")
    assert done.lines == [] and done.call_lines == [str(panel), str(panel / "index.html"), str(panel / "scripts.js")]
    assert "Kelvane" in read(panel / "index.html")
    # With _MEIPASS set, the files beside the module stay as they are.
    before = read(panel / "index.html")
    load_installer(elsewhere, before=f"sys.path.insert(0, {str(panel)!r})")
    assert read(panel / "index.html") == before and "Kelvane" in read(elsewhere / "index.html")


# ---- encodings -------------------------------------------------------------------------------

@pytest.mark.posix_only("sets the default encoding through LC_ALL, which Windows ignores "
                        "(test_windows.py covers the code page)")
def test_two_routines_use_the_platform_encoding_and_one_utf8(panel):
    # Under an ASCII locale, a UTF-8 page fails the three default-encoding steps; the UTF-8 one works.
    for name in ("index.html", "scripts.js"):
        p = panel / name
        p.write_bytes(("// \u00e9t\u00e9\n" + read(p)).encode("utf-8"))
    html0 = (panel / "index.html").read_bytes()
    done = load_installer(panel, env=ASCII_LOCALE)
    assert len(done.lines) == 3
    assert all(l.startswith("An error occurred: 'ascii' codec can't decode byte 0xc3") for l in done.lines)
    assert (panel / "index.html").read_bytes() == html0
    js = read(panel / "scripts.js")
    assert js.count("function toggleKelvaneOptions()") == 1 and js.count("\ntoggleKelvaneOptions();") == 0


def test_non_utf8_file_is_an_error_for_the_utf8_routine_and_stays_untouched(tmp_path):
    p = tmp_path / "latin1.js"
    p.write_bytes('caf\xe9;\nbrellinInput.value = "";\n}\n'.encode("latin-1"))
    original = p.read_bytes()
    done = load_installer(tmp_path, after=f"A.add_code_after_three_lines({str(p)!r}, 'x();', {SCRIPT_ANCHOR!r})")
    assert done.call_lines == [("An error occurred: 'utf-8' codec can't decode byte 0xe9 in position 3: "
                              "invalid continuation byte")]
    assert p.read_bytes() == original


# ---- writes ----------------------------------------------------------------------------------

@pytest.mark.posix_only("needs a file-size rlimit (resource)")
def test_failed_write_leaves_the_original_whole(panel):
    # The file-size limit lets the original stand but stops the longer patched text part-way.
    html0 = (panel / "index.html").read_bytes()
    limit = len(html0) + 64
    done = load_installer(panel, before=f"import resource; resource.setrlimit(resource.RLIMIT_FSIZE, "
                                        f"({limit}, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))")
    assert done.returncode == 0, done.stderr
    assert done.lines and all(l == "An error occurred: [Errno 27] File too large" for l in done.lines[:2])
    assert (panel / "index.html").read_bytes() == html0
    assert sorted(p.name for p in panel.iterdir()) == ["index.html", "scripts.js"]


# os.urandom gives the same bytes `times` times (-1: always), so the replacement file's name is one
# that a file already holds.
_SAME_RANDOM_NAME = """
import os
_urandom, same = os.urandom, [{times}]
def _urandom_once_taken(n):
    if same[0] == 0:
        return _urandom(n)
    same[0] -= 1
    return bytes(n)
os.urandom = _urandom_once_taken
"""


@pytest.mark.parametrize("times, lines, patched", [
    (3, [], True),                                                          # drawn again
    (-1, ["An error occurred: [Errno 17] No usable temporary file name found"], False),  # gives up
])
def test_a_taken_temporary_name_is_never_written_over(tmp_path, times, lines, patched):
    p = tmp_path / "page.html"
    p.write_text("KEY\n")
    taken = tmp_path / f".page.html.{'00' * 8}.tmp"
    taken.write_text("someone else's")
    done = load_installer(tmp_path, before=_SAME_RANDOM_NAME.format(times=times),
                          after=f"A.add_code_after_line({str(p)!r}, '\\nB\\n', 'KEY')")
    assert done.call_lines == lines, done.stderr
    assert p.read_text() == ("KEY\nB\n" if patched else "KEY\n")
    assert taken.read_text() == "someone else's"
    assert sorted(q.name for q in tmp_path.iterdir()) == sorted([taken.name, p.name])


# os.open refuses the replacement file, as a folder the user may not write would (the tests may
# run as root, whom no folder refuses).
_REFUSED_TEMPORARY = """
import errno, os
_open = os.open
def _refusing(path, flags, *args, **kwargs):
    if os.fspath(path).endswith(".tmp"):
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), path)
    return _open(path, flags, *args, **kwargs)
os.open = _refusing
"""


@pytest.mark.parametrize("name, before", [
    ("page.html", _REFUSED_TEMPORARY),
    # the page's name is allowed, its replacement's (22 characters longer) is not
    pytest.param("p" * 240 + ".html", "", marks=pytest.mark.posix_only("a path this long is "
                                                                     "refused whole on Windows")),
], ids=["refused", "name too long"])
def test_a_temporary_file_that_cannot_be_made_is_reported_with_the_systems_error(tmp_path, name,
                                                                                 before):
    p = tmp_path / name
    p.write_text("KEY\n")
    if before:
        errno_, strerror = errno.EACCES, os.strerror(errno.EACCES)
    else:
        with pytest.raises(OSError) as made:
            os.open(tmp_path / f".{name}.{'00' * 8}.tmp", os.O_WRONLY | os.O_CREAT | os.O_EXCL)
        errno_, strerror = made.value.errno, made.value.strerror
    done = load_installer(tmp_path, before=before,
                          after=f"A.add_code_after_line({str(p)!r}, '\\nB\\n', 'KEY')")
    assert len(done.call_lines) == 1, done.stderr
    assert done.call_lines[0].startswith(f"An error occurred: [Errno {errno_}] {strerror}: ")
    assert p.read_text() == "KEY\n"
    assert [q.name for q in tmp_path.iterdir()] == [name]


@pytest.mark.posix_only("sets the default encoding through LC_ALL, which Windows ignores")
def test_unencodable_block_leaves_the_original_whole(tmp_path):
    p = tmp_path / "page.html"
    p.write_text("a\nKEY\nb\n")
    done = load_installer(tmp_path, env=ASCII_LOCALE,
                          after=f"A.add_code_after_line({str(p)!r}, '\\n\u00e9\\n', 'KEY')")
    assert done.call_lines[0].startswith("An error occurred: 'ascii' codec can't encode character '\\xe9'")
    assert p.read_text() == "a\nKEY\nb\n" and [q.name for q in tmp_path.iterdir()] == ["page.html"]


def test_unwritable_file_error_names_the_path_as_given(tmp_path):
    # The host sees the interpreter's own error, naming the path it passed (relative, through a
    # link). The child's built-in open refuses writing as a read-only file would, even for root.
    (tmp_path / "page.html").write_text("KEY\n")
    names = ["page.html", "link.html"]
    if os.name == "nt":   # making a symbolic link takes a privilege there: a second plain file
        (tmp_path / "link.html").write_text("KEY\n")
    else:
        (tmp_path / "link.html").symlink_to(tmp_path / "page.html")
    refuse_writes = (
        "import builtins\n_open = builtins.open\n"
        "def _read_only(file, mode='r', *a, **k):\n"
        "    if any(c in mode for c in 'wa+'): raise PermissionError(13, 'Permission denied', file)\n"
        "    return _open(file, mode, *a, **k)\n"
        "builtins.open = _read_only")
    calls = "\n".join(f"A.{r}({f!r}, '\\nB\\n', 'KEY')" for r, f in
                      (("add_code_after_line", "page.html"), ("add_code_after_three_lines", "link.html")))
    done = load_installer(tmp_path, before=refuse_writes, after=calls, cwd=tmp_path)
    assert done.call_lines == ["An error occurred: [Errno 13] Permission denied: 'page.html'",
                               "An error occurred: [Errno 13] Permission denied: 'link.html'"], done.stderr
    assert (tmp_path / "page.html").read_text() == "KEY\n"
    assert sorted(q.name for q in tmp_path.iterdir()) == sorted(names)


@pytest.mark.parametrize("routine, env, codec", [
    ("add_code_after_three_lines", None, "utf-8"),
    # The default encoding: ASCII by locale on POSIX; the code page on Windows (cp1252 is a
    # 'charmap' codec).
    ("add_code_after_line", *((None, "charmap") if os.name == "nt" else (ASCII_LOCALE, "ascii")))])
def test_block_with_a_lone_surrogate_fails_in_the_routines_own_encoding(tmp_path, routine, env, codec):
    p = tmp_path / "page.html"
    p.write_text("a\nKEY\nb\n")
    done = load_installer(tmp_path, env=env, after=f"A.{routine}({str(p)!r}, '\\n\\ud800\\n', 'KEY')")
    assert len(done.call_lines) == 1
    assert done.call_lines[0].startswith(f"An error occurred: '{codec}' codec can't encode character '\\ud800'")
    assert p.read_text() == "a\nKEY\nb\n"


@pytest.mark.posix_only("POSIX permission bits and symbolic links")
def test_replaced_file_keeps_its_mode_and_a_link_stays_a_link(panel):
    real = panel / "index.html"
    real.chmod(0o640)
    link_dir = panel.parent / "linked"
    link_dir.mkdir()
    (link_dir / "index.html").symlink_to(real)
    shutil.copyfile(panel / "scripts.js", link_dir / "scripts.js")
    load_installer(link_dir)
    assert (link_dir / "index.html").is_symlink()
    assert "Kelvane" in read(real) and (real.stat().st_mode & 0o777) == 0o640


# ---- the three routines called directly --------------------------------------------------------

ROUTINE_CASES = [
    # routine, call arguments after the file, file text, expected text
    ("add_code_after_line", "code_to_add='\\nB\\n', target_line='KEY'", "1\r\nxKEYx\r\n2\r\n", "1\nxKEYx\nB\n2\n"),
    ("add_code_after_two_lines", "code_to_add='B\\n', target_line='KEY'", "KEY\r\nend\r\nz", "KEY\nend\nB\nend\nz"),
    ("add_code_after_three_lines", "code_to_add='B', target_line='  KEY '", "KEY\r\n1\r\n2\r\n3", "KEY\n1\n2\nB\n3"),
    ("add_code_after_three_lines", "code_to_add='B', target_line='KEY', n=1", "KEY\n1\n", "KEY\nB\n1\n"),
]


@pytest.mark.parametrize("routine, args, text, expected", ROUTINE_CASES)
def test_routines_by_keyword_translate_line_ends(tmp_path, routine, args, text, expected):
    p = tmp_path / "f.txt"
    p.write_bytes(text.encode())
    done = load_installer(tmp_path, after=f"A.{routine}(file_path={str(p)!r}, {args})")
    assert done.call_lines == []
    assert read(p) == expected.replace("\n", os.linesep)


@pytest.mark.parametrize("routine", ["add_code_after_line", "add_code_after_two_lines",
                                     "add_code_after_three_lines"])
def test_routines_insert_again_when_called_again_and_report_by_lines(tmp_path, routine):
    p = tmp_path / "f.txt"
    p.write_text("KEY\nend\n")
    calls = "\n".join([f"A.{routine}({str(p)!r}, '\\nB\\n', 'KEY')"] * 2 + [
        f"A.{routine}({str(p)!r}, 'B\\n', 'NOPE ')",
        f"A.{routine}({str(tmp_path / 'gone.txt')!r}, 'B\\n', 'KEY')",
        f"A.{routine}({str(tmp_path)!r}, 'B\\n', 'KEY')",
        "print('returned', A.%s(%r, 'B', 'KEY'))" % (routine, str(tmp_path / "gone.txt"))])
    done = load_installer(tmp_path, after=calls)
    assert done.returncode == 0, done.stderr
    assert read(p).count("B" + os.linesep) == 2
    assert done.call_lines[0] == "Target line 'NOPE ' not found in file. Code not added."
    assert done.call_lines[1] == ("An error occurred: [Errno 2] No such file or directory: "
                                  f"{str(tmp_path / 'gone.txt')!r}")
    # Opening a folder: POSIX says what it is; Windows refuses access.
    folder_error = "[Errno 13] Permission denied" if os.name == "nt" else "[Errno 21] Is a directory"
    assert done.call_lines[2] == f"An error occurred: {folder_error}: {str(tmp_path)!r}"
    assert done.call_lines[4] == "returned None"


def test_empty_file_is_not_found_and_not_written(tmp_path):
    p = tmp_path / "empty.txt"
    p.write_bytes(b"")
    calls = "\n".join(f"A.{r}({str(p)!r}, 'B', 'KEY')" for r in
                      ("add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"))
    done = load_installer(tmp_path, after=calls)
    assert done.call_lines == ["Target line 'KEY' not found in file. Code not added."] * 3
    assert p.read_bytes() == b""


def test_only_ordinary_errors_are_trapped_and_any_path_form_works(tmp_path):
    p = tmp_path / "f.txt"
    p.write_text("KEY\n")
    calls = f"""
import os
class Broken:
    def __init__(self, error): self.error = error
    def __fspath__(self): raise self.error
A.add_code_after_line(Broken(ValueError("no path")), "x", "KEY")
A.add_code_after_line(os.fsencode({str(p)!r}), "\\nB\\n", "KEY")
A.add_code_after_three_lines({str(p)!r}, "C", "KEY", n=True)
try:
    A.add_code_after_line(Broken(KeyboardInterrupt()), "x", "KEY")
except KeyboardInterrupt:
    print("interrupt passed")
"""
    done = load_installer(tmp_path, after=calls)
    assert done.call_lines == ["An error occurred: no path", "interrupt passed"]
    assert read(p) == "KEY\nC\nB\n".replace("\n", os.linesep)


# ---- the module's edge ------------------------------------------------------------------------


def last_line_of_error(fn, *args):
    """The last line of the traceback the interpreter prints for fn(*args)'s error."""
    try:
        fn(*args)
    except BaseException as e:
        return traceback.format_exception_only(e)[-1].strip()
    raise AssertionError("no error")


INTERRUPTED_CONSOLE = ("import io\nclass Console(io.StringIO):\n"
                       "    def write(self, s): raise KeyboardInterrupt\nsys.stdout = Console()")


@pytest.mark.parametrize("before,expected", [
    # A base path that is no path: the run fails on its first path operation.
    ("sys._MEIPASS = 5", lambda: last_line_of_error(os.path.join, 5, "index.html")),
    # The missing files' error lines go to a console that is interrupted: the trap lets Ctrl+C by.
    (INTERRUPTED_CONSOLE, lambda: "KeyboardInterrupt"),
], ids=["no path", "interrupt"])
def test_an_error_of_the_load_time_run_reaches_the_importer_as_raised(tmp_path, before, expected):
    done = load_installer(tmp_path, before=before)
    assert done.stderr.splitlines()[-1] == expected()
    assert "initialization failed" not in done.stderr
    assert "direct cause" not in done.stderr and "During handling" not in done.stderr


# Python functions of the three signatures: a call that breaks their calling rules must fail with
# the very TypeError the interpreter raises for them.
def add_code_after_line(file_path, code_to_add, target_line): pass
def add_code_after_two_lines(file_path, code_to_add, target_line): pass
def add_code_after_three_lines(file_path, code_to_add, target_line, n=3): pass


SAME_SIGNATURE = {f.__name__: f for f in (add_code_after_line, add_code_after_two_lines,
                                          add_code_after_three_lines)}
CALL_ERRORS = [
    ("add_code_after_line", ("f", "B"), {}),
    ("add_code_after_line", (), {}),
    ("add_code_after_line", ("f", "B", "KEY", 3), {}),
    ("add_code_after_line", ("f", "B"), {"target": "KEY"}),
    ("add_code_after_line", ("f", "B", "KEY"), {"file_path": "f"}),
    ("add_code_after_two_lines", ("f",), {"target_line": "KEY"}),
    ("add_code_after_two_lines", ("f", "B", "KEY"), {"n": 3}),
    ("add_code_after_three_lines", ("f", "B", "KEY", 3, 4), {}),
    ("add_code_after_three_lines", ("f", "B", "KEY", 3), {"n": 3}),
    ("add_code_after_three_lines", (), {"file_path": "f", "code_to_add": "B", "m": 3}),
]


@pytest.mark.parametrize("name,args,kwargs", CALL_ERRORS, ids=[call_text(*c) for c in CALL_ERRORS])
def test_bad_calls_raise_the_interpreters_type_error(name, args, kwargs):
    A, same = installer_in_this_process(), SAME_SIGNATURE[name]
    assert inspect.signature(getattr(A, name)) == inspect.signature(same)
    expected, ours = type_error_of(same, args, kwargs), type_error_of(getattr(A, name), args, kwargs)
    assert type(ours) is TypeError and str(ours) == str(expected)
    assert ours.__cause__ is None and ours.__context__ is None


@pytest.mark.parametrize("call", PRE_CALL_ERRORS)
@pytest.mark.parametrize("name", SAME_SIGNATURE)
def test_the_interpreters_pre_call_errors_name_the_modules_function(name, call):
    A = installer_in_this_process()
    same = as_function_of("Add_strategy_Kelvane", SAME_SIGNATURE[name])
    expected, ours = pre_call_error_of(same, call), pre_call_error_of(getattr(A, name), call)
    assert str(ours) == str(expected) and str(ours).startswith(f"Add_strategy_Kelvane.{name}() ")


def test_routines_show_as_the_modules_own_and_it_has_a_version():
    A = installer_in_this_process()
    for name in SAME_SIGNATURE:
        assert_shows_as_a_builtin_function_of(A, name)
    version = tomllib.loads((Path(__file__).resolve().parents[2] / "pyproject.toml").read_text())
    assert A.__version__ == version["project"]["version"]
    assert f"VERSION\n    {A.__version__}\n" in pydoc.render_doc(A, renderer=pydoc.plaintext)
