"""The lab's charts (matplotlib, Agg): a run's final balances as a discrete histogram split by
how the sessions ended, the long run, and the sweep's chosen figure against "ended behind" with
their intervals. Each function returns the path it wrote, or None without matplotlib."""
from pathlib import Path

from .compare import per_session
from .sessions import ENDINGS
from .stats import mean_t_interval, wilson

DISCRETE = 40            # at most this many distinct values: a bar each
NUMBERED = 12            # sweep rows numbered on the chart and named in its key
MIN_SPAN = 10.0          # percent: an axis never zooms closer, so noise does not look like a gulf
COLOURS = {"Won": "tab:green", "Lost": "tab:red", "Table Limit": "tab:orange", "Tied": "tab:grey"}


def _pyplot():
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    return plt


def _save(fig, path, plt):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return path


def _histogram(ax, sessions):
    import numpy as np
    finals = np.asarray(sessions.final, dtype=float) / 100
    endings = np.asarray(sessions.ending_codes)
    values = np.unique(finals)
    if len(values) <= DISCRETE:
        gap = np.min(np.diff(values)) if len(values) > 1 else 1.0
        centres, width = values, 0.8 * gap
        counts = {e: np.array([np.sum((finals == v) & (endings == k)) for v in values])
                  for k, e in enumerate(ENDINGS)}
        kind = "a bar a final balance"
    else:
        edges = np.histogram_bin_edges(finals, bins=DISCRETE)
        centres, width = (edges[:-1] + edges[1:]) / 2, 0.95 * (edges[1] - edges[0])
        counts = {e: np.histogram(finals[endings == k], bins=edges)[0]
                  for k, e in enumerate(ENDINGS)}
        kind = f"{DISCRETE} bins"
    bottom = np.zeros(len(centres))
    for ending in ENDINGS:
        if counts[ending].sum():
            ax.bar(centres, counts[ending], width, bottom=bottom, color=COLOURS[ending],
                   label=f"{ending} ({int(counts[ending].sum()):,})")
            bottom += counts[ending]
    initial, goal, floor = (sessions.initial / 100, (sessions.initial + sessions.goal) / 100,
                            (sessions.initial - sessions.loss_limit) / 100)
    for x, style, colour, name in ((goal, "--", "darkgreen", "goal"),
                                   (initial, ":", "black", "initial balance"),
                                   (floor, "--", "tab:red", "loss floor")):
        ax.axvline(x, linestyle=style, color=colour, linewidth=1, label=f"{name} {x:,.2f}",
                   zorder=3)
    ax.set(xlabel=f"final balance ({kind})", ylabel="sessions",
           title=f"Final balance of {len(sessions):,} sessions, by how they ended")
    ax.legend(fontsize="small")
    ax.grid(axis="y", alpha=0.3)


def _percent(value):
    """A chance for a label: a small one is not shown as 0.0%."""
    if value >= 0.1 or value == 0:
        return f"{value:.1f}%"
    return f"{value:.2g}%" if value >= 0.001 else "<0.001%"


def _longrun(ax, long_run):
    series = long_run["series"]
    ks = series["sessions"]
    ax.fill_between(ks, series["p05"], series["p95"], color="tab:blue", alpha=0.25,
                    label="5% to 95% of the total")
    ax.plot(ks, series["median"], color="tab:blue", label="median total")
    ax.axhline(0, color="black", linewidth=0.8)
    ax.set_xscale("log")
    ax.margins(y=0.18)                   # room for the labels above the curve
    method = ("exact" if long_run["method"] == "exact" else
              f"resampled, {long_run['resamples']:,} draws")
    ax.set(xlabel="sessions in a row (each from the initial balance)", ylabel="total result",
           title=f"The long run ({method}, from {long_run['sessions']:,} sessions)")
    last = max(row["sessions"] for row in long_run["rows"])
    for row in long_run["rows"]:
        text = f"ahead {_percent(row['ahead'])}"
        if row.get("ahead_ci95"):
            text += f"\n({_percent(row['ahead_ci95'][0])} to {_percent(row['ahead_ci95'][1])})"
        ax.annotate(text, (row["sessions"], row["median"]), textcoords="offset points",
                    xytext=(0, 8), ha="right" if row["sessions"] == last else "center",
                    fontsize=8)
    ax.legend(fontsize="small", loc="lower left")
    ax.grid(alpha=0.3, which="both")


def draw_run(path, sessions, figures, title):
    """The final balances (a bar per distinct value where there are at most 40, else bins),
    stacked by ending, with the goal, the initial balance and the loss floor drawn; beside it the
    long run when figures has one. title names configuration, seed, sessions and "partial" when
    interrupted."""
    plt = _pyplot()
    return None if plt is None else _save(run_figure(plt, sessions, figures, title), path, plt)


def run_figure(plt, sessions, figures, title):
    """draw_run's figure, unsaved."""
    long_run = figures.get("long_run") if figures else None
    panels = 2 if long_run else 1
    fig, axes = plt.subplots(1, panels, figsize=(7 * panels, 5), squeeze=False)
    _histogram(axes[0][0], sessions)
    if long_run:
        _longrun(axes[0][1], long_run)
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    return fig


def draw_longrun(path, long_run, title):
    """The total over k sessions in a row against k (log x): median and the 5-95% band."""
    plt = _pyplot()
    if plt is None or not long_run:
        return None
    fig, ax = plt.subplots(figsize=(8, 5))
    _longrun(ax, long_run)
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    return _save(fig, path, plt)


def _share_point(values):
    k, n = sum(values), len(values)
    low, high = wilson(k, n)
    share = 100 * k / n if n else 0.0
    # The interval's ends are floats: at a share of 0 or 100 the end can fall a hair past the
    # share, and matplotlib refuses a negative error bar.
    return share, max(0.0, share - 100 * low), max(0.0, 100 * high - share)


def _mean_point(values):
    mean, low, high = mean_t_interval(values)
    if mean is None:
        return 0.0, 0.0, 0.0
    return (mean, 0.0, 0.0) if low is None else (mean, max(0.0, mean - low), max(0.0, high - mean))


def _limits(centres, lows, highs, least):
    low = min(c - d for c, d in zip(centres, lows))
    high = max(c + d for c, d in zip(centres, highs))
    middle, half = (low + high) / 2, max(high - low, least) / 2 * 1.1
    return middle - half, middle + half


def _spread(level, gap=0.05, floor=0.02):
    """(keys, places): the levels (0..1) top to bottom, moved apart to at least gap each and
    kept above floor."""
    keys = sorted(level, key=lambda k: -level[k])
    places = [level[k] for k in keys]
    for i in range(1, len(places)):                  # down: each below the one above it
        places[i] = min(places[i], places[i - 1] - gap)
    for i in reversed(range(len(places))):           # up: none below the floor or too close
        below = floor if i == len(places) - 1 else places[i + 1] + gap
        places[i] = max(places[i], below)
    return keys, places


def draw_sweep(path, ranked, title=None, rank_by="goal"):
    """Each row of compare.rank()'s output as a point: its ranking figure (for "ruin": the chance
    of the goal) against "ended behind", 95% error bars both ways; the first NUMBERED rows
    numbered by rank, their numbers in a column beside the axes with leader lines and a key
    beneath (so no label overlaps another or hides a point); partial rows hollow; each axis at
    least MIN_SPAN points wide, so noise does not look like a gulf."""
    plt = _pyplot()
    if plt is None or not any(row["rank"] is not None for row in ranked):
        return None
    return _save(sweep_figure(plt, ranked, title, rank_by), path, plt)


def sweep_figure(plt, ranked, title=None, rank_by="goal"):
    """draw_sweep's figure, unsaved; rows that played no session are left out."""
    unplayed = sum(1 for row in ranked if row["rank"] is None)
    ranked = [row for row in ranked if row["rank"] is not None]
    y_kind = "mean" if rank_by == "mean" else "goal"
    xs = [_share_point(per_session(r["sessions"], "ruin")) for r in ranked]
    ys = [(_mean_point if y_kind == "mean" else _share_point)(per_session(r["sessions"], y_kind))
          for r in ranked]
    numbered = min(NUMBERED, len(ranked))
    key_lines = numbered + (len(ranked) > numbered) + (unplayed > 0)
    # inches: the axes 4.6 high, their labels 0.7 below and the title 0.4 above, the key beneath
    key = 0.3 + 0.13 * key_lines
    height = key + 0.7 + 4.6 + 0.4
    fig = plt.figure(figsize=(11, height))
    ax = fig.add_axes([0.08, (key + 0.7) / height, 0.72, 4.6 / height])
    for k, (row, x, y) in enumerate(zip(ranked, xs, ys)):
        apart = row["difference"] is not None and row["difference"]["told_apart"]
        colour = ("tab:orange" if k == 0 else "tab:grey" if apart else "tab:blue")
        ax.errorbar(x[0], y[0], xerr=[[x[1]], [x[2]]], yerr=[[y[1]], [y[2]]], fmt="o",
                    color=colour, markerfacecolor="none" if row["partial"] else colour,
                    markersize=6 if k < numbered else 4, elinewidth=0.8, capsize=2,
                    alpha=1.0 if k < numbered else 0.5)
    ax.set_xlim(*_limits([x[0] for x in xs], [x[1] for x in xs], [x[2] for x in xs], MIN_SPAN))
    least = MIN_SPAN if y_kind == "goal" else 0.0
    ax.set_ylim(*_limits([y[0] for y in ys], [y[1] for y in ys], [y[2] for y in ys], least))
    # The numbers sit in a column right of the axes, each level with its point where it can be,
    # pushed apart where points crowd (leader lines join them).
    y_low, y_high = ax.get_ylim()
    level = {k: (ys[k][0] - y_low) / (y_high - y_low) for k in range(numbered)}
    for k, place in zip(*_spread(level)):
        ax.annotate(f"#{ranked[k]['rank']}", (xs[k][0], ys[k][0]), xycoords="data",
                    xytext=(1.03, place), textcoords="axes fraction", va="center", fontsize=8,
                    arrowprops={"arrowstyle": "-", "color": "lightgrey", "linewidth": 0.7})
    ylabel = ("mean result per session (95% t interval)" if y_kind == "mean" else
              "goal reached, % of sessions (95% Wilson)")
    ax.set(xlabel="ended behind: final balance below the initial one, % of sessions",
           ylabel=ylabel)
    ax.grid(alpha=0.3)
    ax.set_title(title or f"{len(ranked)} configurations ranked by {rank_by}", fontsize=10)
    lines = []
    for row in ranked[:numbered]:
        more = f" (+{len(row['labels']) - 1} same play)" if len(row.get("labels", ())) > 1 else ""
        mark = " [partial]" if row["partial"] else ""
        d = row["difference"]
        tell = ("best" if d is None else "told apart" if d["told_apart"] else
                "not told apart from #1")
        lines.append(f"#{row['rank']:<3} {row['label'][:90]}{more}{mark}: {tell}")
    if len(ranked) > numbered:
        lines.append(f"and {len(ranked) - numbered} more (small points)")
    if unplayed:
        lines.append(f"{unplayed} configurations played no session (not shown)")
    fig.text(0.02, 0.02, "\n".join(lines), fontsize=7.5, family="monospace", va="bottom")
    fig.text(0.82, 0.02, "orange: best\nblue: not told apart\ngrey: told apart\nhollow: partial",
             fontsize=7.5, va="bottom")
    return fig


def draw_bankroll(path, bankroll, title):
    """The bankroll over sessions in a row: its median and 5-95% band, the bankroll brought, the
    ruin line and the target, and beneath, the share ruined by then."""
    plt = _pyplot()
    if plt is None or not bankroll or bankroll.get("error"):
        return None
    import textwrap
    series, model = bankroll["series"], bankroll["model"]
    fig, (ax, ruin) = plt.subplots(2, 1, figsize=(8, 6.5), sharex=True,
                                   gridspec_kw={"height_ratios": (3, 1)})
    ks = series["sessions"]
    ax.fill_between(ks, series["p05"], series["p95"], color="tab:blue", alpha=0.25,
                    label="5% to 95% of the bankroll")
    ax.plot(ks, series["median"], color="tab:blue", label="median bankroll")
    ax.axhline(model["bankroll"], color="black", linestyle=":", linewidth=1,
               label=f"bankroll brought {model['bankroll']:,.2f}")
    ax.axhline(model["cover"], color="tab:red", linestyle="--", linewidth=1,
               label=f"ruin: below {model['cover']:,.2f}")
    if model["target"] is not None:
        ax.axhline(model["target"], color="darkgreen", linestyle="--", linewidth=1,
                   label=f"target {model['target']:,.2f}")
    ax.set_xscale("symlog", linthresh=1)
    ax.set(ylabel="bankroll")
    ax.legend(fontsize="small", loc="best")
    ax.grid(alpha=0.3, which="both")
    ruin.plot(ks, series["ruined"], color="tab:red")
    ruin.set(xlabel="sessions in a row from one bankroll", ylabel="ruined, %", ylim=(0, 100))
    ruin.grid(alpha=0.3, which="both")
    method = (f"exact chain from the distribution of {model['sessions']:,} sessions' results")
    fig.suptitle("\n".join(textwrap.wrap(f"{title}. The bankroll ({method})", 110)), fontsize=9)
    fig.tight_layout()
    return _save(fig, path, plt)
