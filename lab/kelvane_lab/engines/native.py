"""The native engine: sessions played by kelvane_lab._native, the lean table in C++ driving the
strategy's own session loop with no interpreter in between. It plays the very sessions the host
engine (host_engine.py: the real Kelvane_Strategy through the host contract on the Python
table) plays, every figure the same, many times faster.

With a CMake build (KELVANE_BUILD_DIR or the lab's --build) the build's lab/native/_native* is
loaded in place of the installed module, as the Kelvane module is."""
import importlib.machinery
import importlib.util
import os
import sys
import time
from array import array
from pathlib import Path

from .._simhost.table import DEFAULT_CHIPS, DEFAULT_MAXIMA
from .result import LabResult
from .sessions import INT_COLUMNS, Sessions

MODULE = "kelvane_lab._native"


_build = None     # the run's CMake build, as the worker processes are told it


def use_build(build):
    """Loads the native module from `build` (a CMake build folder, or None for the installed
    module or KELVANE_BUILD_DIR's) when a chunk first needs it."""
    global _build
    _build = build


def native_module():
    """kelvane_lab._native: the one already loaded, else the build's, else the installed one."""
    loaded = sys.modules.get(MODULE)
    if loaded is not None:
        return loaded
    build = _build or os.environ.get("KELVANE_BUILD_DIR")
    if build:
        folder = Path(build).resolve() / "lab" / "native"
        for suffix in importlib.machinery.EXTENSION_SUFFIXES:
            path = folder / f"_native{suffix}"
            if path.exists():
                found = importlib.util.spec_from_file_location(MODULE, path)
                module = importlib.util.module_from_spec(found)
                found.loader.exec_module(module)
                sys.modules[MODULE] = module
                return module
    from .. import _native
    return _native


def play(config, first, count):
    """Sessions first .. first + count - 1 of the run, as host_engine.play plays them, on the
    native table."""
    started = time.perf_counter()
    played = native_module().play_chunk(
        list(config.options), config.base_unit, config.initial_balance, config.goal,
        config.max_loss, tuple(config.chips or DEFAULT_CHIPS),
        tuple(config.maxima or DEFAULT_MAXIMA), config.max_spins, config.recording, config.seed,
        config.stream, first, count, max(0, config.sample_paths - first))
    result = LabResult(config, chunks_done=1, chunks_total=1)
    whole = result.sessions
    columns = {name: array("q", played[name]) for name in INT_COLUMNS}
    result.sessions = Sessions.from_codes(whole.initial, whole.loss_limit, whole.goal,
                                          array("b", played["ending"]),
                                          array("b", played["limit"]), columns)
    result.paths = [(xs, ys) for xs, ys in played["paths"]]
    for name in ("max_total", "capped", "mismatches", "refused", "used_spins"):
        setattr(result, name, played[name])
    if config.recording is not None:
        result.recorded_spins = len(config.recording)
    result.elapsed = time.perf_counter() - started
    return result
