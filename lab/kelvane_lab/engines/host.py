"""The Kelvane module for the lab's own processes, loaded with private stand-ins of the host's
modules.

Kelvane imports `Orvanta`, `Graphory` and `Wheelsim` when it loads and keeps them as its own
attributes, which the lab rebinds to its lean table for each run (engines/table.py: bound). So the
stand-ins sit in sys.modules only for the length of that import and are taken out again: an
interpreter that merely has the lab installed has no top-level host modules, and a process that
already has the host's own (the tests' simhost) keeps them.

KELVANE_BUILD_DIR (or the lab's --build) names a CMake build whose strategy/Kelvane* is imported
in place of the installed module; worker processes read the same setting."""
import os
import random
import sys
import types
from pathlib import Path

HOST_MODULES = ("Orvanta", "Graphory", "Wheelsim")


class NotAtTheTable(RuntimeError):
    """A host operation called outside a lab run (the table binds the real ones)."""


def _unbound(name):
    def operation(*args, **kwargs):
        raise NotAtTheTable(f"Orvanta.{name} is only available while the lab plays a session")
    operation.__name__ = name
    return operation


def _stand_in(name):
    module = types.ModuleType(name, f"The strategy lab's private stand-in for the host's {name}.")
    if name == "Orvanta":
        module.__getattr__ = _unbound
    elif name == "Graphory":
        module.LiveGraph = _unbound("LiveGraph")
    else:
        wheel = random.Random()
        module.spin_wheel = lambda: int(wheel.random() * 37)
    return module


def build_folder(build=None):
    """The strategy folder of the CMake build named by `build` or KELVANE_BUILD_DIR, or None."""
    build = build or os.environ.get("KELVANE_BUILD_DIR")
    return str(Path(build).resolve() / "strategy") if build else None


def kelvane_module(build=None):
    """The Kelvane module: the one already loaded in this process, else the build's (see
    build_folder), else the installed one, imported beside the private stand-ins."""
    loaded = sys.modules.get("Kelvane")
    if loaded is not None:
        return loaded
    folder = build_folder(build)
    if folder and folder not in sys.path:
        sys.path.insert(0, folder)
    added = [name for name in HOST_MODULES if name not in sys.modules]
    for name in added:
        sys.modules[name] = _stand_in(name)
    try:
        import Kelvane
    finally:
        for name in added:
            sys.modules.pop(name, None)
    return Kelvane
