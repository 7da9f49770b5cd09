"""Recorded spins for the lab to replay: one result per line, or one column of a CSV file.

Every value must be a whole number from 0 to 36; blank lines are skipped. Anything else stops the
reading with an error that names the file's line, before any session is played."""
import csv
import re
from pathlib import Path

_WHOLE = re.compile(r"[0-9]{1,2}")


class SpinsFileError(ValueError):
    """A recording the lab cannot replay."""


def _result(text, path, line):
    value = text.strip()
    if not _WHOLE.fullmatch(value) or int(value) > 36:
        raise SpinsFileError(f"{path}, line {line}: {text.strip()!r} is not a result "
                             f"(a whole number from 0 to 36)")
    return int(value)


def read_spins(path, column=None):
    """The recording as bytes, one result each. `column` (a header name or a 1-based number)
    picks a CSV column; without it a file ending in .csv must have a single column."""
    path = Path(path)
    try:
        text = path.read_text(encoding="utf-8-sig")
    except (OSError, UnicodeDecodeError) as error:
        raise SpinsFileError(f"{path}: cannot be read ({error})") from None
    lines = text.splitlines()
    if column is None and path.suffix.lower() != ".csv":
        values = [_result(t, path, n) for n, t in enumerate(lines, 1) if t.strip()]
    else:
        values = _csv_column(lines, column, path)
    if not values:
        raise SpinsFileError(f"{path}: holds no results")
    return bytes(values)


def _csv_column(lines, column, path):
    rows = [(n, row) for n, row in enumerate(csv.reader(lines), 1) if any(c.strip() for c in row)]
    if not rows:
        return []
    header_line, header = rows[0]
    names = [h.strip() for h in header]
    if column is None:
        if len(names) != 1:
            raise SpinsFileError(f"{path}: {len(names)} columns; name the one to replay "
                                 f"(--spins-column, one of {', '.join(names)})")
        index = 0
    elif str(column).isdigit():
        index = int(column) - 1
        if not 0 <= index < len(names):
            raise SpinsFileError(f"{path}: no column {column} (the file has {len(names)})")
    elif column.strip() in names:
        index = names.index(column.strip())
    else:
        raise SpinsFileError(f"{path}: no column named {column!r} (the header is "
                             f"{', '.join(names)})")
    # A first row that is not a result is the header.
    if _WHOLE.fullmatch(names[index]) and int(names[index]) <= 36:
        body = rows
    else:
        body = rows[1:]
    values = []
    for n, row in body:
        if index >= len(row):
            raise SpinsFileError(f"{path}, line {n}: no value in column {index + 1}")
        values.append(_result(row[index], path, n))
    return values
