"""The report page: one HTML file a command writes beside its other files, for a player to open
in a browser or pass on. Everything is inside it: the charts as inline SVG (sharp at any zoom),
the style, and a few lines of script that sort a long table by a column. It knows sections of
words, tables and figures, nothing of how they were played."""
import io
from dataclasses import dataclass, field
from pathlib import Path

from jinja2 import Environment, FileSystemLoader, select_autoescape

TEMPLATES = Path(__file__).with_name("templates")
SORTABLE_FROM = 6        # a table of this many rows or more can be sorted by a column


@dataclass
class Cell:
    """A table's cell: the text shown and, for a figure, the number it sorts by."""
    text: str
    sort: float | None = None
    figure: bool = True           # a number, its interval: right-aligned, never broken


@dataclass
class Table:
    caption: str
    columns: list
    rows: list                        # lists of Cell or of plain text
    note: str | None = None

    @property
    def sortable(self):
        return len(self.rows) >= SORTABLE_FROM

    def cells(self):
        return [[c if isinstance(c, Cell) else Cell("" if c is None else str(c), figure=False)
                 for c in row]
                for row in self.rows]


@dataclass
class Chart:
    caption: str
    svg: str


@dataclass
class Page:
    title: str
    answer: list                      # one or two sentences, the page's first words
    tables: list = field(default_factory=list)
    charts: list = field(default_factory=list)
    assumptions: list = field(default_factory=list)
    command: str = ""
    notes: list = field(default_factory=list)


def figure_svg(fig):
    """A matplotlib figure as an inline <svg> element: its text drawn as paths (no font needed),
    every text inside its bounds, no date inside (the same run writes the same page)."""
    buffer = io.StringIO()
    fig.savefig(buffer, format="svg", metadata={"Date": None}, bbox_inches="tight")
    text = buffer.getvalue()
    return text[text.index("<svg"):]                 # the XML prologue and doctype left out


def chart(caption, fig, plt):
    """A Chart of a figure, the figure closed."""
    try:
        return Chart(caption, figure_svg(fig))
    finally:
        plt.close(fig)


def _environment():
    return Environment(loader=FileSystemLoader(str(TEMPLATES)),
                       autoescape=select_autoescape(["html", "j2"]), trim_blocks=True,
                       lstrip_blocks=True, keep_trailing_newline=True)


def render(page):
    return _environment().get_template("report.html.j2").render(page=page)


def write(path, page):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(render(page), encoding="utf-8")
    return path
