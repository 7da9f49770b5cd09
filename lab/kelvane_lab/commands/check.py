"""kelvane-lab check: the player's own session records held against the lab's prediction, each
configuration's tests (stats/check.py) and the verdict over the whole check."""
import json
from pathlib import Path

from ..engines import host
from ..engines.result import LabConfig
from ..play import pool
from ..play.player import play_configs
from ..report import check as check_report
from ..stats.check import ALPHA, DESCRIPTION, LOOKS_NOTE, run_check
from ..report import files
from . import records as records_
from .common import (SETTINGS, Help, Progress, Refused, add_option_sources, add_output,
                     add_values, options_from, page_charts, positive, table_assumptions,
                     terminal, write_page)
from .grid import MONEY


def add_parser(commands, common):
    """check takes none of the common options: it plays the records' configurations."""
    p = commands.add_parser("check", formatter_class=Help,
                            help="hold the player's own session records against the prediction",
                            description=DESCRIPTION)
    add_arguments(p)
    options = p.add_argument_group("the loss limit and the eight options (a record holds "
                                   "neither)")
    add_values(list(SETTINGS)[len(MONEY) - 1:], lambda name: options)
    add_option_sources(options)


def add_arguments(parser):
    """The check's own arguments (the loss limit and the options are registered beside them)."""
    parser.add_argument("records", type=Path, help="the session records: a CSV file of "
                        "nine-value rows with no header (the host's sessions.csv), or a JSON "
                        "file (.json: an array of nine-value lists; .jsonl: a list a line)")
    parser.add_argument("--balances", type=Path, help="the balance series (the host's "
                        "balances.jsonl: two lines a record); gives the spins per session")
    parser.add_argument("--sessions", type=positive, default=10000,
                        help="lab sessions behind each configuration's prediction")
    parser.add_argument("--seed", type=int, default=0, help="the lab's seed")
    parser.add_argument("--chips", type=_numbers, help="the table's chips, comma-separated; "
                        "default: 0.1,0.5,1,2,5,10,25,100")
    parser.add_argument("--maxima", type=_numbers, help="the table's seven maxima; default: "
                        "100,200,300,400,600,1500,2000")
    parser.add_argument("--workers", type=positive, default=None,
                        help="local worker processes (default: every core)")
    out = parser.add_argument_group("output of check")
    out.add_argument("--out", type=Path, default=Path("out/lab_check"),
                     help="OUT.json, OUT.png and OUT.html (the report page) are written")
    add_output(out)


def _numbers(text):
    return [float(x) if "." in x else int(x) for x in text.split(",")]


def check(args, kelvane):
    """Reads and checks everything before playing (a bad file: RecordsError, nothing printed),
    then plays each configuration and prints the check. Returns the checked groups."""
    every = records_.read_records(args.records)
    if args.balances is not None:
        records_.attach_series(every, args.balances)
    mine = [r for r in every if r.strategy == records_.STRATEGY]
    if not mine:
        raise records_.RecordsError(f"{args.records}: holds no record of the strategy "
                                    f"{records_.STRATEGY} ({len(every)} of others)")
    options = options_from(args, kelvane)

    def config_for(base_unit, initial, goal):
        return LabConfig(options=options, base_unit=base_unit, initial_balance=initial,
                         goal=goal, max_loss=args.max_loss, sessions=args.sessions,
                         seed=args.seed, chips=args.chips, maxima=args.maxima, sample_paths=0)

    def play_all(configs):
        bar = {}
        if not args.no_progress:
            shown = Progress()
            bar = dict(progress=shown.update, status=shown.status, showing=shown.showing)
        results, _ = play_configs(configs, workers=args.workers or pool.default_workers(),
                                  kelvane=kelvane, **bar)
        return results

    checked = run_check(mine, config_for, play_all)
    shown = dict(read=len(mine), others=len(every) - len(mine),
                 series=args.balances is not None, max_loss=args.max_loss, options=options)
    data = {**shown, "alpha": ALPHA, "groups": checked, "note": LOOKS_NOTE}
    if args.json:
        print(json.dumps(data, indent=2))
    else:
        check_report.report(terminal(), checked, **shown)
    written = [files.write_json(args.out.with_name(args.out.name + ".json"), data)]
    from ..report import charts, pages
    if not args.no_png:
        png = charts.draw_check(args.out.with_name(args.out.name + ".png"), checked)
        written.append(png or "(no chart: matplotlib is not available)")
    figures = page_charts(args, [("The goal reached in the records and in the lab's sessions, "
                                  "with their 95% intervals",
                                  lambda plt: charts.check_figure(plt, checked))])
    written.append(write_page(args, pages.check_page(
        data, figures, args.command_line, table_assumptions(args))))
    if not args.json:
        terminal().print("  written: " + ", ".join(str(w) for w in written if w))
    return checked


def command(args, progress=None):
    kelvane = host.kelvane_module(None)
    try:
        check(args, kelvane)
    except records_.RecordsError as error:
        raise Refused(str(error)) from None
    return 0
