"""The standard modules each module imports, when loaded and in each of its public functions, are
exactly those scripts/windows/runtime-imports.txt lists (which INSTALL.txt gives the host's makers
and the frozen stand-in host is built with). A fresh interpreter runs every function through its
main paths under an import hook that records the imports the module itself asks for: those made
while no other import is running, from the frame that called into the module (so neither what an
imported module imports in turn nor what the stand-in host's own code imports counts)."""
from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from installer_fixtures import installer_in_this_process

ROOT = Path(__file__).resolve().parents[2]
LIST_FILE = ROOT / "scripts" / "windows" / "runtime-imports.txt"
HOST_MODULES = {"Orvanta", "Graphory", "Wheelsim"}
ALWAYS_THERE = {"builtins", "sys"}
HARNESS = "<runtime-imports>"

_CHILD = r'''
import builtins, json, os, shutil, sys
from pathlib import Path

work = Path(sys.argv[1])
seen, phase, outer = {}, [None], []
_import = builtins.__import__

def _asked_by_the_module():
    caller = sys._getframe(2).f_code.co_filename
    if not outer:                             # a call from here into one of the module's functions
        return caller == HARNESS
    # While the module loads, its init function asks through the import machinery's frame.
    return outer == [phase[0].split(".")[0]] and caller.startswith("<frozen importlib._bootstrap")

def _recording(name, globals=None, locals=None, fromlist=(), level=0):
    if phase[0] and _asked_by_the_module():
        seen.setdefault(phase[0], set()).add(name)
    outer.append(name)
    try:
        return _import(name, globals, locals, fromlist, level)
    finally:
        outer.pop()

import Orvanta, Graphory, Wheelsim           # the host's modules, loaded before any plug-in
from simhost import backend
from simhost.faketime import FakeTime
builtins.__import__ = _recording

def run(module, name, *calls):
    phase[0] = module + "." + name
    seen[phase[0]] = set()
    for call in calls:
        try:
            call()
        except Exception:
            pass                              # an error path is a path too
    phase[0] = None

def load(module):
    phase[0] = module + ".load"
    seen[phase[0]] = set()
    outer.append(module)                      # not recorded itself: its init function's imports are
    try:
        _import(module)
    finally:
        outer.pop()
        phase[0] = None

load("Kelvane")
K = sys.modules["Kelvane"]
K.time = FakeTime()
form = json.loads(Path(SAMPLE).read_text())
appdata = work / "appdata"
(appdata / "Zentaro_Roulette").mkdir(parents=True)
os.environ["APPDATA"] = str(appdata)
form_file = appdata / "Zentaro_Roulette" / "form_data.txt"
def put(text):
    form_file.write_text(text)
    return str(form_file)
run("Kelvane", "read_data_from_file",
    lambda: K.read_data_from_file(put(json.dumps(form))),
    lambda: K.read_data_from_file(put("{'klv_family': 'columns'}")),
    lambda: K.read_data_from_file(put("not a form")),
    lambda: K.read_data_from_file(put("")),
    lambda: K.read_data_from_file(str(work / "missing.txt")),
    lambda: K.read_data_from_file(str(work)))
run("Kelvane", "process_kelvane_data",
    lambda: K.process_kelvane_data(form),
    lambda: K.process_kelvane_data(dict(form, kelvane_progression="[1, 3, 9]")),
    lambda: K.process_kelvane_data(dict(form, kelvane_progression="1; x")),
    lambda: K.process_kelvane_data({}),
    lambda: K.process_kelvane_data([1]))
def session(number, live, **host):
    backend.install(backend.SimulatedHost(seed=7, balance=100, output_dir=str(work / "out"), **host))
    put(json.dumps(form))
    K.Kelvane_Strategy("Stake_us", "French table", "EUR", 1, 100, 10, 50, number, "a@b.c", "v", live)
run("Kelvane", "Kelvane_Strategy",
    lambda: session(0, True, light_polls=2),
    lambda: session(["columns", [1, 3, 9], "plague", 3, 2, 2, "Six DS", ["ftw", "rarest"]], False),
    lambda: session(["dozens", [1, 3, 9, 27, 81, 243], "ultimate", 0, 0, 1, "Black", []], True),
    lambda: session(0, False, max_spins=3))
run("Kelvane", "Kelvane_Simulator",
    lambda: K.Kelvane_Simulator(1, 100, 10, 50), lambda: K.Kelvane_Simulator(0, 100, 10, 50),
    lambda: K.Kelvane_Simulator("x", 100, 10, 50))
run("Kelvane", "Kelvane_Percentage", lambda: K.Kelvane_Percentage(1, 100, 10, 50, "u"),
    lambda: K.Kelvane_Percentage(1, 100, 10, 50, "u", True))
run("Kelvane", "Kelvane_Optimal_Base_Unit",
    lambda: K.Kelvane_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50, "u"))

panel = work / "panel"
shutil.copytree(PANEL, panel)
(panel / ".Add_strategy_Kelvane.lock").touch()
os.utime(panel / ".Add_strategy_Kelvane.lock", (0, 0))   # left by a crashed start: removed
sys._MEIPASS = str(panel)
load("Add_strategy_Kelvane")
A = sys.modules["Add_strategy_Kelvane"]
page = str(panel / "index.html")
run("Add_strategy_Kelvane", "add_code_after_line",
    lambda: A.add_code_after_line(page, "\nX\n", "Kelvane"),
    lambda: A.add_code_after_line(page, "\nX\n", "no such line"),
    lambda: A.add_code_after_line(str(work / "missing.html"), "\nX\n", "a"))
run("Add_strategy_Kelvane", "add_code_after_two_lines",
    lambda: A.add_code_after_two_lines(page, "\nX\n", "Kelvane"),
    lambda: A.add_code_after_two_lines(str(work / "missing.html"), "\nX\n", "a"))
run("Add_strategy_Kelvane", "add_code_after_three_lines",
    lambda: A.add_code_after_three_lines(page, "\nX\n", "Kelvane", 3),
    lambda: A.add_code_after_three_lines(page, "\nX\n", "Kelvane", 0),
    lambda: A.add_code_after_three_lines(str(work / "missing.html"), "\nX\n", "a", 3))
builtins.__import__ = _import
print("@@" + json.dumps({k: sorted(v) for k, v in seen.items()}))
'''


def listed() -> dict[str, set[str]]:
    modules = {}
    for line in LIST_FILE.read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            name, *standard = line.split()
            modules[name] = set(standard)
    return modules


@pytest.fixture(scope="module")
def imports(tmp_path_factory) -> dict[str, dict[str, set[str]]]:
    """module -> phase (load or function name) -> the modules it imported itself."""
    work = tmp_path_factory.mktemp("imports")
    code = (f"HARNESS = {HARNESS!r}\nSAMPLE = {str(ROOT / 'simhost' / 'sample_form_data.json')!r}\n"
            f"PANEL = {str(ROOT / 'simhost' / 'panel')!r}\nexec(compile({_CHILD!r}, HARNESS, 'exec'))")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), MPLBACKEND="Agg")
    env.pop("PYTHONSTARTUP", None)
    done = subprocess.run([sys.executable, "-c", code, str(work)], env=env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0 and "@@" in done.stdout, done.stderr[-3000:]
    found: dict[str, dict[str, set[str]]] = {}
    for phase, names in json.loads(done.stdout.rsplit("@@", 1)[1]).items():
        module, name = phase.split(".", 1)
        found.setdefault(module, {})[name] = set(names)
    return found


def test_every_public_function_was_run(imports):
    import Kelvane
    A = installer_in_this_process()
    public = {"Kelvane": {n for n in dir(Kelvane) if callable(getattr(Kelvane, n)) and not n.startswith("_")
                          and getattr(Kelvane, n).__module__ == "Kelvane"},
              "Add_strategy_Kelvane": {n for n in dir(A) if n.startswith("add_code_")}}
    for module, names in public.items():
        assert names and names <= set(imports[module]), (module, names - set(imports[module]))


def test_each_module_imports_exactly_the_standard_modules_listed(imports):
    expected = listed()
    assert set(expected) == set(imports)
    for module, phases in imports.items():
        standard = set().union(*phases.values()) - HOST_MODULES - ALWAYS_THERE
        unlisted = {n: sorted(p for p, names in phases.items() if n in names) for n in standard - expected[module]}
        assert not unlisted, (f"{module} imports standard modules that {LIST_FILE.name} does not list "
                              f"(module: where): {unlisted}")
        assert expected[module] <= standard, (f"{LIST_FILE.name} lists modules {module} no longer "
                                              f"imports: {sorted(expected[module] - standard)}")


def test_the_strategy_binds_its_host_modules_at_load(imports):
    assert HOST_MODULES <= imports["Kelvane"]["load"]
