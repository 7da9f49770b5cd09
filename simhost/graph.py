"""The live balance graph: records every update and, when run, draws the balance chart to a PNG
with matplotlib where the interpreter has it (headless Agg canvas; skipped without matplotlib)."""
import os


class LiveGraph:
    def __init__(self, title, label, icon_path, initial_balance, folder=None, marks=None):
        self.title = title
        self.label = label
        self.icon_path = icon_path
        self.initial_balance = initial_balance
        self.updates = []        # (label, xs, ys, stake), copies taken at each call
        self.keep_alives = 0
        self.runs = 0
        self.png_path = None
        self._folder = folder    # callable giving the output folder, or None: no drawing
        # For the chart only: "currency", "goal", "max_loss" and "table_spins" (a callable giving
        # how often the table has spun), any of them.
        self.marks = dict(marks or {})

    def update_graph(self, label, xs, ys, stake):
        self.updates.append((label, list(xs), list(ys), stake))

    def keep_alive(self):
        self.keep_alives += 1

    def run(self):
        self.runs += 1
        if self._folder is not None:
            self.png_path = draw_png(os.path.join(self._folder(), f"balance-{self.runs}.png"), self)
        return None

    @property
    def series(self):
        """The latest (xs, ys)."""
        return (self.updates[-1][1], self.updates[-1][2]) if self.updates else ([], [])


def _levels(graph):
    """The chart's horizontal lines: (value, label, style), goal first."""
    initial = float(graph.initial_balance)
    unit = f" {graph.marks['currency']}" if graph.marks.get("currency") else ""
    levels = []
    if graph.marks.get("goal") is not None:
        levels.append((initial + float(graph.marks["goal"]), "goal", ("-", "tab:green")))
    levels.append((initial, "initial balance", ("--", "grey")))
    if graph.marks.get("max_loss") is not None:
        levels.append((initial - float(graph.marks["max_loss"]), "loss floor", ("-", "tab:red")))
    return [(v, f"{name}: {v:,.2f}{unit}", style) for v, name, style in levels]


def spins_note(graph):
    """How the chart's spins relate to the table's, when they differ: the strategy counts from its
    Spin 1, after the spins it watched to read the table's recent results."""
    xs, _ = graph.series
    table_spins = graph.marks.get("table_spins")
    shown = max(xs) if xs else 0
    if table_spins is None or table_spins() <= shown:
        return ""
    before = table_spins() - shown
    return (f"the table spun {table_spins()} times: {before} before Spin 1, while the strategy "
            f"read its recent results")


def draw_png(path, graph):
    try:
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
    except ImportError:
        return None
    xs, ys = graph.series
    fig = Figure(figsize=(8, 4.5), dpi=100, layout="constrained")
    FigureCanvasAgg(fig)
    ax = fig.add_subplot()
    ax.plot(xs, ys, marker=".", label=graph.label)
    for value, text, (linestyle, color) in _levels(graph):
        ax.axhline(value, linestyle=linestyle, linewidth=0.9, color=color)
        ax.annotate(text, (1, value), xycoords=("axes fraction", "data"), xytext=(-4, 3),
                    textcoords="offset points", ha="right", va="bottom", fontsize=8, color=color)
    ax.set_title(graph.title)
    note = spins_note(graph)
    ax.set_xlabel("the strategy's spin" + (f"\n({note})" if note else ""), fontsize=9)
    currency = graph.marks.get("currency")
    ax.set_ylabel(f"balance ({currency})" if currency else "balance")
    ax.margins(y=0.08)
    ax.legend(loc="upper left")
    fig.savefig(path)
    return path
