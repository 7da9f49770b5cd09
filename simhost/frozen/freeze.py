# PyInstaller's build of the frozen stand-in host (host.py beside it) as one folder, with and
# without a console, from one analysis. PyInstaller reads it (copied under the name it expects)
# with FROZEN_HOST_SOURCE naming this checkout; it is no module to import:
#   host/host.exe + host/_internal/   one folder: _internal is sys._MEIPASS, where the plug-in's
#                                     two .pyd are copied in after the build, as INSTALL.txt says
#   host/host-windowed.exe            the same program without a console, as a host started from
#                                     the desktop is (sys.stdout is None), on the same bundle folder
# The page files and the sample form are data at the bundle folder's top. The standard modules the
# plug-in imports are named from scripts/windows/runtime-imports.txt (PyInstaller cannot see what
# a .pyd imports), and so are the host's own modules, which the stand-in's script does not import;
# matplotlib comes in through the stand-in's graph, as the host's own does.
# Run by scripts/windows/frozen-host.sh under Wine, where Analysis, PYZ, EXE and COLLECT are given.
# The one-file host is built there too, by the very command INSTALL.txt gives, with the stand-in's
# own options (its data files, its import path) added.
import os
from pathlib import Path

ROOT = Path(os.environ["FROZEN_HOST_SOURCE"])
SIMHOST = ROOT / "simhost"


def runtime_imports():
    names = set()
    for line in (ROOT / "scripts" / "windows" / "runtime-imports.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            names.update(line.split()[1:])
    return sorted(names)


a = Analysis(
    [str(SIMHOST / "frozen" / "host.py")],
    pathex=[str(SIMHOST), str(ROOT)],
    datas=[(str(SIMHOST / "panel" / "index.html"), "."), (str(SIMHOST / "panel" / "scripts.js"), "."),
           (str(SIMHOST / "sample_form_data.json"), ".")],
    # The host's own modules too: the stand-in's script never imports them itself.
    hiddenimports=runtime_imports() + ["Orvanta", "Graphory", "Wheelsim"],
    # Not used by the stand-in: the browser page's server and what only the demo's page step needs.
    excludes=["tkinter", "simhost.panel", "numpy.array_api", "pydoc_data"],
)
pyz = PYZ(a.pure)
one_folder = EXE(pyz, a.scripts, [], exclude_binaries=True, name="host", console=True, upx=False)
windowed = EXE(pyz, a.scripts, [], exclude_binaries=True, name="host-windowed", console=False, upx=False)
COLLECT(one_folder, windowed, a.binaries, a.datas, name="host", upx=False)
