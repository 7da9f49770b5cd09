"""The lab's layers point one way: engines, then the player, the statistics, the report, the
commands and cli.py. Every import of every module (those inside functions too) is read with ast:
none reaches a higher layer, and none closes a circle."""
import ast
from pathlib import Path

import pytest

LAB = Path(__file__).resolve().parents[2] / "lab" / "kelvane_lab"
# Lowest first. The package's own __init__ and the stand-in host's shared parts lie under all.
LAYERS = ["kelvane_lab", "kelvane_lab._simhost", "kelvane_lab.engines", "kelvane_lab.play",
          "kelvane_lab.stats", "kelvane_lab.report", "kelvane_lab.commands", "kelvane_lab.cli",
          "kelvane_lab.__main__"]


def _name(path):
    parts = ["kelvane_lab", *path.relative_to(LAB).with_suffix("").parts]
    return ".".join(parts[:-1] if parts[-1] == "__init__" else parts)


MODULES = {_name(path): path for path in sorted(LAB.rglob("*.py"))}


def _imports(name):
    """The lab's modules `name` imports, as full names (a package's names resolved to its
    modules where they are modules)."""
    path = MODULES[name]
    package = name if path.name == "__init__.py" else name.rpartition(".")[0]
    found = set()
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
        if isinstance(node, ast.Import):
            bases = [(alias.name, ()) for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            base = node.module or ""
            if node.level:
                up = package.split(".")[:len(package.split(".")) - node.level + 1]
                base = ".".join(up + ([base] if base else []))
            bases = [(base, [alias.name for alias in node.names])]
        else:
            continue
        for base, names in bases:
            if not base.startswith("kelvane_lab"):
                continue
            subs = [f"{base}.{n}" for n in names if f"{base}.{n}" in MODULES]
            found.update(subs or [base])
    return {m for m in found if m in MODULES and m != name}


def _layer(name):
    return max(k for k, layer in enumerate(LAYERS) if name == layer or
               name.startswith(layer + ".") and layer != "kelvane_lab")


GRAPH = {name: _imports(name) for name in MODULES}


def test_every_module_is_in_a_layer_and_the_layers_are_folders():
    assert {_layer(name) for name in MODULES} == set(range(len(LAYERS)))
    assert {name for name in MODULES if name.count(".") <= 1} == set(LAYERS)


@pytest.mark.parametrize("name", sorted(MODULES))
def test_no_import_runs_up_a_layer(name):
    upward = sorted(m for m in GRAPH[name] if _layer(m) > _layer(name))
    assert upward == [], f"{name} imports from a higher layer"


def test_no_import_circle():
    state, path, circles = {}, [], []

    def visit(name):
        state[name] = "open"
        path.append(name)
        for target in sorted(GRAPH[name]):
            if state.get(target) == "open":
                circles.append(path[path.index(target):] + [target])
            elif target not in state:
                visit(target)
        path.pop()
        state[name] = "done"

    for name in sorted(GRAPH):
        if name not in state:
            visit(name)
    assert circles == []


def test_the_checker_sees_imports_inside_functions_and_relative_ones():
    assert "kelvane_lab.engines.native" in GRAPH["kelvane_lab.engines"]   # inside a function
    assert "kelvane_lab.play.chunks" in GRAPH["kelvane_lab.play.player"]
    assert "kelvane_lab.engines" in GRAPH["kelvane_lab.play.chunks"]       # from .. import engines


def test_the_door_is_short_and_the_player_is_one():
    assert len((LAB / "cli.py").read_text(encoding="utf-8").splitlines()) < 200
    def using(word):
        return [name for name, path in MODULES.items() if word in path.read_text(encoding="utf-8")]
    assert using("import multiprocessing") == ["kelvane_lab.play.pool"]
    assert using("from distributed import") == ["kelvane_lab.play.cluster"]
