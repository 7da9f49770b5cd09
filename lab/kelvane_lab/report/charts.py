"""The lab's charts (matplotlib, Agg): a run's final balances as a discrete histogram split by
how the sessions ended, the long run, and the sweep's chosen figure against "ended behind" with
their intervals. Each function returns the path it wrote, or None without matplotlib."""
import textwrap
from pathlib import Path

from ..engines.sessions import ENDINGS
from ..stats.compare import per_session
from ..stats.intervals import mean_t_interval, wilson
from .text import chance_ahead_text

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


def _ending_label(ending, n, sessions):
    """The legend's name of an ending; Table Limit says which limit stopped its sessions."""
    if ending != "Table Limit":
        return f"{ending} ({n:,})"
    limits = [x for e, x in zip(sessions.ending, sessions.limit) if e == ending]
    parts = [f"{limits.count(x):,} at the {x}" for x in ("loss limit", "table maximum")
             if limits.count(x)]
    return f"Table Limit, stopped before a bet: {', '.join(parts)}"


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
                   label=_ending_label(ending, int(counts[ending].sum()), sessions))
            bottom += counts[ending]
    initial, goal, floor = (sessions.initial / 100, (sessions.initial + sessions.goal) / 100,
                            (sessions.initial - sessions.loss_limit) / 100)
    # Black lines, each named at its top, so that a bar of the same colour cannot hide them (the
    # Won bar stands on the goal).
    for x, style, name in ((goal, "--", "goal"), (initial, ":", "initial balance"),
                           (floor, "-.", "loss floor")):
        ax.axvline(x, linestyle=style, color="black", linewidth=1.1, label=f"{name} {x:,.2f}",
                   zorder=3)
        ax.annotate(name, (x, 1), xycoords=("data", "axes fraction"), xytext=(-3, -4),
                    textcoords="offset points", rotation=90, ha="right", va="top", fontsize=8)
    # A log axis: a few hundred losses stay readable beside thousands of wins at one value.
    ax.set_yscale("log")
    ax.set_ylim(bottom=0.8, top=max(1.0, bottom.max()) * 3)
    ax.set(xlabel=f"final balance ({kind})", ylabel="sessions (log scale)",
           title=f"Final balance of {len(sessions):,} sessions, by how they ended")
    ax.legend(fontsize="small", loc="upper center")
    ax.grid(axis="y", alpha=0.3)


def _longrun(ax, long_run):
    series = long_run["series"]
    ks = series["sessions"]
    ax.fill_between(ks, series["p05"], series["p95"], color="tab:blue", alpha=0.25,
                    label="5% to 95% of the total")
    ax.plot(ks, series["median"], color="tab:blue", label="median total")
    ax.axhline(0, color="black", linewidth=0.8)
    ax.set_xscale("log")
    ax.margins(y=0.18)                   # room for the labels above the curve
    method = (f"convolved from the distribution of {long_run['sessions']:,} sessions' results"
              if long_run["method"] == "exact" else
              f"{long_run['resamples']:,} draws from {long_run['sessions']:,} sessions' results")
    ax.set(xlabel="sessions in a row (each from the initial balance)", ylabel="total result")
    ax.set_title("\n".join(textwrap.wrap(f"The long run: the total of k sessions ({method})",
                                         60)), fontsize=10)
    last = max(row["sessions"] for row in long_run["rows"])
    for row in long_run["rows"]:
        text = "above 0: " + chance_ahead_text(row).replace(" (", "\n(")   # the table's text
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
    return _save(longrun_figure(plt, long_run, title), path, plt)


def longrun_figure(plt, long_run, title):
    """draw_longrun's figure, unsaved: the title wrapped to the figure's width."""
    fig, ax = plt.subplots(figsize=(8, 5.4))
    _longrun(ax, long_run)
    fig.suptitle("\n".join(textwrap.wrap(title, 95)), fontsize=9)
    fig.tight_layout()
    return fig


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
    half = half or 0.5               # every point in one place, with no interval: still an axis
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
    """Each row of compare.rank()'s output as a point: its ranking figure (the chance of the goal,
    the share ended behind, or the mean result) against the mean result per session (against the
    chance of the goal when ranked by the mean), 95% error bars both ways (the goal and behind
    shares add to about 100, so those two would only draw one line); rows that never bet are
    named in the key, not drawn; the first NUMBERED rows
    numbered by rank, their numbers in a column beside the axes with leader lines and a key
    beneath (so no label overlaps another or hides a point); partial rows hollow; each axis at
    least MIN_SPAN points wide, so noise does not look like a gulf."""
    plt = _pyplot()
    if plt is None or not any(row["rank"] is not None and any(row["sessions"].staked)
                              for row in ranked):
        return None
    return _save(sweep_figure(plt, ranked, title, rank_by), path, plt)


def sweep_figure(plt, ranked, title=None, rank_by="goal"):
    """draw_sweep's figure, unsaved; rows that played no session, or never bet, are left out."""
    unplayed = sum(1 for row in ranked if row["rank"] is None)
    never = [row for row in ranked if row["rank"] is not None and not any(row["sessions"].staked)]
    ranked = [row for row in ranked if row["rank"] is not None and any(row["sessions"].staked)]
    y_kind = rank_by
    x_kind = "goal" if rank_by == "mean" else "mean"
    point = {"mean": _mean_point, "goal": _share_point, "ruin": _share_point}
    xs = [point[x_kind](per_session(r["sessions"], x_kind)) for r in ranked]
    ys = [point[y_kind](per_session(r["sessions"], y_kind)) for r in ranked]
    numbered = min(NUMBERED, len(ranked))
    key_lines = numbered + (len(ranked) > numbered) + (unplayed > 0) + bool(never)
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
    ax.set_xlim(*_limits([x[0] for x in xs], [x[1] for x in xs], [x[2] for x in xs],
                         MIN_SPAN if x_kind != "mean" else 0.0))
    least = MIN_SPAN if y_kind != "mean" else 0.0
    ax.set_ylim(*_limits([y[0] for y in ys], [y[1] for y in ys], [y[2] for y in ys], least))
    # The numbers sit in a column right of the axes, each level with its point where it can be,
    # pushed apart where points crowd (leader lines join them).
    y_low, y_high = ax.get_ylim()
    level = {k: (ys[k][0] - y_low) / (y_high - y_low) for k in range(numbered)}
    for k, place in zip(*_spread(level)):
        ax.annotate(f"#{ranked[k]['rank']}", (xs[k][0], ys[k][0]), xycoords="data",
                    xytext=(1.03, place), textcoords="axes fraction", va="center", fontsize=8,
                    arrowprops={"arrowstyle": "-", "color": "lightgrey", "linewidth": 0.7})
    names = {"mean": "mean result per session (95% t interval)",
             "goal": "goal reached, % of sessions (95% Wilson)",
             "ruin": "ended behind (below the initial balance), % of sessions (95% Wilson)"}
    ax.set(xlabel=names[x_kind], ylabel=names[y_kind])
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
    if never:
        lines.append(f"never bet (every session Tied, 0 spins; not shown): "
                     f"{', '.join(' = '.join(row['labels']) for row in never)[:120]}")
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
