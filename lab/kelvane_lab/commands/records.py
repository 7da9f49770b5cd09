"""The player's own session records, as the host keeps them: the nine-value record of each session
(one a row of a CSV file with no header, or one a list of a JSON file) and, optionally, the balance
series (a JSON Lines file, two lines a session in the records' order: the spin numbers, then the
balances).

A record: the date ("%d/%m/%Y"), the casino, the strategy, the base unit, the initial balance,
the goal, the final balance, the outcome (Won, Lost, Table Limit or Tied) and the duration
(H:MM:SS). Records of other strategies are counted and left aside. A UTF-8 byte-order mark at the
start and CRLF line ends (what the host's CSV writer gives) are read as they are meant; anything
else a record cannot be read from stops the reading with the file, the line and the reason."""
import csv
import datetime
import json
import math
import re
from dataclasses import dataclass
from pathlib import Path

from ..engines.sessions import ENDINGS

FIELDS = ("date", "casino", "strategy", "base unit", "initial balance", "goal", "final balance",
          "outcome", "duration")
NUMBERS = range(3, 7)
STRATEGY = "Kelvane"
_NUMBER = re.compile(r"[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?")
_DURATION = re.compile(r"-?\d+:\d\d:\d\d")


class RecordsError(ValueError):
    """Records the check cannot read, with the file, the line and the reason."""


@dataclass
class Record:
    line: int
    date: str
    casino: str
    strategy: str
    base_unit: object
    initial: object
    goal: object
    final: object
    outcome: str
    duration: str
    spins: int = None          # from the balance series, when given

    @property
    def result_cents(self):
        return round(self.final * 100) - round(self.initial * 100)

    @property
    def configuration(self):
        return (self.base_unit, self.initial, self.goal)


def _text(path):
    """The file's text with one byte-order mark at the start taken off; refused when it cannot be
    read, is not UTF-8, is empty or carries a byte-order mark or a lone carriage return inside."""
    try:
        raw = Path(path).read_bytes()
    except OSError as error:
        raise RecordsError(f"{path}: cannot be read ({error.strerror or error})") from None
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        line = raw[:error.start].count(b"\n") + 1
        raise RecordsError(f"{path}, line {line}: not UTF-8 text") from None
    text = text[1:] if text.startswith("\ufeff") else text
    if not text.strip():
        raise RecordsError(f"{path}: the file is empty: it holds no session record")
    lines = text.split("\n")
    for number, line in enumerate(lines, 1):
        if "\ufeff" in line:
            raise RecordsError(f"{path}, line {number}: a byte-order mark inside the file (two "
                               f"files joined?)")
        if "\r" in line.rstrip("\r") or line.count("\r") > 1:
            raise RecordsError(f"{path}, line {number}: a carriage return inside the line")
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def _number(value, path, line, name, texts=True):
    if isinstance(value, bool) or not isinstance(value, (int, float, str) if texts else
                                                 (int, float)):
        raise RecordsError(f"{path}, line {line}: the {name} {value!r} is not a number")
    if isinstance(value, str):
        if not _NUMBER.fullmatch(value.strip()):
            raise RecordsError(f"{path}, line {line}: the {name} {value!r} is not a number")
        value = float(value)
        value = int(value) if value.is_integer() else value
    if not math.isfinite(value):
        raise RecordsError(f"{path}, line {line}: the {name} {value!r} is not a number")
    return value


def _record(values, path, line, numbers_as_texts=True):
    """A Record from its nine values; numbers may be written as texts in a CSV file."""
    if len(values) != len(FIELDS):
        missing = f"; missing: {', '.join(FIELDS[len(values):])}" if len(values) < 9 else ""
        raise RecordsError(f"{path}, line {line}: {len(values)} values where a record has "
                           f"{len(FIELDS)} ({', '.join(FIELDS)}){missing}")
    texts = [values[k] for k in (0, 1, 2, 7, 8)]
    for k, value in zip((0, 1, 2, 7, 8), texts):
        if not isinstance(value, str):
            raise RecordsError(f"{path}, line {line}: the {FIELDS[k]} {value!r} is not a text")
    date, casino, strategy, outcome, duration = texts
    try:
        datetime.datetime.strptime(date, "%d/%m/%Y")
    except ValueError:
        raise RecordsError(f"{path}, line {line}: the date {date!r} is not a day/month/year "
                           f"date (as 26/12/2026)") from None
    numbers = [_number(values[k], path, line, FIELDS[k], numbers_as_texts) for k in NUMBERS]
    if outcome not in ENDINGS:
        raise RecordsError(f"{path}, line {line}: the outcome {outcome!r} is not one of "
                           f"{', '.join(ENDINGS)}")
    if not _DURATION.fullmatch(duration.strip()):
        raise RecordsError(f"{path}, line {line}: the duration {duration!r} is not H:MM:SS")
    return Record(line, date, casino, strategy, *numbers, outcome, duration)


def _csv_rows(lines, path):
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        try:
            rows = list(csv.reader([line], strict=True))
        except csv.Error as error:
            raise RecordsError(f"{path}, line {number}: not a CSV row ({error})") from None
        yield number, rows[0] if rows else []


def _json_rows(lines, path):
    text = "\n".join(lines)
    decoder = json.JSONDecoder()
    if text.lstrip().startswith("[") and text.lstrip()[1:].lstrip().startswith(("[", "]")):
        # one JSON array of records: each record's line is where its list begins
        position = text.index("[") + 1
        while True:
            while position < len(text) and text[position] in " \t\n,":
                position += 1
            if position >= len(text):
                raise RecordsError(f"{path}: the JSON array is not closed")
            if text[position] == "]":
                return
            line = text.count("\n", 0, position) + 1
            try:
                value, position = decoder.raw_decode(text, position)
            except json.JSONDecodeError as error:
                raise RecordsError(f"{path}, line {error.lineno}: not JSON ({error.msg})") from None
            yield line, value
    for number, line in enumerate(lines, 1):       # JSON Lines: a record a line
        if not line.strip():
            continue
        try:
            yield number, json.loads(line)
        except json.JSONDecodeError as error:
            raise RecordsError(f"{path}, line {number}: not JSON ({error.msg})") from None


def read_records(path):
    """(the Kelvane records in file order, every record's count): CSV unless the file ends in
    .json or .jsonl."""
    path = Path(path)
    lines = _text(path)
    is_json = path.suffix.lower() in (".json", ".jsonl")
    rows = (_json_rows if is_json else _csv_rows)(lines, path)
    every = []
    for line, values in rows:
        if not isinstance(values, list):
            raise RecordsError(f"{path}, line {line}: a record is a list of {len(FIELDS)} "
                               f"values, not {type(values).__name__}")
        every.append(_record(values, path, line, numbers_as_texts=not is_json))
    if not every:
        raise RecordsError(f"{path}: holds no session record")
    return every


def attach_series(records, path):
    """Puts each record's spins (the last spin number of its series) on it, from the balance
    series file: two lines a record, in the records' order; refused when the counts differ or a
    series does not end at its record's final balance."""
    lines = _text(path)
    series = []
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        try:
            value = json.loads(line)
        except json.JSONDecodeError as error:
            raise RecordsError(f"{path}, line {number}: not JSON ({error.msg})") from None
        if not isinstance(value, list) or not value or not all(
                isinstance(v, (int, float)) and not isinstance(v, bool) for v in value):
            raise RecordsError(f"{path}, line {number}: a balance series is a list of numbers")
        series.append((number, value))
    if len(series) != 2 * len(records):
        raise RecordsError(f"{path}: {len(series)} series for {len(records)} records (two a "
                           f"record: the spins, then the balances)")
    for k, record in enumerate(records):
        (line_x, xs), (line_y, ys) = series[2 * k], series[2 * k + 1]
        if len(xs) != len(ys):
            raise RecordsError(f"{path}, line {line_y}: {len(ys)} balances for {len(xs)} spins")
        if abs(ys[-1] - record.final) > 0.005:
            raise RecordsError(f"{path}, line {line_y}: the series ends at {ys[-1]}, its record "
                               f"(line {record.line}) at {record.final}")
        record.spins = int(xs[-1])
    return records
