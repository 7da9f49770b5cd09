"""The lab's charts (matplotlib, Agg): a run's final balances as a discrete histogram split by
how the sessions ended, the long run, and the sweep's chosen figure against "ended behind" with
their intervals. Each function returns the path it wrote, or None without matplotlib."""
import textwrap
from pathlib import Path

from ..engines.sessions import ENDINGS
from ..stats.compare import per_session
from ..stats.intervals import mean_t_interval, wilson
from .text import chance_ahead_text
from .words import axes_varied, row_words

DISCRETE = 40            # at most this many distinct values: a bar each
NUMBERED = 12            # sweep rows numbered on the chart and named in its key
NEVER_NAMED = 4          # rows that never bet named in the sweep key
KEY_WIDTH = 150          # characters of the sweep key's lines: what 11 inches hold at 7.5 points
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
    # "tight": the saved picture grows to hold every text drawn, a key beneath included
    fig.savefig(path, dpi=100, bbox_inches="tight")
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
    # beneath the axes: inside, the key would hide the lines' names at their tops
    ax.legend(fontsize="small", loc="upper center", bbox_to_anchor=(0.5, -0.13), ncol=2,
              frameon=False)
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
    # beneath the axes, where no curve's label can be
    ax.legend(fontsize="small", loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2,
              frameon=False)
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
    fig.suptitle("\n".join(textwrap.wrap(title, 80 * panels)), fontsize=10)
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


def _label_places(points, box=(0.045, 0.04)):
    """Where each numbered point's label goes, in axes fractions: beside its own point (no leader
    line to follow or to cross another), on the first side where it overlaps no label placed
    before it. points: (x, y) in axes fractions, in rank order."""
    sides = [(0.012, 0.012), (0.012, -0.035), (-0.05, 0.012), (-0.05, -0.035), (0.012, 0.05),
             (0.012, -0.07), (-0.05, 0.05), (-0.05, -0.07)]
    placed = []
    for x, y in points:
        spots = [(x + dx, y + dy) for dx, dy in sides]
        free = [s for s in spots if all(abs(s[0] - p[0]) >= box[0] or abs(s[1] - p[1]) >= box[1]
                                        for p in placed)
                and 0 <= s[0] <= 1 - box[0] and 0 <= s[1] <= 1 - box[1] / 2]
        placed.append(free[0] if free else spots[0])
    return placed


def draw_sweep(path, ranked, title=None, rank_by="goal"):
    """Each row of compare.rank()'s output as a point: its ranking figure (the chance of the goal,
    the share ended behind, or the mean result) against the mean result per session (against the
    chance of the goal when ranked by the mean), 95% error bars both ways (the goal and behind
    shares add to about 100, so those two would only draw one line); rows that never bet are
    named in the key, not drawn; the first NUMBERED rows
    numbered by rank, each number beside its own point where it overlaps no other, and a key
    beneath naming them, wrapped to the figure's width; partial rows hollow; each axis at
    least MIN_SPAN points wide, so noise does not look like a gulf."""
    plt = _pyplot()
    if plt is None or not any(row["rank"] is not None and any(row["sessions"].staked)
                              for row in ranked):
        return None
    return _save(sweep_figure(plt, ranked, title, rank_by), path, plt)


def sweep_figure(plt, ranked, title=None, rank_by="goal"):
    """draw_sweep's figure, unsaved; rows that played no session, or never bet, are left out."""
    names = axes_varied(ranked)            # the words of the terminal's and the page's tables
    unplayed = sum(1 for row in ranked if row["rank"] is None)
    never = [row for row in ranked if row["rank"] is not None and not any(row["sessions"].staked)]
    ranked = [row for row in ranked if row["rank"] is not None and any(row["sessions"].staked)]
    y_kind = rank_by
    x_kind = "goal" if rank_by == "mean" else "mean"
    point = {"mean": _mean_point, "goal": _share_point, "ruin": _share_point}
    xs = [point[x_kind](per_session(r["sessions"], x_kind)) for r in ranked]
    ys = [point[y_kind](per_session(r["sessions"], y_kind)) for r in ranked]
    numbered = min(NUMBERED, len(ranked))
    key = sweep_key(ranked, numbered, unplayed, never, names)
    # inches: the axes 4.6 high, their labels 0.7 below and the title 0.4 above, the key beneath
    key_height = 0.3 + 0.13 * len(key)
    height = key_height + 0.7 + 4.6 + 0.4
    fig = plt.figure(figsize=(11, height))
    ax = fig.add_axes([0.08, (key_height + 0.7) / height, 0.88, 4.6 / height])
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
    # Each number beside its own point; the key beneath names it.
    (x_low, x_high), (y_low, y_high) = ax.get_xlim(), ax.get_ylim()
    fractions = [((xs[k][0] - x_low) / (x_high - x_low), (ys[k][0] - y_low) / (y_high - y_low))
                 for k in range(numbered)]
    for k, place in enumerate(_label_places(fractions)):
        ax.text(*place, f"#{ranked[k]['rank']}", transform=ax.transAxes, fontsize=8,
                va="bottom", bbox={"boxstyle": "square,pad=0.1", "facecolor": "white",
                                   "edgecolor": "none", "alpha": 0.8})
    names = {"mean": "mean result per session (95% t interval)",
             "goal": "goal reached, % of sessions (95% Wilson)",
             "ruin": "ended behind (below the initial balance), % of sessions (95% Wilson)"}
    ax.set(xlabel=names[x_kind], ylabel=names[y_kind])
    ax.grid(alpha=0.3)
    ax.set_title(title or f"{len(ranked)} configurations ranked by {rank_by}", fontsize=10)
    fig.text(0.02, 0.02, "\n".join(key), fontsize=7.5, family="monospace", va="bottom")
    return fig


def sweep_key(ranked, numbered, unplayed, never, names, width=KEY_WIDTH):
    """The lines beneath the sweep chart: what the colours say, then each numbered row's name in
    the control panel's words (the axes in `names`), every line wrapped to the figure's width."""
    lines = ["orange: best   blue: not told apart from #1   grey: told apart   hollow: partial"]
    for row in ranked[:numbered]:
        mark = " [partial]" if row["partial"] else ""
        d = row["difference"]
        tell = ("best" if d is None else "told apart" if d["told_apart"] else
                "not told apart from #1")
        lines.append(f"#{row['rank']:<3} {row_words(row, names)}{mark}: {tell}")
    if len(ranked) > numbered:
        lines.append(f"and {len(ranked) - numbered} more (small points)")
    if unplayed:
        lines.append(f"{unplayed} configurations played no session (not shown)")
    if never:
        said = [row_words(row, names) for row in never]
        more = f"; and {len(said) - NEVER_NAMED} more (in the table)" \
            if len(said) > NEVER_NAMED else ""
        lines.append(f"never bet (every session Tied, 0 spins; not shown): "
                     f"{'; '.join(said[:NEVER_NAMED])}{more}")
    return [part for line in lines
            for part in textwrap.wrap(line, width, subsequent_indent="     ")]


def draw_bankroll(path, bankroll, title):
    """The bankroll over sessions in a row: its median and 5-95% band, the bankroll brought, the
    ruin line and the target, and beneath, the share ruined by then."""
    plt = _pyplot()
    if plt is None or not bankroll or bankroll.get("error"):
        return None
    return _save(bankroll_figure(plt, bankroll, title), path, plt)


def bankroll_figure(plt, bankroll, title):
    """draw_bankroll's figure, unsaved."""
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
    # right of the axes: inside, the key would cover the band or a line's end
    ax.legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0), frameon=False)
    ax.grid(alpha=0.3, which="both")
    ruin.plot(ks, series["ruined"], color="tab:red")
    ruin.set(xlabel="sessions in a row from one bankroll", ylabel="ruined, %", ylim=(0, 100))
    ruin.grid(alpha=0.3, which="both")
    method = (f"exact chain from the distribution of {model['sessions']:,} sessions' results")
    fig.suptitle("\n".join(textwrap.wrap(f"{title}. The bankroll ({method})", 110)), fontsize=9)
    fig.tight_layout()
    return fig


def selection_figure(plt, stages, title, figure_name):
    """The selection stage by stage: above, the figure of each row still in after each stage with
    its 95% interval, against the sessions each had played, the rows that stayed longest named
    in the key (the others grey, ending where they dropped out); beneath, the rows left after
    each stage on a plain scale. stages: {"sessions": [...], "left": [...], "rows": [{"label",
    "state", "points": [(value, low, high) a stage while it was in]}]}, rows best first."""
    fig, (ax, left) = plt.subplots(2, 1, figsize=(9, 7), sharex=True,
                                   gridspec_kw={"height_ratios": (3, 1)})
    sessions = stages["sessions"]
    named = [row for row in stages["rows"] if row["named"]]
    colours = plt.get_cmap("tab10")
    for row in stages["rows"]:
        points = row["points"]
        xs = sessions[:len(points)]
        values = [p[0] for p in points]
        if row["named"]:
            colour = colours(named.index(row) % 10)
            ax.fill_between(xs, [p[1] for p in points], [p[2] for p in points], color=colour,
                            alpha=0.15, linewidth=0)
            ax.plot(xs, values, color=colour, marker="o", markersize=3, linewidth=1.4,
                    label="\n".join(textwrap.wrap(f"{row['label']} ({row['state']})", 110)))
        else:
            ax.plot(xs, values, color="grey", alpha=0.35, linewidth=0.8)
    ax.set_xscale("log")
    # The scale of the rows named: those far behind leave the axes where they fall behind.
    ends = [end for row in named for point in row["points"] for end in point[1:]]
    if ends:
        ax.set_ylim(*_limits([(min(ends) + max(ends)) / 2], [(max(ends) - min(ends)) / 2],
                             [(max(ends) - min(ends)) / 2], 0.0))
    ax.set(ylabel=f"{figure_name}\n(95% interval)")
    ax.set_title(title, fontsize=9)
    ax.grid(alpha=0.3, which="both")
    left.step(sessions, stages["left"], where="post", color="black", linewidth=1.2)
    left.plot(sessions, stages["left"], "o", color="black", markersize=3)
    for x, n, before in zip(sessions, stages["left"], [None] + stages["left"][:-1]):
        if n != before:
            left.annotate(f"{n:,}", (x, n), textcoords="offset points", xytext=(3, 3),
                          fontsize=7)
    left.set_ylim(0, max(stages["left"]) * 1.25 + 1)
    left.set(xlabel="sessions each row still in had played (log scale)", ylabel="rows left")
    left.grid(alpha=0.3, which="both")
    from matplotlib.ticker import FuncFormatter
    left.xaxis.set_major_formatter(FuncFormatter(lambda x, _: f"{x:,.0f}"))
    fig.tight_layout()
    # beneath both panels (the saved picture grows to hold it)
    fig.legend(*ax.get_legend_handles_labels(), fontsize="small", loc="upper center",
               bbox_to_anchor=(0.5, 0.0), frameon=False, title_fontsize="small",
               title="the rows that stayed longest; the others grey, ending where they dropped out")
    return fig


def check_figure(plt, groups):
    """Each configuration of the records: the share that reached the goal in the records (exact
    interval) above the lab's prediction (Wilson), one pair of bars a configuration."""
    fig, ax = plt.subplots(figsize=(8, 1.8 + 0.8 * len(groups)))
    for k, g in enumerate(groups):
        goal = g["tests"]["goal"]
        real, predicted = goal["real"], goal["predicted"]
        for dy, share, (low, high), colour, name in (
                (0.15, real["share"], real["ci95_exact"], "tab:blue", "the records (exact)"),
                (-0.15, predicted["share"], predicted["ci95"], "tab:grey", "the lab (Wilson)")):
            ax.errorbar(share, k + dy, xerr=[[share - low], [high - share]], fmt="o",
                        color=colour, capsize=3, label=name if k == 0 else None)
    c = [g["configuration"] for g in groups]
    ax.set_yticks(range(len(groups)),
                  [f"base unit {x['base_unit']}, balance {x['balance']}, goal {x['goal']}"
                   for x in c])
    ax.set_ylim(-0.6, len(groups) - 0.4)
    ax.invert_yaxis()
    ax.set_xlabel("goal reached, % of sessions (95% interval)")
    ax.grid(axis="x", alpha=0.3)
    ax.set_title("The records against the lab's prediction", fontsize=10)
    fig.tight_layout()
    # beneath the axis' name (the saved picture grows to hold it)
    fig.legend(*ax.get_legend_handles_labels(), fontsize="small", loc="upper center",
               bbox_to_anchor=(0.5, 0.0), ncol=2, frameon=False)
    return fig


def draw_check(path, groups):
    plt = _pyplot()
    return None if plt is None or not groups else _save(check_figure(plt, groups), path, plt)
