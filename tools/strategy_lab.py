"""Strategy lab: the full configured Kelvane strategy, tried offline over many sessions.

Runs the real, unchanged Kelvane_Strategy against a simulated table, session after session, with the
money values and the eight-option list the host would pass in `number` (family, progression, mode,
reset count, wait count, dummy spacing, dummy type, ultimate modes), and reports how the sessions
ended (Won / Lost / Table Limit / Tied, each with a 95% Wilson interval), the drawdown, the spins
per session and the largest stakes. Nothing sleeps; the sessions' console lines are swallowed.

  python tools/strategy_lab.py --sessions 10000 --seed 1 --base-unit 1 --balance 100 --goal 10 \\
      --max-loss 50 --family dozens --mode ultimate --wait 2 --ultimate "ftw,plague"

The eight options can also come as one JSON list (--options '["dozens", [1], "ftw", 0, 0, 0, null,
[]]'), or from a control-panel form file read as the session would (--form form_data.txt). The
dummy spacing is taken as the host passes it, that is the form's value plus one.

The Kelvane module is imported from KELVANE_BUILD_DIR/strategy (or --build DIR) when given,
otherwise from the interpreter's path; the stand-in host modules come from simhost/."""
import argparse
import json
import os
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
OUTCOMES = ("Won", "Lost", "Table Limit", "Tied")
CASINO, TABLE, CURRENCY, TO_ADDR, VERSION = "Lab_casino", "Lab table", "EUR", "lab@localhost", "lab"
OPTION_NAMES = ("family", "progression", "mode", "reset count", "wait count", "dummy spacing",
                "dummy type", "ultimate modes")


def _put_on_path(build_dir=None):
    for folder in (Path(__file__).resolve().parent, ROOT / "simhost"):
        if str(folder) not in sys.path:
            sys.path.insert(0, str(folder))
    build = build_dir or os.environ.get("KELVANE_BUILD_DIR")
    if build:
        folder = Path(build) if Path(build).is_dir() else ROOT / build   # cwd first, then the repo
        sys.path.insert(0, str(folder.resolve() / "strategy"))


def _kelvane():
    import Orvanta  # noqa: F401  (the host modules load before the strategy, as in the host)
    import Kelvane
    return Kelvane


@dataclass
class LabConfig:
    options: list
    base_unit: object = 1
    initial_balance: object = 100
    goal: object = 10
    max_loss: object = 50
    sessions: int = 10000
    seed: int = 0
    chips: tuple = None          # the table's chips; simhost's default table when None
    maxima: tuple = None         # the table's maxima (max_bets order); simhost's default when None
    max_spins: int = 1_000_000   # a session still running after this many spins is given up
    sample_paths: int = 5


@dataclass
class LabResult:
    config: LabConfig
    counts: dict = field(default_factory=lambda: {o: 0 for o in OUTCOMES})
    finals: list = field(default_factory=list)
    drawdowns: list = field(default_factory=list)
    spins: list = field(default_factory=list)
    paths: list = field(default_factory=list)     # (x series, y series) of the first sessions
    max_area: float = 0.0
    max_total: float = 0.0
    capped: int = 0          # sessions given up at the spin cap (no outcome)
    mismatches: int = 0      # sessions whose booked balance differs from the table's
    refused: int = 0         # clicks the table refused
    elapsed: float = 0.0

    @property
    def finished(self):
        return sum(self.counts.values())

    def figures(self):
        """The report's figures as plain values (shares and intervals in percent, money as is)."""
        from lab_stats import percentile, wilson
        n = self.finished
        shares = {}
        for outcome, k in self.counts.items():
            low, high = wilson(k, n)
            shares[outcome] = {"count": k, "share": 100 * k / n if n else 0.0,
                               "ci95": [100 * low, 100 * high]}
        return {
            "sessions": self.config.sessions, "finished": n, "capped": self.capped,
            "shares": shares,
            "drawdown": {"mean": sum(self.drawdowns) / n if n else 0.0,
                         "worst": max(self.drawdowns, default=0.0)},
            "spins": {"median": percentile(self.spins, 50), "p95": percentile(self.spins, 95)},
            "largest_stake": {"one_area": self.max_area, "one_spin": self.max_total},
            "final_balance": {"mean": sum(self.finals) / n if n else 0.0,
                              "min": min(self.finals, default=0.0),
                              "max": max(self.finals, default=0.0)},
            "mismatches": self.mismatches, "refused_clicks": self.refused,
        }


def run_lab(config, progress=None, kelvane=None):
    """Plays config.sessions sessions; `progress(done)` is called now and then (on the real
    console: the sessions' own output is swallowed meanwhile)."""
    kelvane = kelvane or _kelvane()     # loads the host modules, which make simhost importable
    import lab_host
    from simhost.table import DEFAULT_CHIPS, DEFAULT_MAXIMA
    table = lab_host.LabTable(seed=config.seed, chips=config.chips or DEFAULT_CHIPS,
                              maxima=config.maxima or DEFAULT_MAXIMA, max_spins=config.max_spins)
    result = LabResult(config)
    strategy = kelvane.Kelvane_Strategy
    counts, finals, drawdowns, spins = result.counts, result.finals, result.drawdowns, result.spins
    options = list(config.options)
    every = max(1, config.sessions // 200)
    started = time.perf_counter()
    with lab_host.bound(kelvane, table):
        for i in range(config.sessions):
            if progress is not None and i % every == 0:
                progress(i)
            table.start_session(config.initial_balance)
            try:
                strategy(CASINO, TABLE, CURRENCY, config.base_unit, config.initial_balance,
                         config.goal, config.max_loss, list(options), TO_ADDR, VERSION, False)
            except lab_host.SessionCapped:
                result.capped += 1
                continue
            record = table.record
            xs, ys = table.series
            outcome = record[7]
            counts[outcome] = counts.get(outcome, 0) + 1
            final = record[6]
            finals.append(final)
            drawdowns.append(table.drawdown / 100)
            spins.append(xs[-1])          # results the session read after its set-up
            if table.max_area > result.max_area * 100:
                result.max_area = table.max_area / 100
            if table.max_total > result.max_total * 100:
                result.max_total = table.max_total / 100
            if round(final * 100) != table.balance:
                result.mismatches += 1
            result.refused += table.refused
            if len(result.paths) < config.sample_paths:
                result.paths.append((list(xs), list(ys)))
    result.elapsed = time.perf_counter() - started
    if progress is not None:
        progress(config.sessions)
    return result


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
    p.add_argument("--sessions", type=int, default=10000)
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
    out = p.add_argument_group("output")
    out.add_argument("--png", type=Path, default=Path("out/strategy_lab.png"))
    out.add_argument("--no-png", action="store_true")
    out.add_argument("--paths", type=int, default=5, help="sample balance paths in the chart")
    out.add_argument("--json", action="store_true", help="print the figures as JSON")
    out.add_argument("--no-progress", action="store_true")
    p.add_argument("--build", help="a CMake build folder holding strategy/Kelvane*.so")
    return p.parse_args(argv)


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


def main(argv=None):
    args = parse_args(argv)
    _put_on_path(args.build)
    from rich.console import Console
    from rich.progress import BarColumn, MofNCompleteColumn, Progress, TimeRemainingColumn
    kelvane = _kelvane()
    config = LabConfig(options=options_from(args, kelvane), base_unit=args.base_unit,
                       initial_balance=args.balance, goal=args.goal, max_loss=args.max_loss,
                       sessions=args.sessions, seed=args.seed, chips=args.chips,
                       maxima=args.maxima, max_spins=args.max_spins, sample_paths=args.paths)
    console = Console(file=sys.stdout)        # the real terminal: taken before any redirection
    if args.no_progress:
        result = run_lab(config, kelvane=kelvane)
    else:
        bar = Progress("sessions", BarColumn(), MofNCompleteColumn(), TimeRemainingColumn(),
                       console=Console(file=sys.stderr), redirect_stdout=False,
                       redirect_stderr=False, transient=True)
        with bar:
            task = bar.add_task("sessions", total=config.sessions)
            result = run_lab(config, progress=lambda done: bar.update(task, completed=done),
                             kelvane=kelvane)
    if args.json:
        print(json.dumps(result.figures(), indent=2))
    else:
        report(result, console)
    if not args.no_png:
        path = draw_chart(result, args.png)
        if not args.json:
            console.print(f"  chart: {path}" if path else "  (no chart: matplotlib is not available)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
