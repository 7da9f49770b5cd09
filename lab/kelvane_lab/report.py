"""The sweep's report: configurations ranked by the chance of the goal (ties: the lower risk of
ruin first), the top rows as a terminal table, every figure of every configuration to CSV and JSON,
and a PNG of the chance of the goal against the risk of ruin."""
import csv
import json


def rank(entries):
    """entries: dicts with "label" and "figures"; sorted best first, each given its "rank"."""
    def key(entry):
        fig = entry["figures"]
        return (-fig["shares"]["Won"]["share"], fig["risk_of_ruin"]["share"])
    ordered = sorted(entries, key=key)          # stable: equal figures keep the grid's order
    for number, entry in enumerate(ordered, 1):
        entry["rank"] = number
    return ordered


def _interval(share):
    return f"{share['share']:.1f} ({share['ci95'][0]:.1f}-{share['ci95'][1]:.1f})"


def print_top(console, ranked, top):
    from rich.markup import escape
    from rich.table import Table
    table = Table(title=f"Best {min(top, len(ranked))} of {len(ranked)} configurations "
                        f"(95% intervals in brackets)")
    for col in ("#", "configuration", "goal %", "ruin %", "result/session", "on stakes",
                "drawdown", "spins", "limit ends"):
        table.add_column(col, justify="left" if col == "configuration" else "right",
                         no_wrap=col != "configuration")
    for entry in ranked[:top]:
        fig = entry["figures"]
        res, ends = fig["result"], fig["table_limit_ends"]
        table.add_row(str(entry["rank"]), escape(entry["label"]), _interval(fig["shares"]["Won"]),
                      _interval(fig["risk_of_ruin"]),
                      f"{res['mean']:+.2f} ({res['ci95'][0]:+.2f} {res['ci95'][1]:+.2f})",
                      f"{100 * res['return_on_stakes']:+.2f}%",
                      f"{fig['drawdown']['mean']:.1f}/{fig['drawdown']['worst']:g}",
                      f"{fig['spins']['median']:g}/{fig['spins']['p95']:g}",
                      f"{ends['loss limit']}/{ends['table maximum']}")
    console.print(table)
    console.print("  ruin: ended below the initial balance; on stakes: total result over total "
                  "staked; drawdown: mean/worst; spins: median/95th percentile; limit ends: the "
                  "Table Limit ends stopped by the loss limit / by the table maximum")


def flatten(value, prefix=""):
    """A nested figure dict as flat columns: shares.Won.ci95 becomes shares.Won.ci95.low/.high."""
    out = {}
    if isinstance(value, dict):
        for key, item in value.items():
            out.update(flatten(item, f"{prefix}{key}."))
    elif isinstance(value, list) and len(value) == 2 and prefix.endswith("ci95."):
        out[prefix + "low"], out[prefix + "high"] = value
    else:
        out[prefix[:-1]] = value
    return out


def _axis_text(value):
    return ",".join(map(str, value)) if isinstance(value, list) else value


def write_csv(path, ranked):
    rows = []
    for entry in ranked:
        row = {"rank": entry["rank"], "label": entry["label"]}
        row.update({k: _axis_text(v) for k, v in entry["configuration"].items()})
        row.update(flatten(entry["figures"]))
        rows.append(row)
    path.parent.mkdir(parents=True, exist_ok=True)
    with path.open("w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=list(rows[0]) if rows else ["rank"])
        writer.writeheader()
        writer.writerows(rows)
    return path


def write_json(path, ranked, run):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps({"run": run, "configurations": ranked}, indent=2), encoding="utf-8")
    return path


def draw_ranking(path, ranked, labelled=5):
    """Chance of the goal against risk of ruin, one point per configuration, the best labelled;
    None when matplotlib is not available."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    fig, ax = plt.subplots(figsize=(9, 6))
    xs = [e["figures"]["risk_of_ruin"]["share"] for e in ranked]
    ys = [e["figures"]["shares"]["Won"]["share"] for e in ranked]
    ax.scatter(xs, ys, s=18, color="tab:blue", alpha=0.6, label="configuration")
    best = ranked[:labelled]
    ax.scatter(xs[:len(best)], ys[:len(best)], s=40, color="tab:orange", label="best")
    at = {}                    # configurations with the very same figures share one label
    for entry, x, y in zip(best, xs, ys):
        at.setdefault((x, y), []).append(f"#{entry['rank']}")
    for (x, y), names in at.items():
        ax.annotate(",".join(names), (x, y), textcoords="offset points", xytext=(5, 4),
                    fontsize=9)
    key = "\n".join(f"#{e['rank']}: {e['label']}" for e in best)
    ax.text(0.01, 0.01, key, transform=ax.transAxes, fontsize=7, va="bottom", family="monospace",
            bbox={"facecolor": "white", "alpha": 0.8, "edgecolor": "lightgrey"})
    ax.set(title=f"Chance of the goal against risk of ruin, {len(ranked)} configurations",
           xlabel="risk of ruin: sessions ended below the initial balance (%)",
           ylabel="goal reached (%)")
    ax.legend(loc="upper right", fontsize="small")
    ax.grid(alpha=0.3)
    fig.tight_layout()
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def report(result, console):
    from rich.markup import escape
    from rich.table import Table
    fig = result.figures()
    c = result.config
    from .result import OPTION_NAMES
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
