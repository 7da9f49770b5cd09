"""The frozen stand-in host: the program scripts/windows/frozen-host.sh freezes with PyInstaller, in
the real host's shape. At start it imports the plug-in's installer by its module name (which
patches the control page in the folder the program unpacks itself into, sys._MEIPASS), then the
strategy by its name, and runs the demonstration with it: one live session on the simulated table
with the form saved under APPDATA, then the offline functions. It knows the plug-in by its two
module names and the strategy's function names only. It never imports the host's own modules
(Orvanta, Graphory, Wheelsim) itself: only the plug-in and the demonstration do, so a freeze
carries them only when its maker names them, as INSTALL.txt says.

    host.exe --out DIR [--seed N] [--real-time] [--load-only | --no-demo] [--wait-for FILE]

Records, the e-mail file and the chart go to DIR; DIR/host.json says what a check needs: whether the
program is frozen and has a console, its bundle folder and import path, where each module was found,
the page files as they are after the start and the bundle folder's listing. --load-only stops after
the installer's run, --no-demo after the strategy's import (for a freeze without the
demonstration, which imports Orvanta itself); --wait-for makes DIR/waiting, then waits (at most a minute) until FILE exists
before that run, so that several hosts can start at once.
"""
import argparse
import importlib
import json
import os
import sys
import time
import traceback
from pathlib import Path

INSTALLER, STRATEGY = "Add_strategy_Kelvane", "Kelvane"
PAGE_FILES = ("index.html", "scripts.js")
START_WAIT_SECONDS = 60


def bundle_folder():
    """Where the page files are: the folder a frozen host unpacks itself into, else this file's."""
    return Path(getattr(sys, "_MEIPASS", Path(__file__).resolve().parent))


def wait_for(start_file, out):
    (out / "waiting").touch()   # tells the starter that this host is up
    deadline = time.monotonic() + START_WAIT_SECONDS
    while not os.path.exists(start_file):
        if time.monotonic() > deadline:
            raise TimeoutError(f"{start_file} did not appear within {START_WAIT_SECONDS} s")
        time.sleep(0.005)


def page_state(out):
    """Copies the page files out (a one-file host's folder is gone once it exits) and lists the
    bundle folder's top level."""
    folder = bundle_folder()
    (out / "page").mkdir(parents=True, exist_ok=True)
    for name in PAGE_FILES:
        (out / "page" / name).write_bytes((folder / name).read_bytes())
    return sorted(p.name for p in folder.iterdir())


def run_demo(seed, out, real_time):
    """The demonstration's steps, with the form in the user's own APPDATA, as the host saves it."""
    import demo  # the stand-in's demonstration; it finds both modules already loaded
    demo.show_functions()
    appdata = Path(os.environ["APPDATA"])
    demo.read_options(demo.place_form(appdata))
    demo.place_form(appdata)          # the session reads (and empties) the file itself
    demo.live_session(seed, out, real_time)
    demo.offline()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--real-time", action="store_true")
    parser.add_argument("--load-only", action="store_true")
    parser.add_argument("--no-demo", action="store_true")
    parser.add_argument("--wait-for")
    args = parser.parse_args()
    out = args.out.resolve()
    out.mkdir(parents=True, exist_ok=True)
    report = {"frozen": bool(getattr(sys, "frozen", False)), "meipass": getattr(sys, "_MEIPASS", None),
              "console": sys.stdout is not None, "executable": sys.executable,
              "appdata": os.environ.get("APPDATA")}
    try:
        report["path"] = list(sys.path)   # where the plug-in is looked for
        if args.wait_for:
            wait_for(args.wait_for, out)
        installer = importlib.import_module(INSTALLER)
        report["installer_file"] = installer.__file__
        report["bundle_listing"] = page_state(out)
        if not args.load_only:
            strategy = importlib.import_module(STRATEGY)
            report["strategy_file"] = strategy.__file__
            if not args.no_demo:
                run_demo(args.seed, out, args.real_time)
        report["status"] = "ok"
    except Exception:
        report["status"] = "failed"
        report["error"] = traceback.format_exc()
    (out / "host.json").write_text(json.dumps(report, indent=1), encoding="utf-8")
    if report["status"] != "ok" and sys.stderr is not None:
        sys.stderr.write(report["error"])
    return 0 if report["status"] == "ok" else 1


if __name__ == "__main__":
    sys.exit(main())
