"""Properties over arbitrary input (hypothesis), each checked against a plain Python rendering of
the rules the host relies on:

* process_kelvane_data over arbitrary JSON objects returns exactly the model's 8-tuple, or fails
  with the model's error (only ValueError can come out of a JSON object: a progression that fails
  both attempts, or a text form the interpreter refuses to make);
* every result the host may report, of any kind, is normalised and classified as the
  interpreter's int() and the dozen/column rules say, in a short live session (its Result lines);
* the session ends plainly (None, or an ordinary error of the interpreter) whatever the host answers;
* the installer's three insertion routines, over arbitrary text, blocks and anchors in real files,
  write exactly what the line rules write and print exactly their messages.

KELVANE_PROPERTY_EXAMPLES sets the number of examples per property (default 150)."""
import ast
import contextlib
import io
import os
import re
import tempfile

from hypothesis import HealthCheck, given, settings, strategies as st

import Kelvane
from simhost.scripted import ScriptedHost, install
from installer_fixtures import installer_in_this_process

EXAMPLES = int(os.environ.get("KELVANE_PROPERTY_EXAMPLES", "150"))
SETTINGS = settings(max_examples=EXAMPLES, deadline=None, derandomize=True,
                    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])


# --- process_kelvane_data ------------------------------------------------------------------------

FAMILY = ["kelvane_type", "klv_family", "type"]
PROGRESSION = ["kelvane_progression", "progression", "steps", "kelvane_steps"]
MODE = ["klv_option", "mode"]
RESET = ["kelvane_reset_losses", "reset_after_losses", "reset_losses", "reset", "klv_reset_losses"]
WAIT = ["kelvane_wait_n", "klv_wait", "wait_n", "wait"]
DUMMY_EVERY = ["kelvane_dummy_every", "wait_after", "klv_dummy_every", "x", "X"]
DUMMY_TYPE = ["kelvane_dummy_type", "wait_action", "klv_dummy_type"]
ULTIMATE = ["kelvane_ultimate_modes", "selected_modes", "klv_ultimate"]
KEYS = FAMILY + PROGRESSION + MODE + RESET + WAIT + DUMMY_EVERY + DUMMY_TYPE + ULTIMATE
_MISSING = object()


def model_process(data):
    """The extraction as the host's interpreter would run it over a decoded form."""
    def look(keys, default):
        for k in keys:
            if k in data:
                return data[k]
        return default

    def to_int(v):
        if isinstance(v, bool):
            v = int(v)
        elif isinstance(v, str):
            v = float(v)
        elif not isinstance(v, (int, float)):
            raise TypeError("not a number")
        return int(v)

    family = "columns" if str(look(FAMILY, "dozens")).strip().lower().startswith("col") else "dozens"
    prog_raw = look(PROGRESSION, [1, 2, 3, 4, 5, 6])
    try:
        v = ast.literal_eval(prog_raw) if isinstance(prog_raw, str) else prog_raw
        progression = [float(i) for i in v] if isinstance(v, (list, tuple)) else [float(v)]
    except Exception:
        progression = [float(p) for p in str(prog_raw).replace(";", ",").split(",") if p.strip()]
    if not progression:
        progression = [1, 2, 3, 4, 5, 6]
    mode = str(look(MODE, "ftw")).strip()
    reset = 0
    for k in RESET:
        if k in data:
            try:
                reset = max(0, to_int(data[k]))
                break
            except Exception:
                pass
    wait = 0
    try:
        w = look(WAIT, 0)
        if w is not None and str(w).strip() != "":
            wait = max(0, to_int(w))
    except Exception:
        wait = 0
    d = look(DUMMY_EVERY, 0)
    if d is None or str(d).strip().lower() in ("", "none", "null"):
        every = 0
    else:
        try:
            every = max(0, to_int(d) + 1)
        except Exception:
            every = 0
    dummy_type = look(DUMMY_TYPE, None)
    u = look(ULTIMATE, [])
    if isinstance(u, (list, tuple)):
        ultimate = list(u)
    elif u is None:
        ultimate = []
    else:
        ultimate = [p.strip() for p in str(u).split(",") if p.strip()]
    return (family, progression, mode, reset, wait, every, dummy_type, ultimate)


def same(a, b):
    """Equal values of equal types, NaN equal to NaN, -0.0 apart from 0.0."""
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return repr(a) == repr(b)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


NUMERIC_TEXT = st.from_regex(r"\A[ \t\u00a0]*[+-]?(\d{1,4}(\.\d{0,3})?|\.\d{1,3})([eE][+-]?\d{1,3})?[ \t]*\Z")
FORM_TEXT = st.one_of(
    st.sampled_from(["", " ", "none", " NULL ", "null", "inf", "-inf", "nan", "1e999", "1_000", "\u0661\u0662",
                     "[1, 2]", "(1, 2)", "[]", "()", "1;2;3", "1, 2, x", "1,2,abc", "'7'", "True", "None",
                     "{1: 2}", "[1, [2]]", "b'1'", "1j", "--1", "0x10", " col", "Columns", "black", "6ds",
                     "static 1&3, slut,,rarest", "ftw, ,plague", "\u3000ultimate\u2028"]),
    NUMERIC_TEXT,
    st.text(max_size=12),
)
JSON_SCALAR = st.one_of(st.none(), st.booleans(), st.integers(), st.floats(), FORM_TEXT)
JSON_VALUE = st.recursive(JSON_SCALAR, lambda inner: st.one_of(
    st.lists(inner, max_size=4), st.dictionaries(st.text(max_size=5), inner, max_size=3)), max_leaves=8)
FORMS = st.dictionaries(st.one_of(st.sampled_from(KEYS), st.text(max_size=6)), JSON_VALUE, max_size=10)


@SETTINGS
@given(FORMS)
def test_process_kelvane_data_follows_the_extraction_rules(form):
    try:
        expected = model_process(form)
    except Exception as e:
        expected = e
    try:
        got = Kelvane.process_kelvane_data(form)
    except Exception as e:  # noqa: BLE001
        assert isinstance(expected, Exception), f"raised {e!r}, the rules return {expected!r}"
        assert type(e) is type(expected), f"raised {e!r}, the rules raise {expected!r}"
        assert isinstance(e, ValueError)
        return
    assert not isinstance(expected, Exception), f"returned {got!r}, the rules raise {expected!r}"
    assert isinstance(got, tuple) and len(got) == 8
    assert same(list(got[:6]), list(expected[:6])), (got, expected)
    assert got[6] is expected[6]                      # the dummy type passes unchanged
    assert same(got[7], expected[7])
    ultimate_raw = next((form[k] for k in ULTIMATE if k in form), None)
    assert got[7] is not ultimate_raw                 # a list is copied, never shared


# --- normalising and classifying results, through a live session ----------------------------------

class Index:
    """A host value with __index__ (int() uses it)."""
    def __init__(self, n):
        self.n = n

    def __index__(self):
        return self.n

    def __repr__(self):
        return f"Index({self.n})"


class BadInt:
    """int() fails inside the value's own conversion."""
    def __int__(self):
        raise ValueError("no integer")


class WrongInt:
    """__int__ returns something that is not an integer: int() raises TypeError."""
    def __int__(self):
        return "7"


class Trunc:
    def __trunc__(self):
        return 5


ODD_RESULTS = st.sampled_from([Index(7), Index(-40), Index(2 ** 70), BadInt(), WrongInt(), object(),
                               b"17", bytearray(b" 25 "), " 17 ", "+3", "-1", "1_2", "\u0663\u0666",
                               "17.5", "", "0x10", float("nan"), float("inf"), -0.5, 36.99, 2.0 ** 80])
RESULTS = st.one_of(
    st.integers(-40, 80), st.integers(), st.booleans(), st.none(), st.floats(),
    st.from_regex(r"\A\s{0,2}[+-]?\d{1,3}\s{0,2}\Z"), st.text(max_size=6), st.binary(max_size=4),
    st.fractions(), st.decimals(), st.complex_numbers(max_magnitude=100), st.lists(st.integers(), max_size=2),
    ODD_RESULTS,
)
MODES = ["static12", "static13", "static23", "ftw", "plague", "slut", "reverse_slut", "rarest",
         "ultimate", "First and second"]


def model_normalize(x):
    if type(x) is int:
        return x
    try:
        return int(x)
    except Exception:
        return -1


def model_category(n, family):
    if family == "dozens":
        return 1 if 1 <= n <= 12 else 2 if 13 <= n <= 24 else 3 if 25 <= n <= 36 else 0
    return 0 if n == 0 else (n % 3 or 3)


class Done(Exception):
    """The scripted results ran out: the test's way to end the session."""


RESULT_LINE = re.compile(r"^\[KLV\] Result spin \d+: r=(-?\d+), cat=(\d)$")


@SETTINGS
@given(values=st.lists(RESULTS, min_size=1, max_size=30), family=st.sampled_from(["dozens", "columns"]),
       mode=st.sampled_from(MODES), waiting=st.booleans())
def test_any_result_is_normalised_and_classified(values, family, mode, waiting):
    out = io.StringIO()
    reads = []                          # (output offset at the read, value answered)
    done = Done()
    queue = list(values)

    def result_check(casino, table, k):
        if not queue:
            raise done
        value = queue.pop(0)
        reads.append((out.tell(), value))
        return value

    host = ScriptedHost(max_calls=50_000)
    host.default("result_check", result_check)
    install(Kelvane, host)
    number = [family, [], mode, 0, 1000 if waiting else 0, 1, None, ["slut", "ftw", "rarest"]]
    try:
        with contextlib.redirect_stdout(out):
            Kelvane.Kelvane_Strategy("Casino_P", "Table P", "EUR", 1, 10 ** 6, 10 ** 6, 10 ** 6, number,
                                     "p@x.org", None, False)
    except Done as e:
        assert e is done
    finally:
        host.uninstall()

    text = out.getvalue()
    offset = 0
    checked = 0
    for line in text.splitlines(keepends=True):
        m = RESULT_LINE.match(line.rstrip("\n"))
        if m:
            value = [v for at, v in reads if at <= offset][-1]
            n = model_normalize(value)
            assert (int(m[1]), int(m[2])) == (n, model_category(n, family)), (value, line)
            checked += 1
        offset += len(line)
    # The set-up reads up to 13 seed results (and the spins before the first bet read more).
    assert checked or len(values) < 20


# --- the three insertion routines ----------------------------------------------------------------


def model_routine(name, path, code_to_add, target_line, n=3):
    """The routines as the host's interpreter runs them: the same file handling, line rules and
    messages."""
    try:
        if name == "add_code_after_three_lines":
            with open(path, "r", encoding="utf-8") as f:
                lines = f.readlines()
            if not code_to_add.endswith("\n"):
                code_to_add += "\n"
            wanted = target_line.strip()
            for i, line in enumerate(lines):
                if line.strip() == wanted:
                    lines.insert(min(i + n, len(lines)), code_to_add)
                    break
            else:
                print(f"Target line '{target_line}' not found in file. Code not added.")
                return
            _write(path, lines, "utf-8")
            return
        with open(path, "r") as f:
            lines = f.readlines()
        out, found = [], False
        for i, line in enumerate(lines):
            out.append(line)
            if not found and target_line in line:
                if name == "add_code_after_line":
                    if line.endswith("\n"):
                        out[-1] = line.rstrip("\n")
                elif i + 1 < len(lines):
                    out.append(lines[i + 1])
                out.append(code_to_add)
                found = True
        if not found:
            print(f"Target line '{target_line}' not found in file. Code not added.")
            return
        _write(path, out, None)
    except Exception as e:
        print(f"An error occurred: {e}")


def _write(path, lines, encoding):
    """Writes the lines back; a failed write leaves the file as it was (the routines write a
    temporary file and rename it, which a partial write may not undo otherwise)."""
    with open(path, "rb") as f:
        before = f.read()
    try:
        with open(path, "w", encoding=encoding) as f:
            f.writelines(lines)
    except Exception:
        with open(path, "wb") as f:
            f.write(before)
        raise


# Text the default and UTF-8 encodings can both write (no lone surrogates), with many line ends
# of the three kinds and white space of the kinds strip() removes.
CHARS = st.one_of(st.sampled_from(list("\n\n\r \t\u00a0\u3000\u2028\x0c<>/=\"'ab")), st.characters(exclude_categories=["Cs"]))
TEXT = st.text(CHARS, max_size=60)
ROUTINES = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]


def same_messages(got, want):
    """Printed lines alike; a decoding error's byte position depends on how much was read at once."""
    position = re.compile(r"in position \d+(-\d+)?")
    return position.sub("in position N", got) == position.sub("in position N", want)


@st.composite
def insertions(draw):
    content = draw(st.one_of(TEXT.map(lambda t: t.encode("utf-8")), st.binary(max_size=30)))
    text = content.decode("utf-8", "replace")
    lines = text.replace("\r\n", "\n").replace("\r", "\n").splitlines(keepends=True)
    if lines and draw(st.booleans()):
        line = draw(st.sampled_from(lines))
        target = draw(st.sampled_from([line, line.strip(), " " + line.rstrip("\n") + "\t",
                                       line[len(line) // 3: len(line) // 2 + 1]]))
    else:
        target = draw(TEXT.filter(lambda t: len(t) < 12))
    code = draw(st.one_of(st.just("\nBLOCK\n"), st.just("BLOCK"), TEXT))
    return draw(st.sampled_from(ROUTINES)), content, code, target, draw(st.integers(0, 6))


@contextlib.contextmanager
def two_copies(content):
    """Two files holding `content`: one for the module's routine, one for the model's."""
    with tempfile.TemporaryDirectory() as d:
        ours, theirs = os.path.join(d, "ours.txt"), os.path.join(d, "model.txt")
        for p in (ours, theirs):
            with open(p, "wb") as f:
                f.write(content)
        yield ours, theirs


def same_bytes(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()


@SETTINGS
@given(insertions())
def test_insertion_routines_follow_the_line_rules(case):
    name, content, code, target, n = case
    A = installer_in_this_process()
    with two_copies(content) as (ours, theirs):
        args = (code, target) + ((n,) if name == "add_code_after_three_lines" else ())
        got_out, want_out = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(got_out):
            getattr(A, name)(ours, *args)
        with contextlib.redirect_stdout(want_out):
            model_routine(name, theirs, *args)
        assert same_bytes(ours, theirs)
        assert same_messages(got_out.getvalue(), want_out.getvalue())


@SETTINGS
@given(insertions())
def test_a_second_insertion_inserts_again(case):
    name, content, code, target, n = case
    A = installer_in_this_process()
    with two_copies(content) as (ours, theirs):
        args = (code, target) + ((n,) if name == "add_code_after_three_lines" else ())
        with contextlib.redirect_stdout(io.StringIO()):
            for _ in range(2):
                getattr(A, name)(ours, *args)
                model_routine(name, theirs, *args)
        assert same_bytes(ours, theirs)


# --- host answers of any kind --------------------------------------------------------------------

ORDINARY = (TypeError, ValueError, KeyError, IndexError, OverflowError, ZeroDivisionError, AttributeError,
            RecursionError, LookupError)
BINDING_MESSAGES = ("Unable to cast", "returned NULL", "error return without exception set", "Unable to convert")
ANSWER = st.recursive(
    st.one_of(st.none(), st.booleans(), st.integers(-5, 3000), st.floats(), st.text(max_size=5),
              st.sampled_from(["Old way", 0.1, 0.5, 1, 2, 5, 100, Index(2), BadInt()])),
    lambda inner: st.one_of(st.lists(inner, max_size=7), st.tuples(inner, inner),
                            st.dictionaries(st.sampled_from([0.1, 0.5, 1, 1.0, 2, 5, "1", None]), inner, max_size=3)),
    max_leaves=10)
SCRIPTED = ["get_base_units", "max_bets", "optimize_bet_placement", "find_best_combination", "can_I_bet",
            "bet_time_closed", "is_light", "format_time", "LiveGraph", "LiveGraph.update_graph"]


@SETTINGS
@given(answers=st.dictionaries(st.sampled_from(SCRIPTED), st.lists(ANSWER, min_size=1, max_size=4), max_size=5),
       family=st.sampled_from(["dozens", "columns"]), mode=st.sampled_from(MODES), live=st.booleans(),
       wait=st.sampled_from([0, 0, 2]), casino=st.sampled_from(["Casino_P", "Stake_us"]))
def test_host_answers_of_any_kind_end_the_session_plainly(answers, family, mode, live, wait, casino):
    host = ScriptedHost(max_calls=3000, seed=1, results=[5, 17, 30, 0, 12, 25, 8] * 4)
    for name, queue in answers.items():
        host.on(name, *queue)
    install(Kelvane, host)
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            Kelvane.Kelvane_Strategy(casino, "French Roulette Gold", "EUR", 1, 100.0, 5, 50,
                                     [family, [], mode, 2, wait, 1, "black", ["slut", "ftw"]],
                                     "p@x.org", None, live)
    except ORDINARY as e:
        assert not any(m in str(e) for m in BINDING_MESSAGES), repr(e)
    except Exception as e:  # noqa: BLE001 - the scripted host running out is the only other end
        assert type(e).__name__ == "ScriptExhausted", repr(e)
    finally:
        host.uninstall()
