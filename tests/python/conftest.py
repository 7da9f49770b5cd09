"""Puts the stand-in host on the import path, and a CMake build's modules when
KELVANE_BUILD_DIR names one (otherwise the modules installed in the interpreter are used).
Registers the platform markers: posix_only(reason) for a test of a POSIX facility that Windows
does not have, windows_only(reason) for a test of the host platform's own behaviour."""
import os
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "simhost"))

_build = os.environ.get("KELVANE_BUILD_DIR")
if _build:
    for sub in ("strategy", "installer"):
        sys.path.insert(0, str(Path(_build).resolve() / sub))


ON_WINDOWS = sys.platform == "win32"


def pytest_configure(config):
    config.addinivalue_line("markers", "posix_only(reason): needs a POSIX facility that Windows "
                            "lacks (rlimits, permission bits, signals to a child, /proc, LC_ALL); "
                            "skipped on Windows")
    config.addinivalue_line("markers", "windows_only(reason): tests the Windows platform's own "
                            "behaviour; skipped elsewhere")


def pytest_collection_modifyitems(config, items):
    for item in items:
        for name, applies, label in (("posix_only", not ON_WINDOWS, "POSIX only"),
                                     ("windows_only", ON_WINDOWS, "Windows only")):
            mark = item.get_closest_marker(name)
            if mark is not None and not applies:
                reason = mark.args[0] if mark.args else mark.kwargs.get("reason", "")
                item.add_marker(pytest.mark.skip(reason=f"{label}: {reason}"))


@pytest.fixture(autouse=True)
def _lab_commands_write_in_a_folder_of_their_own(request, tmp_path_factory, monkeypatch):
    """A lab command writes its files under out/ of the working folder (the JSON and the report
    page by default): in a lab test that folder is a temporary one, not the checkout."""
    if request.module.__name__.startswith(("test_lab", "test_strategy_lab")):
        monkeypatch.chdir(tmp_path_factory.mktemp("cwd"))
