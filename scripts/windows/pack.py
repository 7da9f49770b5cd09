"""Packs the Windows build's install tree (what `cmake --install` put into --stage: the two
.pyd, the stubs and the lab's shared host files) as a wheel for pip and as a zip for the host's
folder, into --out. The wheel also carries what scikit-build-core adds on Linux: the Python
packages of pyproject.toml's wheel.packages (the strategy lab) and the console scripts."""
from __future__ import annotations

import argparse
import base64
import csv
import hashlib
import io
import tomllib
import zipfile
from pathlib import Path

TAG = "cp312-cp312-win_amd64"
MODULES = ("Kelvane", "Add_strategy_Kelvane")
# The lab's private native table: in the wheel, inside the lab's package; never in the host's zip.
LAB_MODULES = ("kelvane_lab._native",)

# The standard modules each .pyd imports at run time, kept in one list (tests check it).
RUNTIME_IMPORTS = Path(__file__).with_name("runtime-imports.txt")

INSTALL_NOTE = """\
Kelvane {version} for the roulette host (Windows x64, its Python 3.12)
VERSION {version}

Both modules say their version too: Kelvane.__version__ and Add_strategy_Kelvane.__version__.
Which folder takes the two modules, Kelvane.cp312-win_amd64.pyd and
Add_strategy_Kelvane.cp312-win_amd64.pyd, depends on the kind of host. Close the host first.
When the host then loads Add_strategy_Kelvane, that adds the Kelvane strategy to the control
panel's index.html and scripts.js, once: later starts find it there and leave the page as it is.
Kelvane is the strategy the host then calls.

A host of one folder (host.exe beside a folder named _internal)
  Copy the two .pyd into _internal, its bundle folder (sys._MEIPASS), which holds python312.dll,
  the host's own .pyd files, index.html and scripts.js. Not beside host.exe: a frozen program does
  not look for modules there. _internal must be writable by the user who starts the host: the
  page's patch writes index.html and scripts.js there.

A host of one file (a single .exe with no _internal folder)
  It unpacks itself into a new temporary folder at every start, so nothing can be copied into it:
  its maker builds the two modules in, and it patches its page again at every start, for that
  run. Run in a folder that holds the two .pyd and the host's script (host.py here), the maker's
  PyInstaller command takes these options, with the host's own (its data files, its name) added;
  PyInstaller reads relative paths from the folder where it writes its build file, this same
  folder unless --specpath names another:

{onefile}

A host that runs an installed Python (python.exe with a Lib folder, no _internal)
  The installer patches the index.html and scripts.js that stand beside its own .pyd: copy the two
  .pyd into the folder that holds the host's page files, when that folder is on the host's import
  path (the folder of the host's own script is). The wheel in this zip,
    python -m pip install {wheel}
  puts the modules into Lib\\site-packages, where the installer would look for the page files: it
  is for a Python 3.12 of your own, for trying the modules outside the host.

A windowed host (built with --windowed or --noconsole: no console, sys.stdout is None)
  The installer's and the strategy's lines go to sys.stdout, so without one they are lost without
  a sign. The host keeps them by giving the interpreter a sys.stdout of its own before it imports
  the modules, for example a log file, first thing in its script:
    import os, sys
    if sys.stdout is None:
        sys.stdout = open(os.path.join(os.environ["APPDATA"], "host-log.txt"), "a",
                          encoding="utf-8", buffering=1)

To check that the host found them
  Open the control panel: "Kelvane" in the strategy menu, with its fields when chosen, shows that
  the host loaded the modules from where they were copied. Without it the host did not find them;
  a host with a console or a log says why there (ModuleNotFoundError: No module named ...).

What a frozen host's Python must carry
  Besides the host's own modules Orvanta, Graphory and Wheelsim, the modules import these
  standard modules:
{imports}
  A frozen host carries only the modules its own code imports (PyInstaller cannot see what a .pyd
  imports); without one of these the import stops with ModuleNotFoundError. Its maker adds them
  with PyInstaller's options
    {hidden}
  A host whose own code imports Orvanta, Graphory or Wheelsim only by name (importlib, __import__)
  names them there too: --hidden-import Orvanta --hidden-import Graphory --hidden-import Wheelsim.
  PyInstaller's warnings "Library not found: could not resolve 'api-ms-win-crt-...dll'" are
  harmless: those are the Universal C Runtime's, which Windows 10 and later carry.

The stub folders (*-stubs) are for editors and type checkers only; the host does not need them.
Both modules need only the Windows system libraries (the Universal C Runtime, present on
Windows 10 and later) and the interpreter's own python312.dll.
"""

# The one-file host's PyInstaller command begins with this word and ends with the host's script;
# scripts/windows/frozen-host.sh builds the frozen stand-in host with the very lines of INSTALL.txt.
ONEFILE_COMMAND, ONEFILE_SCRIPT = "pyinstaller", "host.py"


def runtime_imports() -> dict[str, list[str]]:
    """Module name -> the standard modules it imports, from runtime-imports.txt."""
    modules = {}
    for line in RUNTIME_IMPORTS.read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            name, *standard = line.split()
            modules[name] = standard
    return modules


def hidden_imports() -> list[str]:
    return [f"--hidden-import {n}" for n in sorted(set().union(*runtime_imports().values()))]


def onefile_lines() -> list[str]:
    """The one-file host's PyInstaller command as INSTALL.txt gives it: cmd lines joined by ^."""
    hidden = hidden_imports()
    words = ([f"{ONEFILE_COMMAND} --onefile"]
             + [f"--add-binary {mod}.cp312-win_amd64.pyd:." for mod in MODULES]
             + [" ".join(hidden[i:i + 3]) for i in range(0, len(hidden), 3)] + [ONEFILE_SCRIPT])
    return [("    " if i == 0 else "      ") + w + (" ^" if i < len(words) - 1 else "")
            for i, w in enumerate(words)]


def onefile_command(note: str) -> list[str]:
    """The arguments of the one-file command in an INSTALL.txt's text, without the command."""
    lines = note.replace("\r\n", "\n").split("\n")
    first = next(i for i, line in enumerate(lines) if line.strip().startswith(ONEFILE_COMMAND + " "))
    words = []
    for line in lines[first:]:
        words += line.replace("^", " ").split()
        if not line.rstrip().endswith("^"):
            break
    assert words[0] == ONEFILE_COMMAND and words[-1] == ONEFILE_SCRIPT, words
    return words[1:]


def wheel_name(version: str, dist_name: str = "kelvane") -> str:
    return f"{dist_name}-{version}-{TAG}.whl"


def install_note(version: str) -> str:
    imports = runtime_imports()
    listed = "\n".join(f"    {name + ':':22} {', '.join(names)}" for name, names in imports.items())
    return INSTALL_NOTE.format(version=version, wheel=wheel_name(version), imports=listed,
                               hidden=" ".join(hidden_imports()), onefile="\n".join(onefile_lines()))


def _metadata(project: dict) -> str:
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {project['version']}"]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    for dep in project.get("dependencies", []):
        lines.append(f"Requires-Dist: {dep}")
    for extra, deps in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines.extend(f"Requires-Dist: {dep}; extra == \"{extra}\"" for dep in deps)
    return "\n".join(lines) + "\n"


def _packages(tool: dict) -> list[tuple[str, bytes]]:
    """The .py files of the wheel.packages folders, each under its folder's last name."""
    members = []
    for folder in tool.get("wheel", {}).get("packages", []):
        root = Path(folder)
        for path in sorted(root.rglob("*.py")):
            if "__pycache__" not in path.parts:
                members.append(((Path(root.name) / path.relative_to(root)).as_posix(),
                                path.read_bytes()))
    return members


def _entry_points(project: dict) -> str:
    scripts = project.get("scripts", {})
    return "[console_scripts]\n" + "".join(f"{name} = {target}\n"
                                            for name, target in scripts.items())


def _record_hash(data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"sha256={digest}"


def _write_zip(path: Path, members: list[tuple[str, bytes]]) -> None:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("--onefile-command", type=Path, metavar="INSTALL_TXT",
                    help="print the one-file command's arguments in INSTALL_TXT, one a line")
    ap.add_argument("--stage", type=Path)
    ap.add_argument("--out", type=Path)
    ap.add_argument("--version")
    args = ap.parse_args()
    if args.onefile_command:
        print("\n".join(onefile_command(args.onefile_command.read_text(encoding="utf-8"))))
        return
    if args.stage is None or args.out is None or args.version is None:
        ap.error("--stage, --out and --version are needed to pack")

    pyproject = tomllib.loads(Path("pyproject.toml").read_text(encoding="utf-8"))
    project, tool = pyproject["project"], pyproject.get("tool", {}).get("scikit-build", {})
    if project["version"] != args.version:
        raise SystemExit(f"version {args.version} is not pyproject.toml's {project['version']}")
    files = sorted(p for p in args.stage.rglob("*") if p.is_file())
    installed = [(p.relative_to(args.stage).as_posix(), p.read_bytes()) for p in files]
    names = {n for n, _ in installed}
    for mod in MODULES + LAB_MODULES:
        if f"{mod.replace('.', '/')}.cp312-win_amd64.pyd" not in names:
            raise SystemExit(f"{mod}.cp312-win_amd64.pyd is not in the install tree {args.stage}")

    dist_name = project["name"].replace("-", "_")
    info = f"{dist_name}-{args.version}.dist-info"
    wheel_text = ("Wheel-Version: 1.0\nGenerator: kelvane scripts/windows/pack.py\n"
                  f"Root-Is-Purelib: false\nTag: {TAG}\n")
    packages = _packages(tool)
    members = installed + packages + [(f"{info}/METADATA", _metadata(project).encode()),
                                      (f"{info}/WHEEL", wheel_text.encode())]
    if project.get("scripts"):
        members.append((f"{info}/entry_points.txt", _entry_points(project).encode()))
    record = io.StringIO()
    writer = csv.writer(record, lineterminator="\n")
    for name, data in members:
        writer.writerow([name, _record_hash(data), len(data)])
    writer.writerow([f"{info}/RECORD", "", ""])
    members.append((f"{info}/RECORD", record.getvalue().encode()))
    wheel = args.out / wheel_name(args.version, dist_name)
    _write_zip(wheel, members)

    note = install_note(args.version).replace("\n", "\r\n").encode()
    # The host's folder takes the two modules; the lab, and the wheel that carries it, are for a
    # Python of one's own.
    lab = {name.split("/")[0] for name, _ in packages}
    _write_zip(args.out / f"{dist_name}-{args.version}-win_amd64.zip",
               [("INSTALL.txt", note)]
               + [(n, d) for n, d in installed if n.split("/")[0] not in lab]
               + [(wheel.name, wheel.read_bytes())])


if __name__ == "__main__":
    main()
