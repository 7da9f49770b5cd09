"""Helpers for the installer tests: each load of Add_strategy_Kelvane runs in a fresh interpreter
(the installer patches only when it is loaded), with sys._MEIPASS naming the folder to patch."""
from __future__ import annotations

import contextlib
import io
import json
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
PANEL = ROOT / "simhost" / "panel"

# Run before the import: set _MEIPASS (when given), then load; afterwards `after` runs with A bound.
_PROGRAM = """
import json, sys
folder = json.loads(sys.argv[1])
if folder is not None:
    sys._MEIPASS = folder
exec(json.loads(sys.argv[2]))
import Add_strategy_Kelvane as A
print("@@loaded", flush=True)
exec(json.loads(sys.argv[3]))
"""

# The locale that makes the platform's default encoding ASCII, so it differs from UTF-8.
ASCII_LOCALE = {"LC_ALL": "C", "PYTHONCOERCECLOCALE": "0", "PYTHONUTF8": "0"}


@dataclass
class Load:
    stdout: str
    stderr: str
    returncode: int

    @property
    def lines(self) -> list[str]:
        """What the load-time run printed."""
        return self.stdout.split("@@loaded\n", 1)[0].splitlines()

    @property
    def call_lines(self) -> list[str]:
        """What the code run after the load printed."""
        return self.stdout.split("@@loaded\n", 1)[-1].splitlines()


def load_installer(folder: Path | None, *, before: str = "", after: str = "",
                   env: dict[str, str] | None = None, cwd: Path | None = None) -> Load:
    """Loads the installer once in a new interpreter; `folder` becomes sys._MEIPASS (None: unset)."""
    full_env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), **(env or {}))
    full_env.pop("PYTHONSTARTUP", None)
    done = subprocess.run(
        [sys.executable, "-c", _PROGRAM, json.dumps(None if folder is None else str(folder)),
         json.dumps(before), json.dumps(after)],
        env=full_env, cwd=cwd, capture_output=True, text=True, timeout=600)
    return Load(done.stdout, done.stderr, done.returncode)


def installer_attributes() -> dict[str, object]:
    """code1..code4 as the module holds them (read in a process whose run finds nothing to patch)."""
    done = load_installer(Path("/nonexistent-kelvane-folder"),
                          after="print('@@' + json.dumps({k: getattr(A, k) for k in "
                                "('code1', 'code2', 'code3', 'code4')}))")
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.rsplit("@@", 1)[1])


def copy_panel(dest: Path) -> Path:
    """The stand-in host's index.html and scripts.js, copied into dest."""
    dest.mkdir(parents=True, exist_ok=True)
    for name in ("index.html", "scripts.js"):
        shutil.copyfile(PANEL / name, dest / name)
    return dest


@pytest.fixture(scope="session")
def codes() -> dict[str, str]:
    return installer_attributes()


@pytest.fixture
def panel(tmp_path: Path) -> Path:
    return copy_panel(tmp_path / "panel")


def installer_in_this_process():
    """The installer module loaded into the test process itself; when this process loads it first,
    its load-time run finds nothing to patch (sys._MEIPASS names a folder that does not exist)."""
    if "Add_strategy_Kelvane" not in sys.modules:
        had, old = hasattr(sys, "_MEIPASS"), getattr(sys, "_MEIPASS", None)
        sys._MEIPASS = "/nonexistent-kelvane-folder"
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                import Add_strategy_Kelvane  # noqa: F401
        finally:
            if had:
                sys._MEIPASS = old
            else:
                del sys._MEIPASS
    return sys.modules["Add_strategy_Kelvane"]
