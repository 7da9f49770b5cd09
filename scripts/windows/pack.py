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

Into the host
  Close the host and copy Kelvane.cp312-win_amd64.pyd and Add_strategy_Kelvane.cp312-win_amd64.pyd
  into the folder from which the host's Python loads its modules:
  * A host of one folder (host.exe beside a folder named _internal): into _internal, its bundle
    folder, which holds python312.dll, the host's own .pyd files, index.html and scripts.js.
    Not beside host.exe: a frozen program does not look for modules there.
  * A host of one file (a single .exe with no _internal folder) unpacks itself into a new
    temporary folder at every start: nothing can be copied into it. It has the modules only if
    its maker built them in, and then patches its page again at every start, for that run.
  * A host that runs an installed Python (python.exe with a Lib folder): into Lib\\site-packages,
    or install the wheel as below.
  Then start the host. When it loads Add_strategy_Kelvane, that adds the Kelvane strategy to the
  control panel's index.html and scripts.js (in the folder the host unpacks itself into, or else
  beside the module), once: later starts find it there and leave the page as it is. Kelvane is
  the strategy the host then calls.

To check that the host found them
  Open the control panel: "Kelvane" in the strategy menu, with its fields when chosen, shows that
  the host loaded the modules from where they were copied. Without it the host did not find them;
  a host with a console or a log says why there (ModuleNotFoundError: No module named ...).

What the host's Python must carry
  Besides the host's own modules Orvanta, Graphory and Wheelsim, the modules import these
  standard modules:
{imports}
  A frozen host carries only the standard modules its own code imports (PyInstaller cannot see
  what a .pyd imports); without one of these the import stops with ModuleNotFoundError. Its
  maker adds them with PyInstaller's options
    {hidden}

Into a Python 3.12 of your own (for trying the modules outside the host)
  python -m pip install kelvane-{version}-{tag}.whl

The stub folders (*-stubs) are for editors and type checkers only; the host does not need them.
Both modules need only the Windows system libraries (the Universal C Runtime, present on
Windows 10 and later) and the interpreter's own python312.dll.
"""


def runtime_imports() -> dict[str, list[str]]:
    """Module name -> the standard modules it imports, from runtime-imports.txt."""
    modules = {}
    for line in RUNTIME_IMPORTS.read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            name, *standard = line.split()
            modules[name] = standard
    return modules


def install_note(version: str) -> str:
    imports = runtime_imports()
    listed = "\n".join(f"    {name + ':':22} {', '.join(names)}" for name, names in imports.items())
    hidden = " ".join(f"--hidden-import {n}" for n in sorted(set().union(*imports.values())))
    return INSTALL_NOTE.format(version=version, tag=TAG, imports=listed, hidden=hidden)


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
    ap.add_argument("--stage", type=Path, required=True)
    ap.add_argument("--out", type=Path, required=True)
    ap.add_argument("--version", required=True)
    args = ap.parse_args()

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
    _write_zip(args.out / f"{dist_name}-{args.version}-{TAG}.whl", members)

    note = install_note(args.version).replace("\n", "\r\n").encode()
    # The host's folder takes the two modules; the lab is for a Python of one's own.
    lab = {name.split("/")[0] for name, _ in packages}
    _write_zip(args.out / f"{dist_name}-{args.version}-win_amd64.zip",
               [(n, d) for n, d in installed if n.split("/")[0] not in lab]
               + [("INSTALL.txt", note)])


if __name__ == "__main__":
    main()
