"""Puts the stand-in host on the import path, and a CMake build's modules when
KELVANE_BUILD_DIR names one (otherwise the modules installed in the interpreter are used)."""
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "simhost"))

_build = os.environ.get("KELVANE_BUILD_DIR")
if _build:
    for sub in ("strategy", "installer"):
        sys.path.insert(0, str(Path(_build).resolve() / sub))
