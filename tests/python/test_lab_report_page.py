"""The lab's report pages in a real browser (Debian's chromium through Playwright, from file URLs):
each command's page opens with no console error and no request leaving it, its answer and every
figure of its table are those of the command's JSON, its charts are drawn, and a long table sorts
by a column. Then the words that changed, in the help and in the files."""
from __future__ import annotations

import csv
import json
import os
import shlex
import subprocess
import sys
from pathlib import Path

import pytest

from browser_fixtures import chromium, playwright_or_skip
from kelvane_lab import cli

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "lab" / "examples"
SWEEP_GRID = ["--base-unit", "1,2", "--mode", "ftw,plague,ultimate", "--ultimate", "ftw,plague",
              "--wait", "0,2"]


def pct(value, digits=2):
    return f"{value:.{digits}f}%"


def pct_range(pair, digits=2):
    return f"{pct(pair[0], digits)} to {pct(pair[1], digits)}"


def money(value, sign=False):
    return f"{value:+,.2f}" if sign else f"{value:,.2f}"


# --- each command's figures, as its page must show them ------------------------------------------
def run_rows(data):
    """How the sessions ended: the ending, its count, its share and its one interval (the
    confidence sequence for the figure --precision followed)."""
    p = data.get("precision")
    rows = []
    for ending, share in data["shares"].items():
        if p and ending == "Won":
            rows.append([ending, f"{share['count']:,}", pct(p["mean"]),
                         pct_range(p["interval"]) + " (confidence sequence)"])
        else:
            rows.append([ending, f"{share['count']:,}", pct(share["share"]),
                         pct_range(share["ci95"])])
    return rows


def run_answer(data):
    p = data.get("precision")
    if p:
        return [pct(p["mean"]), pct_range(p["interval"]), "confidence sequence"]
    won = data["shares"]["Won"]
    return [pct(won["share"]), pct_range(won["ci95"]), f"{data['sessions']:,} sessions",
            money(data["result"]["mean"], True)]


def sweep_rows(data):
    rows = []
    for row in data["configurations"]:
        fig = row["figures"]
        won, behind, res = fig["shares"]["Won"], fig["ended_behind"], fig["result"]
        rows.append([str(row["rank"]), None, pct(won["share"]), pct_range(won["ci95"]), None,
                     pct(behind["share"]), pct_range(behind["ci95"]), money(res["mean"], True),
                     f"{money(res['ci95'][0], True)} to {money(res['ci95'][1], True)}"])
    return rows


def sweep_answer(data):
    won = data["configurations"][0]["figures"]["shares"]["Won"]
    return [pct(won["share"]), pct_range(won["ci95"]), f"{data['run']['configurations']:,}"]


def select_rows(data):
    return [[str(row["place"]), None, pct(row["value"]), pct_range(row["ci95"]),
             f"{row['sessions']:,}",
             row["state"] if row["dropped_at_stage"] is None else
             f"{row['state']} at {row['dropped_at_stage']}"] for row in data["rows"]]


def select_answer(data):
    chosen = data["rows"][0]
    return [pct(chosen["value"]), pct_range(chosen["ci95"]), f"{chosen['sessions']:,} sessions",
            data["selection"]["guarantee"][1:]]


def check_rows(data):
    rows = []
    for group in data["groups"]:
        goal, mean = group["tests"]["goal"], group["tests"]["mean"]
        rows.append([None, f"{group['records']:,}", pct(goal["real"]["share"], 1),
                     pct_range(goal["real"]["ci95_exact"], 1) + " (exact)",
                     pct(goal["predicted"]["share"], 1), pct_range(goal["predicted"]["ci95"], 1),
                     money(mean["real"]["mean"], True), money(mean["predicted"]["mean"], True),
                     group["verdict"]])
    return rows


def check_answer(data):
    consistent = all(group["consistent"] for group in data["groups"])
    return [f"{data['read']:,} session records are consistent" if consistent else
            "not consistent"]


# name: (argv after the folder's paths, the charts drawn, the answer's texts, the table's rows)
COMMANDS = {
    "run": (["run", "--sessions", "600", "--seed", "3", "--bankroll", "300"], 3, run_answer,
            run_rows),
    "precision": (["run", "--precision", "3", "--seed", "3", "--mode", "static 1&3", "--wait",
                   "0"], 2, run_answer, run_rows),
    "sweep": (["sweep", "--sessions", "300", "--seed", "2", *SWEEP_GRID], 1, sweep_answer,
              sweep_rows),
    "select": (["select", "--seed", "2", "--within", "3", "--max-sessions", "3000",
                *SWEEP_GRID], 1, select_answer, select_rows),
    "check": (["check", str(EXAMPLES / "sessions.csv"), "--balances",
               str(EXAMPLES / "balances.jsonl"), "--mode", "ftw", "--sessions", "2000"], 1,
              check_answer, check_rows),
}


@pytest.fixture(scope="module")
def pages(tmp_path_factory):
    """Every command played once into a folder: {name: (page, JSON, the argv)}."""
    folder = tmp_path_factory.mktemp("pages")
    made = {}
    for name, (argv, *_) in COMMANDS.items():
        out = folder / name
        argv = [*argv, "--out", str(out), "--workers", "2", "--no-progress", "--json"]
        if argv[0] == "run":
            argv += ["--png", str(folder / f"{name}.png")]
        # in a process of its own: a command in this one would leave the lab's stand-in host
        # modules in sys.modules for the tests after it
        done = subprocess.run([sys.executable, "-m", "kelvane_lab", *argv], capture_output=True,
                              text=True, timeout=300)
        assert done.returncode == 0, (name, done.stderr)
        out.with_name(name + ".stdout").write_text(done.stdout)
        made[name] = (out.with_name(name + ".html"), json.loads(out.with_name(name + ".json")
                                                                .read_text()), argv)
    return made


# --- in the browser -------------------------------------------------------------------------------
@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    with chromium(playwright_or_skip(), tmp_path_factory.mktemp("browser-home")) as b:
        yield b


def _open(browser, path):
    """The page from its file URL, with what it logged as errors and every request it made."""
    context = browser.new_context()
    page = context.new_page()
    errors, requests = [], []
    page.on("console", lambda m: errors.append(m.text) if m.type == "error" else None)
    page.on("pageerror", lambda e: errors.append(str(e)))
    page.on("request", lambda r: requests.append(r.url))
    page.goto(path.as_uri())
    page.wait_for_load_state("load")
    return context, page, errors, requests


def _table(page, index=0):
    return page.eval_on_selector_all(
        "table.figures", "(ts, i) => Array.from(ts[i].tBodies[0].rows).map("
                         "r => Array.from(r.cells).map(c => c.textContent.trim()))", index)


@pytest.mark.parametrize("name", list(COMMANDS))
def test_each_commands_page_shows_its_json_and_fetches_nothing(browser, pages, name):
    path, data, argv = pages[name]
    _, charts, answer, rows = COMMANDS[name]
    context, page, errors, requests = _open(browser, path)
    try:
        said = " ".join(page.inner_text("#answer").split())
        for text in answer(data):
            assert text in said, (text, said)
        shown = _table(page)
        expected = rows(data)
        assert len(shown) == len(expected)
        for got, want in zip(shown, expected):
            assert [g for g, w in zip(got, want) if w is not None] == \
                [w for w in want if w is not None]
        drawn = page.locator("figure.chart svg")
        assert drawn.count() == charts
        for k in range(charts):
            assert drawn.nth(k).is_visible() and drawn.nth(k).bounding_box()["width"] > 300
        assert page.inner_text("#command") == shlex.join(["kelvane-lab", *argv])
        assert errors == [] and requests == [path.as_uri()]
    finally:
        context.close()


@pytest.mark.parametrize("name", list(COMMANDS))
def test_every_command_prints_with_json_the_json_it_writes_and_nothing_else(pages, name):
    path, data, _ = pages[name]
    assert json.loads(path.with_name(name + ".stdout").read_text()) == data


def test_a_long_table_sorts_by_the_column_clicked(browser, pages):
    path, data, _ = pages["sweep"]
    context, page, errors, _ = _open(browser, path)
    try:
        assert page.locator("table.sortable").count() == 1 and len(data["configurations"]) >= 6
        column = 5                                          # ended behind
        header = page.locator("table.sortable thead th").nth(column)
        values = "t => Array.from(t.tBodies[0].rows).map(r => +r.cells[%d].dataset.sort)" % column
        for direction in ("ascending", "descending"):
            header.locator("button").click()
            got = page.eval_on_selector("table.sortable", values)
            assert got == sorted(got, reverse=direction == "descending")
            assert header.get_attribute("aria-sort") == direction
        assert sorted(got) == sorted(r["figures"]["ended_behind"]["share"]
                                     for r in data["configurations"])
        assert errors == []
    finally:
        context.close()


# --- the words that changed -----------------------------------------------------------------------
def _help(*command):
    parser = cli.parser()
    if command:
        parser = parser._subparsers._group_actions[0].choices[command[0]]
    return " ".join(parser.format_help().split())


@pytest.mark.parametrize("command, words", [
    ((), "Two engines play the same sessions: native (the default), the strategy's own session "
         "loop in C++"),
    ((), "host (--engine host), the real Kelvane_Strategy through the host contract"),
    ((), 'A base unit of "every chip" tries each chip of the table'),
    (("sweep",), '"every chip" tries each chip of the table (--chips), one configuration each'),
    (("select",), '"every chip" tries each chip of the table (--chips), one configuration each'),
    (("run",), "--out OUT OUT.json (the figures) and OUT.html (the report page) are written"),
    *[((name,), option) for name in ("run", "sweep", "select", "check")
      for option in ("--no-png", "--no-page", "--no-progress", "--out OUT",
                     "--json print the figures as JSON (what OUT.json holds)")],
])
def test_the_help_says_it(command, words):
    assert words in _help(*command)


def test_select_rows_come_by_their_figure_with_the_stage_and_every_member_named(pages, tmp_path):
    _, data, argv = pages["select"]
    rows = data["rows"]
    assert rows[0]["state"] == "chosen"
    values = [row["value"] for row in rows[1:]]
    assert values == sorted(values, reverse=True)
    assert any(row["dropped_at_stage"] for row in rows[1:])
    merged = [row for row in rows if len(row["labels"]) > 1]
    assert merged, "the grid has configurations that play alike (ultimate ftw,plague as ftw)"
    out = Path(argv[argv.index("--out") + 1])
    with out.with_name("select.csv").open(newline="") as f:
        listed = list(csv.DictReader(f))
    assert "dropped_at_stage" in listed[0]
    members = {r["label"] for r in listed if r["plays_as"] == merged[0]["labels"][0]}
    assert members == set(merged[0]["labels"][1:])
    # the page and the terminal name them in the panel's words
    page = out.with_name("select.html").read_text()
    assert "playing alike: " in page and "Ultimate (F.T.W., Plague)" in page


def test_the_terminal_says_one_interval_for_the_figure_precision_followed(pages):
    from rich.console import Console

    from kelvane_lab.report import text
    _, data, _ = pages["precision"]
    p = data["precision"]
    console = Console(width=100, record=True, file=open(os.devnull, "w"))
    console.print(text.shares_table(data, p))
    console.print(text.long_run_table(data["long_run"]))
    shown = console.export_text()
    won = next(line for line in shown.splitlines()   # the table's row (any box), not the note
               if line.strip("│┃| ").startswith("Won") and "%" in line)
    assert f"{p['mean']:.2f}%" in won and f"{p['interval'][0]:.2f}% - " in won
    assert "Wilson; Won: confidence sequence" in " ".join(shown.split())
    # the long run's title on one line, whole
    assert "Sessions in a row, each from the initial balance: their total" in \
        [line.strip() for line in shown.splitlines()]
