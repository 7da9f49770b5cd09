"""The form-data readers as the host calls them: read_data_from_file over real files in a
temporary folder, and process_kelvane_data over decoded forms."""
import json
import math

import pytest

import Kelvane

DEFAULTS = {
    "family": "dozens",
    "progression": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0],
    "mode_raw": "ftw",
    "reset_after_losses": 0,
    "wait_n": 0,
    "dummy_every": 1,
    "dummy_type_raw": None,
    "ultimate_modes_raw": [],
}
NAMES = list(DEFAULTS)
INTS = [1, 2, 3, 4, 5, 6]

# (form, the options that differ from an empty form's)
CASES = [
    ({}, {}),
    ({"Type": "columns", "MODE": "slut", "unrelated": 1}, {}),  # keys are case-sensitive
    # family: the first present key wins, even when empty
    ({"kelvane_type": "", "klv_family": "columns"}, {}),
    ({"klv_family": "Columns"}, {"family": "columns"}),
    ({"type": " COLUMN "}, {"family": "columns"}),
    ({"type": "col"}, {"family": "columns"}),
    ({"type": "\u00a0col\u3000"}, {"family": "columns"}),
    ({"type": "dozen"}, {}),
    ({"kelvane_type": None, "type": "columns"}, {}),
    # progression
    ({"steps": "1,2,4"}, {"progression": [1.0, 2.0, 4.0]}),
    ({"steps": "[1, 2, 4]"}, {"progression": [1.0, 2.0, 4.0]}),
    ({"steps": [1, 2, 4]}, {"progression": [1.0, 2.0, 4.0]}),
    ({"steps": "(1, 2)"}, {"progression": [1.0, 2.0]}),
    ({"steps": "5"}, {"progression": [5.0]}),
    ({"kelvane_progression": 5}, {"progression": [5.0]}),
    ({"steps": "'7'"}, {"progression": [7.0]}),
    ({"steps": True}, {"progression": [1.0]}),
    ({"steps": "1;2;3"}, {"progression": [1.0, 2.0, 3.0]}),
    ({"steps": "1; 2;;3;"}, {"progression": [1.0, 2.0, 3.0]}),
    ({"steps": "-1, -2.5"}, {"progression": [-1.0, -2.5]}),
    ({"steps": [2, "3"]}, {"progression": [2.0, 3.0]}),
    ({"steps": "inf"}, {"progression": [math.inf]}),
    ({"steps": "[]"}, {"progression": INTS}),
    ({"steps": ""}, {"progression": INTS}),
    ({"steps": " ; , "}, {"progression": INTS}),
    ({"steps": []}, {"progression": INTS}),
    ({"progression": "9", "steps": "1"}, {"progression": [9.0]}),
    # mode: trimmed, case kept
    ({"mode": "  Reverse Slut "}, {"mode_raw": "Reverse Slut"}),
    ({"klv_option": None, "mode": "slut"}, {"mode_raw": "None"}),
    ({"mode": 3}, {"mode_raw": "3"}),
    ({"mode": "\u2028static 1&3\u00a0"}, {"mode_raw": "static 1&3"}),
    # reset count: the first key that converts; a bad value hides nothing
    ({"kelvane_reset_losses": "abc", "reset": "4"}, {"reset_after_losses": 4}),
    ({"reset": "-3"}, {}),
    ({"reset": "2.9"}, {"reset_after_losses": 2}),
    ({"reset": " 6 "}, {"reset_after_losses": 6}),
    ({"reset": "1e1"}, {"reset_after_losses": 10}),
    ({"reset": 7.9}, {"reset_after_losses": 7}),
    ({"reset": True}, {"reset_after_losses": 1}),
    ({"reset_losses": None, "reset": 5}, {"reset_after_losses": 5}),
    ({"reset": "inf", "klv_reset_losses": 2}, {"reset_after_losses": 2}),
    ({"reset": "nan"}, {}),
    ({"reset": [3]}, {}),
    ({"reset_after_losses": 10**30}, {"reset_after_losses": 10**30}),  # a number is used as it is
    ({"klv_reset_losses": "3"}, {"reset_after_losses": 3}),  # the control panel's own field
    ({"kelvane_reset_losses": 3, "klv_reset_losses": 9}, {"reset_after_losses": 3}),
    ({"klv_reset_losses": "x", "reset": "y"}, {}),
    # wait count: the first present key, whatever its value
    ({"klv_wait": " "}, {}),
    ({"wait": "3.7"}, {"wait_n": 3}),
    ({"wait": None}, {}),
    ({"kelvane_wait_n": -2}, {}),
    ({"wait": "x"}, {}),
    ({"wait": "1e400"}, {}),
    ({"wait": True}, {"wait_n": 1}),
    ({"kelvane_wait_n": None, "wait": 5}, {}),
    ({"klv_wait": "2", "wait": 9}, {"wait_n": 2}),
    # dummy spacing: the form value plus one
    ({"x": "0"}, {"dummy_every": 1}),
    ({"X": "none"}, {"dummy_every": 0}),
    ({"x": " NULL "}, {"dummy_every": 0}),
    ({"x": ""}, {"dummy_every": 0}),
    ({"x": None}, {"dummy_every": 0}),
    ({"wait_after": 4, "x": 9}, {"dummy_every": 5}),
    ({"x": 2}, {"dummy_every": 3}),
    ({"x": -1}, {"dummy_every": 0}),
    ({"x": -5}, {"dummy_every": 0}),
    ({"x": "abc"}, {"dummy_every": 0}),
    ({"kelvane_dummy_every": 2.5}, {"dummy_every": 3}),
    # dummy type: as entered
    ({"wait_action": " Black "}, {"dummy_type_raw": " Black "}),
    ({"kelvane_dummy_type": 6, "klv_dummy_type": "black"}, {"dummy_type_raw": 6}),
    ({"klv_dummy_type": [1]}, {"dummy_type_raw": [1]}),
    # ultimate modes: a list as it is, a text split at commas
    ({"selected_modes": ["static 1&2", "Slut"]}, {"ultimate_modes_raw": ["static 1&2", "Slut"]}),
    ({"klv_ultimate": [" Slut ", "", 3]}, {"ultimate_modes_raw": [" Slut ", "", 3]}),
    ({"selected_modes": "ftw, ,plague"}, {"ultimate_modes_raw": ["ftw", "plague"]}),
    ({"selected_modes": "static 1&3, slut,,rarest"},
     {"ultimate_modes_raw": ["static 1&3", "slut", "rarest"]}),
    ({"selected_modes": None}, {}),
    ({"selected_modes": 5}, {"ultimate_modes_raw": ["5"]}),
    ({"kelvane_ultimate_modes": "", "selected_modes": "slut"}, {}),
]


@pytest.mark.parametrize("form,changed", CASES, ids=[repr(f) for f, _ in CASES])
def test_options_from_a_form(form, changed):
    expected = [changed.get(name, DEFAULTS[name]) for name in NAMES]
    got = Kelvane.process_kelvane_data(form)
    assert type(got) is tuple and list(got) == expected
    # int stays int, float stays float, the text options are str
    assert [type(v) for v in got[1]] == [type(v) for v in expected[1]]
    assert [type(v) for v in got[:6]] == [type(v) for v in expected[:6]]


def test_ultimate_list_is_a_new_list_and_the_form_is_left_as_it_was():
    modes = ["slut", "rarest"]
    form = {"selected_modes": modes, "steps": [1, 2]}
    snapshot = json.dumps(form)
    got = Kelvane.process_kelvane_data(form)
    assert got[7] == modes and got[7] is not modes
    assert json.dumps(form) == snapshot


@pytest.mark.parametrize("form,error", [
    ({"steps": "1,2,abc"}, ValueError),
    ({"steps": None}, ValueError),        # text form 'None' is no number
    ({"steps": "{1, 2}"}, ValueError),
    ({"steps": [[1]]}, ValueError),
    ([], TypeError),
    (["kelvane_type"], TypeError),
    ("kelvane_type", TypeError),
    ("", TypeError),
    (5, TypeError),
    (None, TypeError),
])
def test_extraction_errors(form, error):
    with pytest.raises(error):
        Kelvane.process_kelvane_data(form)


class Unprintable:
    def __str__(self):
        raise LookupError("no text form")


class UnlistableList(list):
    def __iter__(self):
        raise LookupError("no items")


@pytest.mark.parametrize("form,error", [
    ({"mode": Unprintable()}, LookupError),
    ({"steps": Unprintable()}, LookupError),   # the second attempt needs its text form
    ({"klv_ultimate": Unprintable()}, LookupError),
    ({"klv_ultimate": UnlistableList()}, LookupError),
    ({"mode": 10 ** 5000}, ValueError),        # beyond the interpreter's digit limit
], ids=["mode", "steps", "ultimate", "ultimate list", "mode digits"])
def test_a_value_whose_text_form_or_items_fail_ends_the_extraction(form, error):
    with pytest.raises(error):
        Kelvane.process_kelvane_data(form)


def test_conversion_error_is_the_interpreters():
    with pytest.raises(ValueError, match="could not convert string to float"):
        Kelvane.process_kelvane_data({"steps": "1,2,abc"})


@pytest.fixture
def form_file(tmp_path):
    def write(text):
        path = tmp_path / "form_data.txt"
        path.write_text(text)
        return str(path)
    return write


def test_empty_file_gives_none(form_file):
    assert Kelvane.read_data_from_file(form_file("")) is None


@pytest.mark.parametrize("text,value", [
    ('{"klv_family": "columns", "steps": [1, 2]}', {"klv_family": "columns", "steps": [1, 2]}),
    ("  [1, 2]\n", [1, 2]),
    ("null", None),
])
def test_file_holds_json(form_file, text, value):
    assert Kelvane.read_data_from_file(form_file(text)) == value


@pytest.mark.parametrize("text", ["   \n", "{not json", '{"a": 1} {"b": 2}'])
def test_invalid_json_is_the_decoders_error(form_file, text):
    with pytest.raises(json.JSONDecodeError):
        Kelvane.read_data_from_file(form_file(text))


def test_missing_file_is_the_file_systems_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        Kelvane.read_data_from_file(str(tmp_path / "form_data.txt"))


def test_file_is_closed_also_when_decoding_fails(form_file, monkeypatch):
    seen = []

    class FailingJson:
        @staticmethod
        def load(f):
            seen.append(f)
            raise RuntimeError("boom")

    monkeypatch.setattr(Kelvane, "json", FailingJson)
    with pytest.raises(RuntimeError, match="boom"):
        Kelvane.read_data_from_file(form_file('{"a": 1}'))
    assert seen and seen[0].closed and seen[0].mode == "r"


def test_file_size_comes_from_the_modules_os(form_file, monkeypatch):
    path = form_file('{"a": 1}')
    monkeypatch.setattr(Kelvane.os.path, "getsize", lambda p: 0)
    assert Kelvane.read_data_from_file(path) is None


def test_a_file_the_host_wrote_reads_into_its_options(form_file):
    form = {"kelvane_type": "columns", "kelvane_progression": "1,3,9", "klv_option": "static 1&3",
            "klv_reset_losses": "4", "klv_wait": "2", "kelvane_dummy_every": "1",
            "kelvane_dummy_type": "black", "selected_modes": ["slut", "rarest"]}
    data = Kelvane.read_data_from_file(form_file(json.dumps(form)))
    assert Kelvane.process_kelvane_data(data) == (
        "columns", [1.0, 3.0, 9.0], "static 1&3", 4, 2, 2, "black", ["slut", "rarest"])


@pytest.mark.parametrize("name", ["read_data_from_file", "process_kelvane_data"])
@pytest.mark.parametrize("args,kwargs", [
    ((), {"file_path": "x"}), ((), {"data": {}}), ((), {}), (("x", "y"), {}), (("x",), {"data": 1}),
])
def test_readers_take_one_positional_argument(name, args, kwargs, monkeypatch):
    monkeypatch.setattr(Kelvane, "os", None)  # any work would fail differently
    with pytest.raises(TypeError):
        getattr(Kelvane, name)(*args, **kwargs)


def test_the_interpreters_unicode_matches_what_the_label_rules_assume():
    # The C++ label rules trim exactly these blanks, and lower only ASCII letters, U+0130 and
    # U+212A (no other character lowers to anything ASCII). A new Unicode version must not
    # change that unnoticed.
    blanks = [*range(0x09, 0x0E), *range(0x1C, 0x21), 0x85, 0xA0, 0x1680, *range(0x2000, 0x200B),
              0x2028, 0x2029, 0x202F, 0x205F, 0x3000]
    assert [c for c in range(0x110000) if chr(c).isspace()] == blanks
    lowers_to_ascii = [c for c in range(0x80, 0x110000) if any(ord(x) < 0x80 for x in chr(c).lower())]
    assert lowers_to_ascii == [0x130, 0x212A]
    assert "\u0130".lower() == "i\u0307" and "\u212a".lower() == "k"
