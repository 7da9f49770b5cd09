"""Strategy lab: the full configured Kelvane strategy, tried offline over many sessions.

Runs the real, unchanged Kelvane_Strategy against a simulated table, session after session, with the
money values and the eight-option list the host would pass in `number` (family, progression, mode,
reset count, wait count, dummy spacing, dummy type, ultimate modes), and reports how the sessions
ended (Won / Lost / Table Limit / Tied, each with a 95% Wilson interval, and which limit ended the
Table Limit ones), the risk of ruin, the result per session and the return on stakes, the
drawdown, the spins per session and the largest stakes. Nothing sleeps; the sessions' console
lines are swallowed.

  python tools/strategy_lab.py --sessions 10000 --seed 1 --base-unit 1 --balance 100 --goal 10 \\
      --max-loss 50 --family dozens --mode ultimate --wait 2 --ultimate "ftw,plague"

The eight options can also come as one JSON list (--options '["dozens", [1], "ftw", 0, 0, 0, null,
[]]'), or from a control-panel form file read as the session would (--form form_data.txt). The
dummy spacing is taken as the host passes it, that is the form's value plus one.

The sessions are played in chunks of fixed size, each on a table seeded from --seed and the
chunk's number, on every core (--workers N) or on a Dask cluster (--scheduler ADDRESS); the
figures are the same however they are spread. --spins FILE replays recorded results instead of a
random wheel. Ctrl+C reports the chunks done so far, marked partial. To rank many configurations,
see tools/lab_sweep.py.

The Kelvane module is imported from KELVANE_BUILD_DIR/strategy (or --build DIR) when given,
otherwise from the interpreter's path; the stand-in host modules come from simhost/."""
import argparse
import json
import sys
from pathlib import Path

import lab_parallel
from lab_chunks import kelvane_module as _kelvane
from lab_result import OPTION_NAMES, OUTCOMES, LabConfig, LabResult  # noqa: F401

ROOT = Path(__file__).resolve().parents[1]


def _put_on_path(build_dir=None):
    """The lab's folders, the stand-in host and the Kelvane module of KELVANE_BUILD_DIR (or
    `build_dir`; a folder relative to the working directory, else to the repository)."""
    lab_parallel.put_on_path(lab_parallel.import_paths(build_dir))


def run_lab(config, progress=None, kelvane=None, workers=1, scheduler=None, build=None):
    """Plays config.sessions sessions in chunks (in this process unless `workers` > 1 or a Dask
    `scheduler` is given); `progress(done, total)` is called after each chunk. Ctrl+C ends the
    run early with the chunks done so far: the result says so (`partial`)."""
    results, _ = lab_parallel.run_configs([config], workers=workers, scheduler=scheduler,
                                          build=build, progress=progress, kelvane=kelvane)
    return results[0]


# --- the command --------------------------------------------------------------------------------
def _number(text):
    """A money value as the host would pass it: an int when written as one, else a float."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def _modes(text):
    return [m.strip() for m in text.split(",") if m.strip()]


def _none_or_text(text):
    return None if text.strip().lower() in ("", "none", "null") else text


def parse_args(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="\n".join(__doc__.splitlines()[2:]))
    p.add_argument("--sessions", type=int,
                   help="sessions to play (default 10000; a replay: as many as the recording holds)")
    p.add_argument("--seed", type=int, default=0)
    money = p.add_argument_group("money values")
    money.add_argument("--base-unit", type=_number, default=1)
    money.add_argument("--balance", type=_number, default=100, help="initial balance")
    money.add_argument("--goal", type=_number, default=10)
    money.add_argument("--max-loss", type=_number, default=50)
    opts = p.add_argument_group("the eight options, as the host passes them")
    opts.add_argument("--family", default="dozens")
    opts.add_argument("--progression", type=lambda t: [float(x) for x in t.split(",")],
                      default=[1, 2, 3, 4, 5, 6], help="comma-separated; the live session ignores it")
    opts.add_argument("--mode", default="ftw")
    opts.add_argument("--reset", type=int, default=0, help="reset count (0: never)")
    opts.add_argument("--wait", type=int, default=0, help="wait count (0: no waiting)")
    opts.add_argument("--dummy-every", type=int, default=0, help="dummy spacing (form value + 1)")
    opts.add_argument("--dummy-type", type=_none_or_text, default=None, help="black, six_ds, ...")
    opts.add_argument("--ultimate", type=_modes, default=[], help="comma-separated mode texts")
    opts.add_argument("--options", type=json.loads, help="the eight options as one JSON list")
    opts.add_argument("--form", type=Path, help="a control-panel form file (JSON) to read them from")
    table = p.add_argument_group("the simulated table")
    table.add_argument("--chips", type=lambda t: [_number(x) for x in t.split(",")])
    table.add_argument("--maxima", type=lambda t: [_number(x) for x in t.split(",")],
                       help="seven maxima: straight up, split, street, corner, double street, "
                            "dozen or column, even chance")
    table.add_argument("--max-spins", type=int, default=1_000_000,
                       help="give a session up after this many spins")
    add_run_arguments(p)
    out = p.add_argument_group("output")
    out.add_argument("--png", type=Path, default=Path("out/strategy_lab.png"))
    out.add_argument("--no-png", action="store_true")
    out.add_argument("--paths", type=int, default=5, help="sample balance paths in the chart")
    out.add_argument("--json", action="store_true", help="print the figures as JSON")
    out.add_argument("--no-progress", action="store_true")
    return p.parse_args(argv)


def add_run_arguments(p):
    """Where the sessions' spins come from and where they are played (shared with the sweep)."""
    run = p.add_argument_group("the spins and the workers")
    run.add_argument("--spins", type=Path, help="replay recorded results (one per line, or a CSV "
                     "column) instead of a random wheel, session after session")
    run.add_argument("--spins-column", help="the CSV column to replay: header name or number")
    run.add_argument("--workers", type=int, default=lab_parallel.default_workers(),
                     help="local worker processes (default: every core)")
    run.add_argument("--scheduler", help="address of a Dask scheduler to send the chunks to")
    run.add_argument("--build", help="a CMake build folder holding strategy/Kelvane*.so")


def read_recording(args):
    """The --spins file as bytes, or None; a bad file ends the command with its reason."""
    if args.spins is None:
        return None
    import lab_replay
    try:
        return lab_replay.read_spins(args.spins, args.spins_column)
    except lab_replay.SpinsFileError as error:
        raise SystemExit(f"strategy lab: {error}") from None


def progress_bar(what="chunks"):
    """A progress bar on stderr over the run's chunks; use as `with bar: run(progress=update)`."""
    from rich.console import Console
    from rich.progress import BarColumn, MofNCompleteColumn, Progress, TimeRemainingColumn
    bar = Progress(what, BarColumn(), MofNCompleteColumn(), TimeRemainingColumn(),
                   console=Console(file=sys.stderr), redirect_stdout=False,
                   redirect_stderr=False, transient=True)
    task = bar.add_task(what, total=None)
    return bar, lambda done, total: bar.update(task, completed=done, total=total)


def options_from(args, kelvane):
    if args.options is not None:
        return list(args.options)
    if args.form is not None:
        return list(kelvane.process_kelvane_data(kelvane.read_data_from_file(str(args.form))))
    return [args.family, args.progression, args.mode, args.reset, args.wait, args.dummy_every,
            args.dummy_type, args.ultimate]


def report(result, console):
    from rich.markup import escape
    from rich.table import Table
    fig = result.figures()
    c = result.config
    console.print(f"[bold]Strategy lab[/bold]: {fig['finished']} sessions, seed {c.seed}, "
                  f"{result.elapsed:.1f} s ({fig['finished'] / max(result.elapsed, 1e-9):.0f} "
                  f"sessions/s)")
    if result.partial:
        console.print(f"  [yellow]partial: interrupted after {result.chunks_done} of "
                      f"{result.chunks_total} chunks[/yellow]")
    if "recording" in fig:
        r = fig["recording"]
        console.print(f"  replay: the recording of {r['spins']} results held {r['whole_sessions']} "
                      f"whole sessions; they used {r['used']} results")
    console.print(f"  money: base unit {c.base_unit}, balance {c.initial_balance}, goal {c.goal}, "
                  f"max loss {c.max_loss}")
    options = ", ".join(f"{n}={v!r}" for n, v in zip(OPTION_NAMES, c.options))
    console.print("  options: " + escape(options))     # the player's texts are not markup
    shares = Table(title="How the sessions ended")
    for col in ("outcome", "sessions", "share", "95% interval (Wilson)"):
        shares.add_column(col, justify="right")
    for outcome, s in fig["shares"].items():
        shares.add_row(outcome, str(s["count"]), f"{s['share']:.2f}%",
                       f"{s['ci95'][0]:.2f}% - {s['ci95'][1]:.2f}%")
    console.print(shares)
    ends = fig["table_limit_ends"]
    if fig["shares"]["Table Limit"]["count"]:
        console.print(f"  Table Limit ends: {ends['loss limit']} stopped before a bet that could "
                      f"take the balance below the loss limit, {ends['table maximum']} before a "
                      f"stake above the table's maximum")
    ruin, res = fig["risk_of_ruin"], fig["result"]
    console.print(f"  risk of ruin (ended below the initial balance): {ruin['share']:.2f}% "
                  f"({ruin['ci95'][0]:.2f}% - {ruin['ci95'][1]:.2f}%)")
    console.print(f"  result per session: mean {res['mean']:+.2f} "
                  f"({res['ci95'][0]:+.2f} to {res['ci95'][1]:+.2f}); return on stakes "
                  f"{100 * res['return_on_stakes']:+.2f}% of {res['staked']:g} staked")
    console.print(f"  drawdown: mean {fig['drawdown']['mean']:.2f}, worst {fig['drawdown']['worst']:.2f}")
    console.print(f"  spins per session: median {fig['spins']['median']:g}, "
                  f"95th percentile {fig['spins']['p95']:g}")
    console.print(f"  largest stake: {fig['largest_stake']['one_area']:g} on one area, "
                  f"{fig['largest_stake']['one_spin']:g} in one spin")
    console.print(f"  final balance: mean {fig['final_balance']['mean']:.2f}, "
                  f"range {fig['final_balance']['min']:g} - {fig['final_balance']['max']:g}")
    if result.capped:
        console.print(f"  [yellow]{result.capped} sessions did not end within "
                      f"{c.max_spins} spins; they are left out of the shares[/yellow]")
    if result.mismatches or result.refused:
        # For instance a loss limit beyond the initial balance: the strategy books bets the
        # table cannot take.
        console.print(f"  [red]{result.mismatches} sessions booked a final balance that differs "
                      f"from the table's; the table refused {result.refused} clicks[/red]")


def draw_chart(result, path):
    """A PNG of the final balances' distribution and a few sample balance paths; None when
    matplotlib is not available."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    c = result.config
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 4.5))
    left.hist(result.finals, bins=min(60, max(10, len(set(result.finals)))), color="tab:blue")
    left.axvline(c.initial_balance, color="grey", linestyle="--", label="initial balance")
    left.set(title=f"Final balance over {result.finished} sessions", xlabel="balance",
             ylabel="sessions")
    left.legend()
    for k, (xs, ys) in enumerate(result.paths, 1):
        right.step(xs, ys, where="post", label=f"session {k}")
    right.axhline(c.initial_balance + c.goal, color="tab:green", linestyle=":", label="goal")
    right.axhline(c.initial_balance - c.max_loss, color="tab:red", linestyle=":", label="loss limit")
    right.set(title="Sample balance paths", xlabel="spin", ylabel="balance")
    right.legend(fontsize="small")
    fig.tight_layout()
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def sessions_for(args, recording):
    if args.sessions is not None:
        return args.sessions
    return 10000 if recording is None else len(recording)   # a session reads at least one spin


def main(argv=None, progress=None):
    """The command; `progress(done, total)` replaces the progress bar when given. Returns 130
    when Ctrl+C cut the run short (its partial figures are reported all the same)."""
    args = parse_args(argv)
    _put_on_path(args.build)
    from rich.console import Console
    recording = read_recording(args)
    kelvane = _kelvane()
    config = LabConfig(options=options_from(args, kelvane), base_unit=args.base_unit,
                       initial_balance=args.balance, goal=args.goal, max_loss=args.max_loss,
                       sessions=sessions_for(args, recording), seed=args.seed, chips=args.chips,
                       maxima=args.maxima, max_spins=args.max_spins, sample_paths=args.paths,
                       recording=recording)
    console = Console(file=sys.stdout)        # the real terminal: taken before any redirection
    run = dict(kelvane=kelvane, workers=args.workers, scheduler=args.scheduler, build=args.build)
    if progress is not None or args.no_progress:
        result = run_lab(config, progress=progress, **run)
    else:
        bar, update = progress_bar()
        with bar:
            result = run_lab(config, progress=update, **run)
    if args.json:
        print(json.dumps(result.figures(), indent=2))
    else:
        report(result, console)
    if not args.no_png:
        path = draw_chart(result, args.png)
        if not args.json:
            console.print(f"  chart: {path}" if path else "  (no chart: matplotlib is not available)")
    return 130 if result.partial else 0


if __name__ == "__main__":
    sys.exit(main())
