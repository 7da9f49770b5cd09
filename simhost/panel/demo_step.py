"""Demo step: patches a copy of the stand-in control page with the installer, in a fresh process
(the installer runs once per process, when it is loaded)."""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
PAGE_FILES = ("index.html", "scripts.js")

# Loads the installer with sys._MEIPASS pointing at the copy, as a packaged host would.
_LOAD = "import sys; sys._MEIPASS = sys.argv[1]; import Add_strategy_Kelvane"


def patch_copy(dest_dir: os.PathLike | str) -> Path:
    """Copies index.html and scripts.js into dest_dir, runs the installer on them and returns the
    patched index.html. The installer's own lines (if any) go to this process's stdout."""
    dest = Path(dest_dir).resolve()
    dest.mkdir(parents=True, exist_ok=True)
    for name in PAGE_FILES:
        shutil.copyfile(HERE / name, dest / name)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-c", _LOAD, str(dest)], env=env, capture_output=True, text=True)
    sys.stdout.write(done.stdout)
    if done.returncode != 0:
        raise RuntimeError(f"the installer did not load:\n{done.stderr}")
    return dest / "index.html"


if __name__ == "__main__":
    page = patch_copy(sys.argv[1] if len(sys.argv) > 1 else "out/panel")
    print(f"Patched control page: {page}")
    print(f"Serve it with: {sys.executable} {HERE / 'server.py'} --page {page.parent}")
