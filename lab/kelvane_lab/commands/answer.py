"""What both selections (KN++ and the knockout tournament) print first and write as CSV: the
promise and what it rests on, and the rows, one line for each configuration of a row (those
that played alike with its first name it under "plays_as")."""
import csv

from ..report import files
from . import grid


def print_head(console, guarantee, assumptions):
    """The answer's first two lines: the promise in one sentence, and what it rests on."""
    from rich.markup import escape
    console.print(f"  [bold]{escape(guarantee)}[/bold]")
    console.print(f"  resting on: {assumptions}")


def write_csv(path, out, rank_by, columns, numbered=False):
    """The rows of `out` (each with "labels" and "configurations", the row's first leading) as
    CSV; `columns`: the row's own columns between its sessions and its figure; `numbered`: a
    "number" column of each configuration's place in the space (the row's "numbers")."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with path.open("w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(["place", *(["number"] if numbered else []), "label", "plays_as",
                         "state", "sessions", *columns, rank_by, f"{rank_by}.ci95.low",
                         f"{rank_by}.ci95.high"] + list(grid.DEFAULTS))
        for row in out:
            for k, (label, point) in enumerate(zip(row["labels"], row["configurations"])):
                writer.writerow([row["place"], *([row["numbers"][k]] if numbered else []),
                                 label, row["labels"][0] if k else "", row["state"],
                                 row["sessions"], *(row[name] for name in columns),
                                 row["value"], *row["ci95"]]
                                + [files.axis_text(point[n]) for n in grid.DEFAULTS])
    return path
