"""The demonstration: both modules against the stand-in host.

1. Loads Kelvane and lists its six functions with their signatures.
2. Puts the sample control-panel form where the host saves it, and reads it into the eight options.
3. Plays one live session on the simulated table with those options (number 0: from the file).
4. Runs the offline simulator, the success percentage and the best-base-unit search.
5. Patches a copy of the stand-in control page with the installer module.

Options: --seed N (the table's wheel), --real-time (keep the strategy's real pauses),
--out DIR (where the records, the e-mail file and the charts go; default out/demo)."""
import argparse
import inspect
import json
import os
import shlex
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import Orvanta  # noqa: E402,F401  (the stand-in host modules must load before the strategy)
import Kelvane  # noqa: E402
from simhost import backend  # noqa: E402
from simhost.faketime import FakeTime  # noqa: E402

CASINO, TABLE, CURRENCY = "Demo_casino", "Demo table", "EUR"
BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS = 1, 100, 10, 50


def heading(text):
    print(f"\n=== {text}")


def show_functions():
    heading("Kelvane's functions")
    for name in ("read_data_from_file", "process_kelvane_data", "Kelvane_Strategy",
                 "Kelvane_Simulator", "Kelvane_Percentage", "Kelvane_Optimal_Base_Unit"):
        function = getattr(Kelvane, name)
        print(f"  {name}{inspect.signature(function)}")
        print(f"      {inspect.getdoc(function).splitlines()[-1]}")


def place_form(appdata):
    """Saves the sample form as the host would, under APPDATA/Zentaro_Roulette."""
    folder = appdata / "Zentaro_Roulette"
    folder.mkdir(parents=True, exist_ok=True)
    form = json.loads((HERE / "sample_form_data.json").read_text())
    path = folder / "form_data.txt"
    path.write_text(json.dumps(form))
    return path


def read_options(path):
    heading(f"Form data from {path}")
    data = Kelvane.read_data_from_file(str(path))
    options = Kelvane.process_kelvane_data(data)
    names = ("family", "progression", "mode", "reset count", "wait count", "dummy spacing",
             "dummy type", "ultimate modes")
    for name, value in zip(names, options):
        print(f"  {name:15} {value!r}")


def live_session(seed, out, real_time):
    heading(f"Live session on the simulated table (seed {seed})")
    host = backend.SimulatedHost(seed=seed, balance=INITIAL_BALANCE, output_dir=str(out),
                                 chart={"currency": CURRENCY, "goal": GOAL, "max_loss": MAX_LOSS})
    backend.install(host)
    if not real_time:
        Kelvane.time = FakeTime()
    Kelvane.Kelvane_Strategy(CASINO, TABLE, CURRENCY, BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS,
                             0, "player@example.com", "demo-version", True)
    record = host.outputs.records[-1]
    played = max(host.graphs[-1].series[0], default=0) if host.graphs else None
    if played is None:
        spins = f"{host.table.spins} spins of the table"
    else:   # the strategy counts from its Spin 1, after the spins it watched to read the table
        spins = (f"{played} spins of the strategy (the table spun {host.table.spins} times: "
                 f"{host.table.spins - played} before its Spin 1, while it read the recent results)")
    print(f"\n  outcome {record[7]} after {spins}, duration {record[8]}")
    print(f"  the strategy's booked balance: {record[6]}; the table's own balance: "
          f"{host.table.balance}")
    print(f"  records, e-mail and chart in {host.outputs.folder}")


def offline():
    heading("Offline analysis")
    print(f"  Kelvane_Simulator({BASE_UNIT}, {INITIAL_BALANCE}, {GOAL}, {MAX_LOSS}) ->",
          Kelvane.Kelvane_Simulator(BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS))
    print("  Kelvane_Percentage ->",
          Kelvane.Kelvane_Percentage(BASE_UNIT, INITIAL_BALANCE, GOAL, MAX_LOSS, "demo"))
    best = Kelvane.Kelvane_Optimal_Base_Unit(CASINO, TABLE, CURRENCY, INITIAL_BALANCE, GOAL,
                                             MAX_LOSS, "demo")
    print(f"  Kelvane_Optimal_Base_Unit -> {best!r}")


def patch_panel(out, try_line=True):
    heading("Control panel")
    try:
        from simhost.panel.demo_step import patch_copy
    except ImportError:
        print("  (the stand-in control page is not available)")
        return
    page = patch_copy(out / "panel")
    print(f"  patched a copy of the page: {page}")
    if not try_line:
        return
    command = [sys.executable, HERE / "panel" / "server.py", "--page", Path(page).parent]
    print(f"  to try it: APPDATA={shlex.quote(str(out / 'appdata'))} "
          + " ".join(shlex.quote(str(part)) for part in command))
    print("  then open http://127.0.0.1:8765/index.html, choose Kelvane and submit the form:")
    print(f"  it is saved as {out / 'appdata' / 'Zentaro_Roulette' / 'form_data.txt'}, which"
          " Kelvane_Strategy reads when called with number 0.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--real-time", action="store_true")
    parser.add_argument("--out", type=Path, default=Path("out/demo"))
    parser.add_argument("--no-try-line", action="store_true",
                        help="leave out how to try the page (the caller says it in its own terms)")
    args = parser.parse_args()
    out = args.out.resolve()
    out.mkdir(parents=True, exist_ok=True)
    os.environ["APPDATA"] = str(out / "appdata")   # the strategy reads the form from here

    show_functions()
    path = place_form(out / "appdata")
    read_options(path)
    place_form(out / "appdata")        # the session reads (and empties) the file itself
    live_session(args.seed, out, args.real_time)
    offline()
    patch_panel(out, try_line=not args.no_try_line)


if __name__ == "__main__":
    main()
