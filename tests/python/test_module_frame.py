"""Loading the Kelvane module and the calling rules of its six functions."""
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import Kelvane

ROOT = Path(__file__).resolve().parents[2]

BINDINGS = ["Orvanta", "time", "os", "json", "datetime", "Graphory", "Wheelsim"]
FUNCTIONS = ["read_data_from_file", "process_kelvane_data", "Kelvane_Strategy",
             "Kelvane_Simulator", "Kelvane_Percentage", "Kelvane_Optimal_Base_Unit"]


def run_python(code, **env):
    """Runs code in a fresh interpreter with the same import path as this one."""
    full_env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), **env)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=full_env,
                          capture_output=True, text=True, timeout=60)


def test_load_binds_host_modules_and_facilities_in_order():
    import datetime, json, time
    names = [n for n in vars(Kelvane) if not n.startswith("__")]
    assert names == BINDINGS + FUNCTIONS
    assert Kelvane.datetime is datetime.datetime
    assert Kelvane.time is time and Kelvane.json is json and Kelvane.os is os


@pytest.mark.parametrize("missing", ["Orvanta", "Graphory", "Wheelsim"])
def test_missing_host_module_fails_the_import(missing):
    result = run_python(f"""
        import sys
        sys.modules[{missing!r}] = None   # the interpreter's way to make an import fail
        try:
            import Kelvane
        except ImportError as e:
            print("ImportError", type(e).__name__)
        else:
            print("loaded")
    """)
    assert result.stdout.split() in (["ImportError", "ImportError"],
                                     ["ImportError", "ModuleNotFoundError"]), result.stderr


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


CALL_ERRORS = [
    ("read_data_from_file", (), {"file_path": "x"}),
    ("read_data_from_file", (), {}),
    ("read_data_from_file", ("a", "b"), {}),
    ("process_kelvane_data", (), {"data": {}}),
    ("process_kelvane_data", ({}, {}), {}),
    ("Kelvane_Simulator", (1, 100, 10), {}),
    ("Kelvane_Simulator", (1, 100, 10, 50, 5), {}),
    ("Kelvane_Simulator", (1, 100, 10), {"max_los": 50}),
    ("Kelvane_Simulator", (1, 100, 10, 50), {"base_unit": 1}),
    ("Kelvane_Percentage", (1, 100, 10, 50, "u", False, "extra"), {}),
    ("Kelvane_Percentage", (1, 100, 10, 50), {}),
    ("Kelvane_Optimal_Base_Unit", ("c", "t", "EUR", 100, 10, 50), {}),
    ("Kelvane_Strategy", ("c", "t", "EUR", 1, 100, 10, 50, 0, "a@b", 1), {}),
    ("Kelvane_Strategy", ("c", "t", "EUR", 1, 100, 10, 50, 0, "a@b", 1, False), {"casino": "c"}),
]


@pytest.mark.parametrize("name,args,kwargs", CALL_ERRORS)
def test_bad_calls_are_type_errors_before_any_work(name, args, kwargs, monkeypatch):
    # Any host call would show up as a failure here: the host is gone.
    for binding in BINDINGS:
        monkeypatch.setattr(Kelvane, binding, None)
    with pytest.raises(TypeError):
        getattr(Kelvane, name)(*args, **kwargs)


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
