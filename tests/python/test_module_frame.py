"""Loading the Kelvane module and the calling rules of its six functions."""
import inspect
import json
import pydoc
import os
import subprocess
import sys
import textwrap
import tomllib
from pathlib import Path

import pytest

import Kelvane
from calling_rules import (PRE_CALL_ERRORS, as_function_of, assert_shows_as_a_builtin_function_of,
                           call_text, pre_call_error_of, type_error_of)

ROOT = Path(__file__).resolve().parents[2]
PACKAGE_VERSION = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["version"]

BINDINGS = ["Orvanta", "time", "os", "json", "datetime", "Graphory", "Wheelsim"]
FUNCTIONS = ["read_data_from_file", "process_kelvane_data", "Kelvane_Strategy",
             "Kelvane_Simulator", "Kelvane_Percentage", "Kelvane_Optimal_Base_Unit"]


def run_python(code, **env):
    """Runs code in a fresh interpreter with the same import path as this one."""
    full_env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), **env)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=full_env,
                          capture_output=True, text=True, timeout=600)


def test_load_binds_host_modules_and_facilities_in_order():
    import datetime, json, time
    names = [n for n in vars(Kelvane) if not n.startswith("__")]
    assert names == BINDINGS + FUNCTIONS
    assert Kelvane.datetime is datetime.datetime
    assert Kelvane.time is time and Kelvane.json is json and Kelvane.os is os


@pytest.mark.parametrize("how", ["absent", "None in sys.modules"])
@pytest.mark.parametrize("missing", ["Orvanta", "Graphory", "Wheelsim"])
def test_missing_host_module_fails_the_import_with_the_interpreters_own_error(missing, how):
    # The other two host modules are there; the missing one is not on the path at all, or the
    # host has put None in sys.modules. The plain import's error is the expected one.
    result = run_python(f"""
        import json, sys, types
        sys.path[:] = [p for p in sys.path if p != {str(ROOT / "simhost")!r}]
        for name in ("Orvanta", "Graphory", "Wheelsim"):
            sys.modules[name] = types.ModuleType(name)
        del sys.modules[{missing!r}]
        if {how!r} == "None in sys.modules":
            sys.modules[{missing!r}] = None

        def described(e):
            return [type(e).__name__, str(e), e.name, repr(e.__cause__), repr(e.__context__)]
        try:
            import {missing}
        except ImportError as e:
            plain = described(e)
        try:
            import Kelvane
        except ImportError as e:
            ours = described(e)
        print(json.dumps([plain, ours, "Kelvane" in sys.modules]))
    """)
    plain, ours, loaded = json.loads(result.stdout)
    assert ours == plain and not loaded
    assert plain[0] == "ModuleNotFoundError" and plain[2:] == [missing, "None", "None"]


def test_loading_runs_nothing_else():
    # A host whose every attribute lookup is recorded: loading must not touch it.
    result = run_python("""
        import sys, types
        touched = []
        class Spy(types.ModuleType):
            def __getattr__(self, name):
                touched.append((self.__name__, name))
                raise AttributeError(name)
        for name in ("Orvanta", "Graphory", "Wheelsim"):
            sys.modules[name] = Spy(name)
        import Kelvane
        print([t for t in touched if not t[1].startswith("__")])
    """)
    assert result.stdout.strip() == "[]", result.stderr


# Python functions of the six signatures: a call that breaks their calling rules must fail with
# the very TypeError the interpreter raises for them (its text differs between versions).
def read_data_from_file(file_path, /): pass
def process_kelvane_data(data, /): pass
def Kelvane_Strategy(casino, table, currency, base_unit, initial_balance, goal, max_loss, number,
                     to_addr, version, liveStats): pass
def Kelvane_Simulator(base_unit, initial_balance, goal, max_loss): pass
def Kelvane_Percentage(base_unit, initial_balance, goal, max_loss, username,
                       already_checked=False): pass
def Kelvane_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss,
                              username): pass


SAME_SIGNATURE = {f.__name__: f for f in (read_data_from_file, process_kelvane_data,
                                          Kelvane_Strategy, Kelvane_Simulator, Kelvane_Percentage,
                                          Kelvane_Optimal_Base_Unit)}
STRATEGY_ARGS = ("c", "t", "EUR", 1, 100, 10, 50, 0, "a@b", 1, False)

CALL_ERRORS = [
    ("read_data_from_file", (), {"file_path": "x"}),            # positional-only by keyword
    ("read_data_from_file", ("x",), {"file_path": "x"}),
    ("read_data_from_file", (), {}),
    ("read_data_from_file", ("a", "b"), {}),
    ("process_kelvane_data", (), {"data": {}}),
    ("process_kelvane_data", ({}, {}), {}),
    ("process_kelvane_data", ({},), {"extra": 1}),
    ("Kelvane_Simulator", (1, 100, 10), {}),                    # one missing
    ("Kelvane_Simulator", (1,), {}),                            # several missing
    ("Kelvane_Simulator", (1, 100, 10, 50, 5), {}),             # one too many
    ("Kelvane_Simulator", (1, 100, 10, 50), {"x": 1}),          # unknown keyword
    ("Kelvane_Simulator", (1, 100, 10), {"max_los": 50}),       # misspelt keyword
    ("Kelvane_Simulator", (1, 100, 10, 50), {"base_unit": 1}),  # given twice
    ("Kelvane_Simulator", (1, 100, 10), {"base_unit": 1}),
    ("Kelvane_Simulator", (), {"goal": 10, "max_loss": 50}),
    ("Kelvane_Percentage", (1, 100, 10, 50, "u", False, "extra"), {}),
    ("Kelvane_Percentage", (1, 100, 10, 50), {}),
    ("Kelvane_Percentage", (1, 2, 3), {}),
    ("Kelvane_Percentage", (1, 100, 10, 50), {"already_checked": True}),
    ("Kelvane_Percentage", (1, 100, 10, 50, "u", False), {"already_checked": True}),
    ("Kelvane_Optimal_Base_Unit", ("c", "t", "EUR", 100, 10, 50), {}),
    ("Kelvane_Optimal_Base_Unit", ("c", "t", "EUR", 100, 10, 50, "u"), {"username": "u"}),
    ("Kelvane_Optimal_Base_Unit", ("c", "t", "EUR", 100, 10, 50, "u", 1, 2), {}),
    ("Kelvane_Strategy", STRATEGY_ARGS[:10], {}),
    ("Kelvane_Strategy", STRATEGY_ARGS, {"casino": "c"}),
    ("Kelvane_Strategy", STRATEGY_ARGS + (None,), {}),
    ("Kelvane_Strategy", (), {"casino": "c", "live_stats": True}),
]


@pytest.mark.parametrize("name,args,kwargs", CALL_ERRORS, ids=[call_text(*c) for c in CALL_ERRORS])
def test_bad_calls_raise_the_interpreters_type_error_before_any_work(name, args, kwargs, monkeypatch):
    same = SAME_SIGNATURE[name]
    assert inspect.signature(getattr(Kelvane, name)) == inspect.signature(same)
    expected = type_error_of(same, args, kwargs)
    # Any host call would show up as a failure here: the host is gone.
    for binding in BINDINGS:
        monkeypatch.setattr(Kelvane, binding, None)
    ours = type_error_of(getattr(Kelvane, name), args, kwargs)
    assert type(ours) is TypeError and str(ours) == str(expected)
    assert ours.__cause__ is None and ours.__context__ is None


@pytest.mark.parametrize("call", PRE_CALL_ERRORS)
@pytest.mark.parametrize("name", FUNCTIONS)
def test_the_interpreters_pre_call_errors_name_the_modules_function(name, call):
    same = as_function_of("Kelvane", SAME_SIGNATURE[name])
    expected, ours = pre_call_error_of(same, call), pre_call_error_of(getattr(Kelvane, name), call)
    assert str(ours) == str(expected) and str(ours).startswith(f"Kelvane.{name}() ")


def test_functions_show_as_the_modules_own_and_it_has_a_version():
    for name in FUNCTIONS:
        assert_shows_as_a_builtin_function_of(Kelvane, name)
    assert Kelvane.__version__ == PACKAGE_VERSION
    assert f"VERSION\n    {PACKAGE_VERSION}\n" in pydoc.render_doc(Kelvane, renderer=pydoc.plaintext)


def test_a_failing_call_compiles_and_execs_nothing_after_the_first():
    done = run_python("""
        import sys, Kelvane
        events = []
        def bad_call():
            try:
                Kelvane.Kelvane_Simulator(1, 100, 10)
            except TypeError as e:
                return str(e)
        def type_error_inside():
            def spin_wheel():
                raise TypeError("the host's own")
            Kelvane.Wheelsim.spin_wheel = spin_wheel
            try:
                Kelvane.Kelvane_Simulator(1, 100, 10, 50)
            except TypeError as e:
                return str(e)
        first = bad_call(), type_error_inside()
        sys.addaudithook(lambda event, args: events.append(event))
        again = bad_call(), type_error_inside()
        print(first == again, first[0], [e for e in events if e in ("compile", "exec")])
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["True", "Kelvane_Simulator()", "missing", "1", "required",
                                   "positional", "argument:", "'max_loss'", "[]"]


def test_a_type_error_from_inside_a_call_passes_unchanged(monkeypatch):
    error = TypeError("the host's own")

    def spin_wheel():
        raise error
    monkeypatch.setattr(Kelvane.Wheelsim, "spin_wheel", spin_wheel)
    with pytest.raises(TypeError) as caught:
        Kelvane.Kelvane_Simulator(1, 100, 10, 50)
    assert caught.value is error and caught.value.__context__ is None


def test_rebound_attribute_is_obeyed(monkeypatch, tmp_path):
    # The readers open files through the module's bindings when they run, not at load.
    calls = []

    class FakeJson:
        @staticmethod
        def load(f):
            calls.append("load")
            return {"stub": True}

    monkeypatch.setattr(Kelvane, "json", FakeJson)
    path = tmp_path / "form.txt"
    path.write_text('{"real": true}')
    result = Kelvane.read_data_from_file(str(path))
    assert calls == ["load"] and result == {"stub": True}


def test_help_shows_signatures_and_a_line_each():
    for name in FUNCTIONS:
        doc = getattr(Kelvane, name).__doc__
        first, _, rest = doc.partition("\n")
        assert first.startswith(name + "(")
        assert rest.strip(), name
    assert "file_path" in Kelvane.read_data_from_file.__doc__.splitlines()[0]
    assert "already_checked: object = False" in Kelvane.Kelvane_Percentage.__doc__


def test_stub_ships_beside_the_module():
    stub = Path(Kelvane.__file__).parent / "Kelvane.pyi"
    if not stub.exists():
        stub = ROOT / "strategy" / "Kelvane.pyi"   # a CMake build tree keeps it in the sources
    text = stub.read_text()
    for name in FUNCTIONS:
        assert f"def {name}(" in text
