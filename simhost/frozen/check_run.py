"""Checks what one run of the frozen stand-in host (host.py) left in its output folder, for
scripts/test-frozen-host.sh; run on this machine's own Python, with Wine's prefix to find the
host's Windows folders. Prints one line saying what the run printed and left, or the faults and
exits 1.

    check_run.py OUT --prefix WINEPREFIX --pristine BUNDLE [--load-only | --no-demo] [--no-console]
                 [--bundle BUNDLE] [--unpacked] [--built-apart] [--together] [--not-found]

OUT holds host.json, page/ and stdout.txt (the run's standard output); --pristine is a bundle
folder as built, never run; --bundle the one-folder bundle the run used; --unpacked says the run
was a one-file host, whose unpacked folder must be gone once it exited; --built-apart that it was
frozen apart from the pristine bundle (its bundle's listing is not compared); --no-demo that the run
stopped after importing the strategy; --together that other
hosts started on the same bundle at once (so the bundle's listing is judged after all have ended);
--not-found that the modules were put beside the exe, where a frozen host does not find them."""
from __future__ import annotations

import argparse
import csv
import email
import json
import sys
from pathlib import Path, PureWindowsPath

PANEL = Path(__file__).resolve().parents[1] / "panel"
LOCK = ".Add_strategy_Kelvane.lock"
# What the installer adds, each of which must stand once in the patched files.
ONCE = {"index.html": ['<option value="Kelvane">Kelvane</option>', 'id="klv_family_container"',
                       'id ="klv_option_container"', 'id="klv_ultimate_mode_container"',
                       'id="klv_reset_losses_container"'],
        "scripts.js": ["function toggleKelvaneOptions"]}
CALL_LINE = "toggleKelvaneOptions();"
CONSOLE_LINES = ("=== Kelvane's functions", "=== Live session", "[KLV] Spin ", "  outcome ",
                 "  Kelvane_Simulator(", "  Kelvane_Percentage -> ", "  Kelvane_Optimal_Base_Unit -> ")


def unix_path(windows: str, prefix: Path) -> Path:
    p = PureWindowsPath(windows)
    drive = p.drive.upper()
    root = Path("/") if drive == "Z:" else prefix / f"drive_{drive[0].lower()}"
    return root.joinpath(*p.parts[1:])


def page_faults(name: str, data: bytes) -> list[str]:
    faults = []
    if data.count(b"\n") != data.count(b"\r\n") or b"\r\r" in data:
        faults.append(f"{name}: not CRLF throughout")
    text = data.decode("utf-8")
    lines = text.split("\r\n")
    for marker in ONCE[name]:
        if text.count(marker) != 1:
            faults.append(f"{name}: {marker!r} stands {text.count(marker)} times, not once")
    if name == "scripts.js" and [line.strip() for line in lines].count(CALL_LINE) != 1:
        faults.append(f"{name}: the line {CALL_LINE!r} is not there once")
    rest = iter(lines)   # the original lines are all still there, in their order
    if not all(any(line == other for other in rest) for line in (PANEL / name).read_text().splitlines()):
        faults.append(f"{name}: lines of the original page are missing or out of order")
    return faults


def check(args) -> tuple[list[str], str]:
    out, prefix = args.out, args.prefix
    if not (out / "host.json").is_file():
        printed = (out / "stdout.txt").read_text(errors="replace") if (out / "stdout.txt").is_file() else ""
        return [f"the host wrote no host.json (it did not run to its end); it printed:\n{printed[-2000:]}"], ""
    report = json.loads((out / "host.json").read_text(encoding="utf-8"))
    if args.not_found:
        missing = "ModuleNotFoundError: No module named 'Add_strategy_Kelvane'"
        if report.get("status") == "ok" or missing not in report.get("error", ""):
            return [f"the host did not stop with {missing}: {report.get('error')}"], ""
        return [], f"stopped with {missing}, as INSTALL.txt says"
    if report.get("status") != "ok":
        return [f"the host failed:\n{report.get('error')}"], ""
    faults = []
    meipass = report["meipass"]
    expected_console = not args.no_console
    if not report["frozen"] or not meipass:
        faults.append("not frozen, or no sys._MEIPASS")
    if report["console"] != expected_console:
        faults.append(f"sys.stdout is {'set' if report['console'] else 'None'}")
    inside = [k for k in ("installer_file", "strategy_file") if k in report]
    for key in inside:
        if PureWindowsPath(report[key]).parent != PureWindowsPath(meipass):
            faults.append(f"{key} {report[key]} is not in the bundle folder {meipass}")
    if not all(PureWindowsPath(meipass) in (PureWindowsPath(p), *PureWindowsPath(p).parents) for p in report["path"]):
        faults.append(f"sys.path reaches outside the bundle: {report['path']}")
    for name in ONCE:
        faults += page_faults(name, (out / "page" / name).read_bytes())
    pristine = sorted(p.name for p in args.pristine.iterdir())
    if not (args.together or args.built_apart) and report["bundle_listing"] != pristine:
        faults.append(f"the bundle folder changed: {sorted(set(report['bundle_listing']) ^ set(pristine))}")
    left = []
    if args.bundle:
        now = sorted(p.name for p in args.bundle.iterdir())
        if now != pristine:
            faults.append(f"the bundle folder was left changed: {sorted(set(now) ^ set(pristine))}")
        for name in ONCE:
            if (args.bundle / name).read_bytes() != (out / "page" / name).read_bytes():
                faults.append(f"{name} changed after the start")
    if args.unpacked and unix_path(meipass, prefix).exists():
        faults.append(f"the one-file host's folder {meipass} is still there")
    stdout = (out / "stdout.txt").read_text(encoding="utf-8", errors="replace")
    console_lines = stdout.splitlines()
    if args.no_demo and "strategy_file" not in report:
        faults.append("the strategy was not imported")
    quiet = args.load_only or args.no_demo
    if quiet or args.no_console:
        if stdout:
            faults.append(f"printed {stdout[:300]!r}")
    else:
        faults += [f"no console line {t!r}" for t in CONSOLE_LINES if not any(l.startswith(t) for l in console_lines)]
    if not quiet:
        records = list(csv.reader((out / "sessions.csv").open(encoding="utf-8")))
        series = (out / "balances.jsonl").read_text(encoding="utf-8").splitlines()
        mails = sorted((out / "mail").glob("*.eml"))
        charts = sorted(out.glob("balance-*.png"))
        form = unix_path(report["appdata"], prefix) / "Zentaro_Roulette" / "form_data.txt"
        if len(records) != 1 or len(records[0]) != 9:
            faults.append(f"sessions.csv holds {records}, not one record of nine values")
        if len(series) != 2:
            faults.append(f"balances.jsonl holds {len(series)} series, not 2")
        if len(mails) != 1 or not email.message_from_bytes(mails[0].read_bytes())["Subject"].startswith("Kelvane session report: "):
            faults.append(f"no e-mail report: {mails}")
        if len(charts) != 1 or not charts[0].read_bytes().startswith(b"\x89PNG\r\n\x1a\n"):
            faults.append(f"no balance chart: {charts}")
        if not form.is_file() or form.stat().st_size != 0:
            faults.append(f"the form file {form} is not there, emptied by the session")
        if not faults:
            left.append(f"outcome {records[0][7]}, {len(records)} record, {len(series)} balance series, "
                        f"{mails[0].name}, {charts[0].name} ({charts[0].stat().st_size // 1024} KB), "
                        "the form file emptied")
    if args.no_demo:
        left.append("the strategy imported")
    left.append("page patched once (CRLF)" + ("" if args.built_apart else ", nothing else left in the bundle folder"))
    if args.unpacked:
        left.append("its unpacked folder removed")
    printed = f"{len(console_lines)} console lines" if console_lines else "nothing printed"
    return faults, f"{printed}; " + "; ".join(left)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out", type=Path)
    ap.add_argument("--prefix", type=Path, required=True)
    ap.add_argument("--pristine", type=Path, required=True)
    ap.add_argument("--bundle", type=Path)
    ap.add_argument("--load-only", action="store_true")
    ap.add_argument("--no-demo", action="store_true")
    ap.add_argument("--built-apart", action="store_true")
    ap.add_argument("--no-console", action="store_true")
    ap.add_argument("--unpacked", action="store_true")
    ap.add_argument("--together", action="store_true")
    ap.add_argument("--not-found", action="store_true")
    args = ap.parse_args()
    faults, summary = check(args)
    if faults:
        print(f"  {args.out.name}: FAILED\n" + "\n".join(f"    {f}" for f in faults))
        return 1
    print(f"  {args.out.name}: {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
