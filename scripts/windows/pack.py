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
It writes both files back with Windows line ends (CRLF) throughout, whatever line ends they had.
Kelvane is the strategy the host then calls.

A host of one folder (host.exe beside a folder named _internal)
  Copy the two .pyd into _internal, its bundle folder (sys._MEIPASS), which holds python312.dll,
  the host's own .pyd files, index.html and scripts.js. Not beside host.exe: a frozen program does
  not look for modules there. _internal must be writable by the user who starts the host: the
  page's patch writes index.html and scripts.js there. The frozen program must carry the modules
  listed under "What a frozen host's Python must carry" below.

A host of one file (a single .exe with no _internal folder)
  It unpacks itself into a new temporary folder at every start, so nothing can be copied into it:
  its maker builds the two modules in, and it patches its page again at every start, for that
  run. The maker's PyInstaller command takes these options, with the host's own (its data files,
  its name, its --paths) added before its script, host.py here. Run it in the folder that holds
  the two .pyd, in cmd.exe:

{onefile_cmd}

  or in PowerShell (the same command; a backtick ends each line but the last):

{onefile_powershell}

  The .pyd are named by full paths (%CD% in cmd.exe, $PWD in PowerShell: the folder the command
  runs in), so the command holds with --specpath too; PyInstaller reads a relative path of its
  own options from the folder of its build file (the --specpath folder, else the current one).
  The last three --hidden-import options, of the host's own modules {host_modules},
  are needed whenever the host's own code does not import them itself with an import statement
  (a host that never uses them, or imports them only by name through importlib or __import__):
  Kelvane imports all three when it loads, and PyInstaller cannot see that. They do no harm
  otherwise. PyInstaller finds them where the host's script imports them from (its folder, or a
  folder named with the host's --paths).

A host that runs an installed Python (python.exe with a Lib folder, no _internal)
  The installer patches the index.html and scripts.js that stand beside its own .pyd: copy the two
  .pyd into the folder that holds the host's page files, and make sure that folder is on the
  host's import path ahead of Lib\\site-packages:
  - without a python312._pth file beside python.exe, the folder of the host's own script is on
    the path (first): put the page files' folder there, or name it in PYTHONPATH;
  - with a python312._pth file (the embeddable build has one), only the folders it lists are on
    the path, and neither the script's folder nor PYTHONPATH is: add a line with the page files'
    folder (a full path, or one relative to python.exe's folder) to python312._pth; the folders
    it lists come before Lib\\site-packages.
  To see which copy the host's Python finds, without running the installer:
    python -c "import importlib.util as u; print(u.find_spec('Add_strategy_Kelvane').origin)"
  A copy from Lib\\site-packages (where the wheel installs) finds no page files beside it: it
  prints "An error occurred: [Errno 2] ..." for index.html and scripts.js and patches nothing.
  The wheel in this zip,
    python -m pip install {wheel}
  is for a Python 3.12 of your own, for trying the modules outside the host. Besides the two
  modules it installs their stubs (Kelvane-stubs, Add_strategy_Kelvane-stubs), the strategy lab
  (the package kelvane_lab, with its own native module kelvane_lab\\_native.cp312-win_amd64.pyd,
  about 1 MB) and its command, Scripts\\kelvane-lab.exe. pip uninstall kelvane removes them all.

A windowed host (built with --windowed or --noconsole: no console, sys.stdout and sys.stderr None)
  The installer's and the strategy's lines go to sys.stdout and a traceback to sys.stderr, so
  without them they are lost without a sign. The host keeps them by giving the interpreter its
  own before it imports the modules, for example a log file, first thing in its script:
    import os, sys
    if sys.stdout is None or sys.stderr is None:
        log = open(os.path.join(os.environ["APPDATA"], "host-log.txt"), "a",
                   encoding="utf-8", buffering=1)
        if sys.stdout is None:
            sys.stdout = log
        if sys.stderr is None:
            sys.stderr = log

To check that the host found them
  Open the control panel: "Kelvane" in the strategy menu, with its fields when chosen, shows that
  the host loaded the modules from where they were copied. Without it the host did not find them;
  a host with a console or a log says why there (ModuleNotFoundError: No module named ...).

What a frozen host's Python must carry
  Besides the host's own modules {host_modules}, the modules import these
  standard modules:
{imports}
  A frozen host carries only the modules its own code imports (PyInstaller cannot see what a .pyd
  imports); without one of these the import stops with ModuleNotFoundError. Its maker adds them
  with PyInstaller's options
    {hidden}
  and the host's own modules too, unless its own code imports them with an import statement:
    {hidden_host}
  PyInstaller's warnings "Library not found: could not resolve 'api-ms-win-crt-...dll'" are
  harmless: those are the Universal C Runtime's, which Windows 10 and later carry.

Type checking (editors, mypy, pyright): the folder stubs in this zip holds Kelvane.pyi and
Add_strategy_Kelvane.pyi. Name it to the checker (set MYPYPATH=<this zip's folder>\\stubs for
mypy, or pyright's "stubPath"). The host does not need them. The wheel installs them as the stub
packages Kelvane-stubs and Add_strategy_Kelvane-stubs, which a checker finds in site-packages by
itself (a *-stubs folder named in MYPYPATH is not read).
Both modules need only the Windows system libraries (the Universal C Runtime, present on
Windows 10 and later) and the interpreter's own python312.dll.
"""

# The one-file host's PyInstaller command, as INSTALL.txt gives it for cmd.exe and for PowerShell:
# it begins with these words and ends with the host's script. scripts/windows/frozen-host.sh runs
# the cmd.exe lines as written and checks that the PowerShell lines say the same.
ONEFILE_COMMAND, ONEFILE_SCRIPT = "python -m PyInstaller", "host.py"
HOST_MODULES = ("Orvanta", "Graphory", "Wheelsim")
# Per shell: the character that continues a line, and the variable that names the current folder.
SHELLS = {"cmd": ("^", "%CD%"), "powershell": ("`", "$PWD")}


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


def hidden_host_imports() -> list[str]:
    return [f"--hidden-import {n}" for n in HOST_MODULES]


def onefile_lines(shell: str) -> list[str]:
    """The one-file host's PyInstaller command as INSTALL.txt gives it for SHELL, a line a word group."""
    more, here = SHELLS[shell]
    hidden = hidden_imports() + hidden_host_imports()
    words = ([f"{ONEFILE_COMMAND} --onefile"]
             + [f'--add-binary "{here}\\{mod}.cp312-win_amd64.pyd:."' for mod in MODULES]
             + [" ".join(hidden[i:i + 3]) for i in range(0, len(hidden), 3)] + [ONEFILE_SCRIPT])
    return [("    " if i == 0 else "      ") + w + (f" {more}" if i < len(words) - 1 else "")
            for i, w in enumerate(words)]


def onefile_block(note: str, shell: str) -> list[str]:
    """The lines of SHELL's one-file command in an INSTALL.txt's text, as they stand there."""
    more = SHELLS[shell][0]
    lines = note.replace("\r\n", "\n").split("\n")
    starts = [i for i, line in enumerate(lines) if line.strip().startswith(ONEFILE_COMMAND + " ")]
    for first in starts:
        block = []
        for line in lines[first:]:
            block.append(line)
            if not line.endswith(more):
                break
        if len(block) > 1 and block[0].endswith(more):
            return block
    raise ValueError(f"INSTALL.txt holds no one-file command continued with {more!r}")


def onefile_words(note: str, shell: str, folder: str) -> list[str]:
    """The arguments of SHELL's one-file command in an INSTALL.txt's text, without the command, as
    that shell hands them over when run in FOLDER: a line continues when its last character is
    the shell's continuation character (nothing may follow it), double quotes group a word, and
    the shell's current-folder variable is replaced by FOLDER."""
    more, here = SHELLS[shell]
    text = " ".join(line[:-1] if line.endswith(more) else line for line in onefile_block(note, shell))
    words, word, quoted, started = [], "", False, False
    for ch in text + " ":
        if ch == '"':
            quoted, started = not quoted, True
        elif ch == " " and not quoted:
            if started:
                words.append(word.replace(here, folder))
            word, started = "", False
        else:
            word, started = word + ch, True
    if quoted:
        raise ValueError(f"an unclosed quote in the {shell} command")
    command = ONEFILE_COMMAND.split()
    if words[:len(command)] != command or words[-1] != ONEFILE_SCRIPT:
        raise ValueError(f"the {shell} command is not {ONEFILE_COMMAND} ... {ONEFILE_SCRIPT}: {words}")
    return words[len(command):]


def zip_name(installed: str) -> str:
    """Where an installed file goes in the zip: a stub package's Kelvane-stubs/__init__.pyi as
    stubs/Kelvane.pyi, which a type checker reads from a folder it is told of (it reads a *-stubs
    package only from site-packages); anything else where it was installed."""
    top, _, rest = installed.partition("/")
    if not top.endswith("-stubs"):
        return installed
    if rest != "__init__.pyi":
        raise SystemExit(f"{installed}: a stub package of more than its __init__.pyi")
    return f"stubs/{top.removesuffix('-stubs')}.pyi"


def wheel_name(version: str, dist_name: str = "kelvane") -> str:
    return f"{dist_name}-{version}-{TAG}.whl"


def install_note(version: str) -> str:
    imports = runtime_imports()
    listed = "\n".join(f"    {name + ':':22} {', '.join(names)}" for name, names in imports.items())
    return INSTALL_NOTE.format(version=version, wheel=wheel_name(version), imports=listed,
                               hidden=" ".join(hidden_imports()), hidden_host=" ".join(hidden_host_imports()),
                               host_modules=", ".join(HOST_MODULES[:-1]) + " and " + HOST_MODULES[-1],
                               onefile_cmd="\n".join(onefile_lines("cmd")),
                               onefile_powershell="\n".join(onefile_lines("powershell")))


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


# What a package folder may hold that is built, not shipped as it is: the native modules are
# packed from the build, and byte code is made where the package is installed.
BUILT_SUFFIXES = (".pyc", ".pyo", ".so", ".pyd", ".dll")


def _packages(tool: dict) -> list[tuple[str, bytes]]:
    """Every file of the wheel.packages folders (modules, templates, data files), each under its
    folder's last name, as the Linux wheel's build ships them."""
    members = []
    for folder in tool.get("wheel", {}).get("packages", []):
        root = Path(folder)
        for path in sorted(p for p in root.rglob("*") if p.is_file()):
            if "__pycache__" not in path.parts and path.suffix not in BUILT_SUFFIXES:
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
                    help="print the one-file command's arguments in INSTALL_TXT, one a line, as --shell "
                         "hands them over in --folder (with --lines: its lines as written)")
    ap.add_argument("--shell", choices=sorted(SHELLS), default="cmd")
    ap.add_argument("--folder", default=".")
    ap.add_argument("--lines", action="store_true")
    ap.add_argument("--stage", type=Path)
    ap.add_argument("--out", type=Path)
    ap.add_argument("--version")
    args = ap.parse_args()
    if args.onefile_command:
        note = args.onefile_command.read_text(encoding="utf-8")
        shown = onefile_block(note, args.shell) if args.lines else onefile_words(note, args.shell, args.folder)
        print("\n".join(shown))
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
               + [(zip_name(n), d) for n, d in installed if n.split("/")[0] not in lab]
               + [(wheel.name, wheel.read_bytes())])


if __name__ == "__main__":
    main()
