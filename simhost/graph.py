"""The live balance graph: records every update and, when run, draws the balance chart to a PNG
with matplotlib where the interpreter has it (headless Agg canvas; skipped without matplotlib)."""
import os


class LiveGraph:
    def __init__(self, title, label, icon_path, initial_balance, folder=None):
        self.title = title
        self.label = label
        self.icon_path = icon_path
        self.initial_balance = initial_balance
        self.updates = []        # (label, xs, ys, stake), copies taken at each call
        self.keep_alives = 0
        self.runs = 0
        self.png_path = None
        self._folder = folder    # callable giving the output folder, or None: no drawing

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


def draw_png(path, graph):
    try:
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure
    except ImportError:
        return None
    xs, ys = graph.series
    fig = Figure(figsize=(8, 4.5), dpi=100)
    FigureCanvasAgg(fig)
    ax = fig.add_subplot()
    ax.plot(xs, ys, marker=".", label=graph.label)
    ax.axhline(graph.initial_balance, linestyle="--", linewidth=0.8, color="grey")
    ax.set_title(graph.title)
    ax.set_xlabel("spin")
    ax.set_ylabel("balance")
    ax.legend(loc="best")
    fig.savefig(path)
    return path
