"""Wrong kinds of arguments for every public function of both modules: the interpreter's own
TypeError, ValueError, KeyError... where the host's rules name one; otherwise a clear ordinary
exception (never SystemError, never a binding library's cast message); never a crash. The
installer's routines never raise at all: they print one error line.

Each case runs in this process against the scripted host with the clock faked; cases that are
known to bring the process down run in a child interpreter so the rest of the table still runs."""
import contextlib
import io
import os
import subprocess
import sys
import textwrap
import types

import pytest

import Kelvane
import Wheelsim
from simhost.scripted import ScriptedHost, install
from installer_fixtures import installer_in_this_process

C, T, CUR, TO = "Casino_A", "Table 1", "EUR", "p@example.org"
NUMBER = ["dozens", [], "ftw"]

# The ordinary errors a wrong value may fairly end in when the host's rules do not name one.
CLEAR = (TypeError, ValueError, KeyError, IndexError, OverflowError, ZeroDivisionError, OSError,
         RecursionError, AttributeError)
# Messages that mean a binding detail leaked out instead of the interpreter's own error.
UNCLEAR_MESSAGES = ("Unable to cast", "returned NULL", "error return without exception set",
                    "unknown error", "Unable to convert")


class Unprintable:
    """A host value whose text form cannot be made."""
    def __str__(self):
        raise LookupError("no text form")

    __repr__ = __str__


class Untruthy:
    def __bool__(self):
        raise LookupError("no truth value")


# Either outcome is sound: the value converts where it is first used, or fails there clearly.
EITHER = "returns or fails clearly"

HUGE = 10 ** 5000          # its text form exceeds the interpreter's digit limit: ValueError


def check(call, expected):
    """Runs call(); `expected` is None (returns), an exception type (raised exactly that kind),
    CLEAR (any clear ordinary error) or EITHER (returns, or any clear ordinary error)."""
    out = io.StringIO()
    try:
        with contextlib.redirect_stdout(out):
            result = call()
    except BaseException as e:  # noqa: BLE001 - the table checks the kind itself
        assert not isinstance(e, SystemError), f"SystemError: {e}"
        assert not any(m in str(e) for m in UNCLEAR_MESSAGES), f"{type(e).__name__}: {e}"
        if expected is None:
            raise
        if expected == EITHER:
            expected = CLEAR
        kinds = expected if isinstance(expected, tuple) else (expected,)
        assert isinstance(e, kinds), f"{type(e).__name__}: {e} (wanted {expected})"
        return e, out.getvalue()
    assert expected in (None, EITHER), f"returned {result!r}, wanted {expected}"
    return result, out.getvalue()


@pytest.fixture
def host(monkeypatch, tmp_path):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    h = install(Kelvane, ScriptedHost(max_calls=20_000), wheel=False)
    Wheelsim.seed(3)
    yield h
    Wheelsim.reset()
    h.uninstall()


# --- read_data_from_file -------------------------------------------------------------------------

def _file(tmp_path, name, content):
    p = tmp_path / name
    p.write_bytes(content)
    return str(p)


READ_CASES = [
    ("None", lambda d: None, TypeError),
    ("a list", lambda d: [], TypeError),
    ("a float", lambda d: 1.5, TypeError),
    ("an empty path", lambda d: "", FileNotFoundError),
    ("a missing file", lambda d: str(d / "missing.txt"), FileNotFoundError),
    ("a missing folder", lambda d: str(d / "no" / "form.txt"), FileNotFoundError),
    # A folder's size is 0 on Windows: the empty-file path, which returns.
    ("a folder", lambda d: str(d), None if os.name == "nt" else IsADirectoryError),
    ("a NUL in the path", lambda d: str(d) + "/a\0b", ValueError),
    ("bytes of a missing path", lambda d: os.fsencode(d / "missing.txt"), FileNotFoundError),
    ("blanks only", lambda d: _file(d, "blank.txt", b"  \n"), ValueError),
    ("not JSON", lambda d: _file(d, "bad.txt", b"{'a': 1}"), ValueError),
    ("truncated JSON", lambda d: _file(d, "cut.txt", b'{"a": [1, 2'), ValueError),
    # Not UTF-8, and 0x81 is one of the five bytes the code page cp1252 leaves undefined.
    ("bytes that are not text", lambda d: _file(d, "bin.txt", b'{"a": "\xff\x81"}'), ValueError),
    ("deep nesting", lambda d: _file(d, "deep.txt", b"[" * 200_000 + b"]" * 200_000), RecursionError),
    ("a number beyond the digit limit", lambda d: _file(d, "big.txt", b"9" * 5000), ValueError),
    # Values that are fine: not a form, but read as the JSON they are.
    ("a JSON list", lambda d: _file(d, "list.txt", b"[1, 2]"), None),
    ("a path object", lambda d: d / _file(d, "ok.txt", b"{}"), None),
]


@pytest.mark.parametrize("label,arg,expected", READ_CASES, ids=[c[0] for c in READ_CASES])
def test_read_data_from_file(tmp_path, label, arg, expected):
    check(lambda: Kelvane.read_data_from_file(arg(tmp_path)), expected)


# --- process_kelvane_data ------------------------------------------------------------------------

PROCESS_CASES = [
    # not a JSON object: keys cannot be looked up
    ("a list", [], TypeError),
    ("a list of pairs", [["mode", "slut"]], TypeError),
    ("a text", "klv_option", TypeError),
    ("a number", 5, TypeError),
    ("a float", 1.5, TypeError),
    ("None", None, TypeError),
    ("True", True, TypeError),
    ("bytes", b"{}", TypeError),
    ("an object", object(), TypeError),
    # the progression fails both attempts
    ("steps with a word", {"steps": "1,2,abc"}, ValueError),
    ("steps null", {"steps": None}, ValueError),
    ("steps a list with a word", {"steps": [1, "x"]}, ValueError),
    ("steps an object", {"steps": {"a": 1}}, ValueError),
    ("steps true text", {"steps": "True, x"}, ValueError),
    ("family beyond the digit limit", {"type": HUGE}, ValueError),
    # lenient: every other bad value falls back
    ("non-text keys", {1: 2, None: 3, (1, 2): 4}, None),
    ("a read-only mapping", types.MappingProxyType({"mode": " slut "}), None),
    ("wild values", {"reset": [1], "wait": {}, "x": [], "kelvane_type": [], "mode": {"a": 1},
                     "klv_ultimate": {"a": 1}, "wait_action": object()}, None),
    ("infinite and NaN counts", {"reset": "inf", "wait": float("nan"), "x": "-inf"}, None),
    ("huge counts", {"reset": HUGE, "wait": -HUGE}, None),
    ("lone surrogates", {"mode": "\ud800slut", "type": "col\udfff", "klv_ultimate": "\ud800,ftw"}, None),
]


@pytest.mark.parametrize("label,data,expected", PROCESS_CASES, ids=[c[0] for c in PROCESS_CASES])
def test_process_kelvane_data(label, data, expected):
    result, _ = check(lambda: Kelvane.process_kelvane_data(data), expected)
    if expected is None:
        assert isinstance(result, tuple) and len(result) == 8


def run_child(code):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=600)


# A value whose text form fails must end the extraction with that error, as str() would. These
# once brought the process down (a failed text form was used as if made), so they run in a child.
CRASHING_FORMS = [
    ("mode beyond the digit limit", "{'mode': 10 ** 5000}", "ValueError"),
    ("steps beyond the digit limit", "{'steps': 10 ** 5000}", "ValueError"),
    ("ultimate beyond the digit limit", "{'klv_ultimate': 10 ** 5000}", "ValueError"),
    ("mode without a text form", "{'mode': Unprintable()}", "LookupError"),
    ("steps without a text form", "{'steps': Unprintable()}", "LookupError"),
]


@pytest.mark.parametrize("label,form,expected", CRASHING_FORMS, ids=[c[0] for c in CRASHING_FORMS])
def test_process_kelvane_data_value_without_text_form(label, form, expected):
    done = run_child(f"""
        import Kelvane
        class Unprintable:
            def __str__(self):
                raise LookupError("no text form")
        try:
            Kelvane.process_kelvane_data({form})
        except Exception as e:
            print(type(e).__name__)
        else:
            print("returned")
    """)
    assert done.returncode == 0, f"child died with {done.returncode}: {done.stderr[-500:]}"
    assert done.stdout.split() == [expected]


# --- Kelvane_Strategy ----------------------------------------------------------------------------

def strategy(**changes):
    args = dict(casino=C, table=T, currency=CUR, base_unit=1, initial_balance=100.0, goal=3,
                max_loss=50, number=list(NUMBER), to_addr=TO, version=None, liveStats=False)
    args.update(changes)
    return lambda: Kelvane.Kelvane_Strategy(**args)


STRATEGY_CASES = [
    # the option list
    ("number empty", {"number": []}, IndexError),
    ("number None", {"number": None}, TypeError),
    ("number a float", {"number": 2.5}, TypeError),
    ("number a map without item 0", {"number": {"a": 1}}, KeyError),
    ("number an object", {"number": object()}, TypeError),
    ("number 0 without APPDATA", {"number": 0, "__no_appdata__": True}, KeyError),
    ("number 0 with a bad form file", {"number": 0, "__form__": "{nope"}, ValueError),
    ("number 0 with a list form", {"number": 0, "__form__": "[1, 2]"}, TypeError),
    ("number 0 with a bad progression", {"number": 0, "__form__": '{"steps": "1,x"}'}, ValueError),
    ("number with wild items", {"number": [None, None, None, [], {}, object(), Unprintable(), 5]}, None),
    ("number with one item", {"number": ["columns"]}, None),
    # money of the wrong kind
    ("base unit a text", {"base_unit": "1"}, EITHER),
    ("base unit None", {"base_unit": None}, CLEAR),
    ("initial balance None", {"initial_balance": None}, TypeError),
    ("initial balance a text", {"initial_balance": "100"}, TypeError),
    ("goal None", {"goal": None}, TypeError),
    ("goal a list", {"goal": [3]}, TypeError),
    ("max loss a text", {"max_loss": "50"}, TypeError),
    ("max loss complex", {"max_loss": 50j}, TypeError),
    ("liveStats without a truth value", {"liveStats": Untruthy()}, LookupError),
    # numbers at the edges: any outcome but a crash or a hang
    ("base unit NaN", {"base_unit": float("nan")}, EITHER),
    ("base unit infinite", {"base_unit": float("inf")}, EITHER),
    ("base unit beyond 64 bits", {"base_unit": 10 ** 30}, EITHER),
    ("initial balance infinite", {"initial_balance": float("-inf")}, EITHER),
    ("initial balance beyond 64 bits", {"initial_balance": 10 ** 30}, EITHER),
    ("goal NaN", {"goal": float("nan")}, EITHER),
    ("max loss beyond 64 bits", {"max_loss": -10 ** 30}, EITHER),
]


@pytest.mark.parametrize("label,changes,expected", STRATEGY_CASES, ids=[c[0] for c in STRATEGY_CASES])
def test_kelvane_strategy(host, monkeypatch, tmp_path, label, changes, expected):
    changes = dict(changes)
    if changes.pop("__no_appdata__", False):
        monkeypatch.delenv("APPDATA")
    form = changes.pop("__form__", None)
    if form is not None:
        (tmp_path / "Zentaro_Roulette").mkdir()
        (tmp_path / "Zentaro_Roulette" / "form_data.txt").write_text(form)
    check(strategy(**changes), expected)


def test_kelvane_strategy_host_values_of_any_kind_pass_through(host):
    # casino, table, currency, to_addr and version are only handed to the host: any value works.
    odd = [object(), 3, None]
    check(strategy(casino=odd[0], table=odd[1], currency=odd[2], to_addr=b"x", version=odd), None)
    assert all(args[0] is odd[0] for name, args, _ in host.calls
               if name in ("can_I_bet", "result_check", "max_bets"))


# --- the offline functions -----------------------------------------------------------------------

MONEY_CASES = [
    ("a text", "10", CLEAR),
    ("None", None, CLEAR),
    ("a list", [10], CLEAR),
    ("complex", 10j, CLEAR),
    ("an object", object(), CLEAR),
]
POSITIONS = ["base_unit", "initial_balance", "goal", "max_loss"]


@pytest.mark.parametrize("position", POSITIONS)
@pytest.mark.parametrize("label,value,expected", MONEY_CASES, ids=[c[0] for c in MONEY_CASES])
def test_kelvane_simulator(host, position, label, value, expected):
    args = dict(base_unit=1, initial_balance=100, goal=10, max_loss=50)
    args[position] = value
    check(lambda: Kelvane.Kelvane_Simulator(**args), expected)


@pytest.mark.parametrize("position", POSITIONS)
@pytest.mark.parametrize("label,value,expected", MONEY_CASES[:3], ids=[c[0] for c in MONEY_CASES[:3]])
def test_kelvane_percentage(host, position, label, value, expected):
    args = dict(base_unit=1, initial_balance=100, goal=10, max_loss=50)
    args[position] = value
    check(lambda: Kelvane.Kelvane_Percentage(username=object(), already_checked=True, **args), expected)


EDGE_NUMBERS = [float("nan"), float("inf"), float("-inf"), True, 10 ** 30, -10 ** 30]


@pytest.mark.parametrize("position", POSITIONS)
@pytest.mark.parametrize("number", EDGE_NUMBERS, ids=repr)
def test_kelvane_simulator_edge_numbers(host, position, number):
    args = dict(base_unit=1, initial_balance=100, goal=10, max_loss=50)
    args[position] = number
    result, _ = check(lambda: Kelvane.Kelvane_Simulator(**args), EITHER)
    assert isinstance(result, BaseException) or result in ("yes", "no")


def test_percentage_tests_already_checked_for_truth_only(host):
    error, _ = check(lambda: Kelvane.Kelvane_Percentage(1, 100, 10, 50, "u", Untruthy()), LookupError)
    assert str(error) == "no truth value"


class Uncomparable:
    def __eq__(self, other):
        raise LookupError("cannot compare")

    __hash__ = object.__hash__


def test_a_wheel_of_the_wrong_kind(host):
    # Only membership in 1-12 or 25-36 counts: any other value is a loss, so the session is lost.
    for spin in ("7", None, [7], 7.5j, 7.0001, object()):
        Wheelsim.use(lambda spin=spin: spin)
        result, _ = check(lambda: Kelvane.Kelvane_Simulator(1, 100, 10, 50), None)
        assert result == "no", spin
    # A comparison that fails passes its error on unchanged.
    Wheelsim.use(Uncomparable)
    check(lambda: Kelvane.Kelvane_Simulator(1, 100, 10, 50), LookupError)


OPTIMAL_CASES = [
    ("initial balance a text", {"initial_balance": "100"}, CLEAR),
    ("goal None", {"goal": None}, CLEAR),
    ("chips None", {"__chips__": None}, TypeError),
    ("chips a number", {"__chips__": 5}, TypeError),
    ("a chip of text", {"__chips__": ["1"]}, CLEAR),
    ("no chips", {"__chips__": []}, CLEAR),
]


@pytest.mark.parametrize("label,changes,expected", OPTIMAL_CASES, ids=[c[0] for c in OPTIMAL_CASES])
def test_kelvane_optimal_base_unit(host, label, changes, expected):
    changes = dict(changes)
    if "__chips__" in changes:
        host.default("get_base_units", changes.pop("__chips__"))
    args = dict(casino=C, table=T, currency=CUR, initial_balance=100, goal=10, max_loss=50,
                username="u")
    args.update(changes)
    check(lambda: Kelvane.Kelvane_Optimal_Base_Unit(**args), expected)


# --- the installer's routines --------------------------------------------------------------------


ROUTINES = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]
# (label, arguments with FILE standing for a real file holding the anchor)
ROUTINE_CASES = [
    ("path None", (None, "x\n", "anchor")),
    ("path a list", ([], "x\n", "anchor")),
    ("path missing", ("/nonexistent-kelvane/f.txt", "x\n", "anchor")),
    ("path a NUL", ("a\0b", "x\n", "anchor")),
    ("block None", ("FILE", None, "anchor")),
    ("block bytes", ("FILE", b"x\n", "anchor")),
    ("block a number", ("FILE", 5, "anchor")),
    ("anchor None", ("FILE", "x\n", None)),
    ("anchor a list", ("FILE", "x\n", ["anchor"])),
    ("block unprintable", ("FILE", Unprintable(), "anchor")),
]


@pytest.mark.parametrize("routine", ROUTINES)
@pytest.mark.parametrize("label,args", ROUTINE_CASES, ids=[c[0] for c in ROUTINE_CASES])
def test_insertion_routines_report_and_never_raise(tmp_path, routine, label, args):
    f = tmp_path / "page.txt"
    f.write_text("head\nanchor\ntail\n")
    args = tuple(str(f) if a == "FILE" else a for a in args)
    result, printed = check(lambda: getattr(installer_in_this_process(), routine)(*args), None)
    assert result is None
    assert printed.count("\n") == 1 and printed.startswith("An error occurred: "), printed
    assert f.read_text() == "head\nanchor\ntail\n"


@pytest.mark.parametrize("n", ["3", None, 1.5, [3], Unprintable()])
def test_three_lines_count_of_the_wrong_kind_is_reported(tmp_path, n):
    f = tmp_path / "page.js"
    f.write_text("a\nanchor\nb\n")
    _, printed = check(lambda: installer_in_this_process().add_code_after_three_lines(str(f), "x\n", "anchor", n), None)
    assert printed.startswith("An error occurred: ") and printed.count("\n") == 1, printed
    assert f.read_text() == "a\nanchor\nb\n"


@pytest.mark.parametrize("n", [True, 0, -1, -10 ** 30, 10 ** 30])
def test_three_lines_any_integer_count_works(tmp_path, n):
    f = tmp_path / "page.js"
    f.write_text("a\nanchor\nb\n")
    _, printed = check(lambda: installer_in_this_process().add_code_after_three_lines(str(f), "x\n", "anchor", n), None)
    assert printed == "" and f.read_text().count("x\n") == 1


def test_wrong_argument_counts_are_type_errors():
    A = installer_in_this_process()
    for call in (lambda: A.add_code_after_line("f", "x"), lambda: A.add_code_after_two_lines(),
                 lambda: A.add_code_after_three_lines("f", "x", "a", 3, 4),
                 lambda: A.add_code_after_line("f", "x", "a", target="b")):
        with pytest.raises(TypeError):
            call()
