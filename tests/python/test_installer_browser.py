"""The patched stand-in control panel in a real browser (Debian's chromium through Playwright, on
127.0.0.1), then the submitted form as the strategy reads it."""
from __future__ import annotations

import json
import os
import subprocess
import sys

import pytest

from browser_fixtures import chromium, playwright_or_skip
from installer_fixtures import ROOT

sync_api = playwright_or_skip(module_level=True)



def _load(name: str, file: str):
    """The panel's scripts, loaded by path so their short names stay off sys.path."""
    import importlib.util
    located = importlib.util.spec_from_file_location(name, ROOT / "simhost" / "panel" / file)
    module = importlib.util.module_from_spec(located)
    sys.modules[name] = module
    located.loader.exec_module(module)
    return module


demo_step = _load("kelvane_panel_demo_step", "demo_step.py")
panel_server = _load("kelvane_panel_server", "server.py")

FIELDS = ("#klv_family_container", "#klv_option_container", "#klv_reset_losses_container")
ULTIMATE = "#klv_ultimate_mode_container"


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    """A patched copy of the page, served on 127.0.0.1 with forms saved under a temporary APPDATA."""
    root = tmp_path_factory.mktemp("browser")
    page = demo_step.patch_copy(root / "page")
    appdata = root / "appdata"
    srv = panel_server.make_server(page.parent, data_folder=appdata / "Zentaro_Roulette")
    panel_server.serve_in_background(srv)
    host, port = srv.server_address[:2]
    yield {"url": f"http://{host}:{port}/index.html", "appdata": appdata,
           "form_file": appdata / "Zentaro_Roulette" / "form_data.txt"}
    srv.shutdown()
    srv.server_close()


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    with chromium(sync_api, tmp_path_factory.mktemp("browser-home")) as b:
        yield b


@pytest.fixture
def page(browser, site):
    context = browser.new_context()
    p = context.new_page()
    errors: list[str] = []
    p.on("pageerror", lambda e: errors.append(str(e)))
    p.goto(site["url"])
    yield p
    context.close()
    assert errors == []  # the page's scripts ran without an error


def visible(page, selector: str) -> bool:
    return page.locator(selector).is_visible()


def test_kelvane_is_in_the_strategy_menu_once(page):
    texts = page.locator("#option_menu_strategy option").all_inner_texts()
    assert texts.count("Kelvane") == 1
    assert page.locator('#option_menu_strategy option[value="Kelvane"]').count() == 1
    assert texts.index("Kelvane") == texts.index("Vellumor") + 1


def test_choosing_kelvane_shows_its_fields_and_requires_both_selects(page):
    assert not any(visible(page, s) for s in FIELDS) and not visible(page, ULTIMATE)
    page.select_option("#option_menu_strategy", "Kelvane")
    assert all(visible(page, s) for s in FIELDS)
    assert page.get_attribute("#klv_family", "required") == "required"
    assert page.get_attribute("#klv_option", "required") == "required"
    assert not visible(page, ULTIMATE)
    # The browser keeps the form from going out while a required select is unchosen.
    assert page.eval_on_selector("#panel_form", "f => f.checkValidity()") is False


def test_ultimate_opens_its_box_and_another_option_collapses_it(page):
    page.select_option("#option_menu_strategy", "Kelvane")
    page.select_option("#klv_option", "ultimate")
    box = page.locator(ULTIMATE)
    box.wait_for(state="visible")
    assert "open" in box.get_attribute("class")
    assert page.locator(f"{ULTIMATE} input[name=selected_modes]").count() == 7
    page.select_option("#klv_option", "ftw")
    box.wait_for(state="hidden")  # display none once the 300 ms collapse is over
    assert "open" not in box.get_attribute("class")


def test_another_strategy_hides_and_clears_the_fields(page):
    page.select_option("#option_menu_strategy", "Kelvane")
    page.select_option("#klv_family", "columns")
    page.select_option("#klv_option", "ultimate")
    page.fill("#klv_reset_losses", "4")
    page.select_option("#option_menu_strategy", "Brellin")
    assert not any(visible(page, s) for s in FIELDS)
    page.locator(ULTIMATE).wait_for(state="hidden")
    assert page.eval_on_selector("#klv_family", "e => e.selectedIndex") == 0
    assert page.eval_on_selector("#klv_option", "e => e.selectedIndex") == 0
    assert page.input_value("#klv_reset_losses") == ""
    assert page.get_attribute("#klv_family", "required") is None
    assert page.get_attribute("#klv_option", "required") is None
    assert visible(page, "#brellin_container")


def test_form_reset_clears_the_kelvane_choices(page):
    page.select_option("#option_menu_strategy", "Kelvane")
    page.select_option("#klv_option", "ultimate")
    page.fill("#klv_reset_losses", "2")
    page.click("#reset_button")
    page.wait_for_function("document.getElementById('klv_option').selectedIndex === 0")
    assert page.input_value("#klv_reset_losses") == ""
    page.locator(ULTIMATE).wait_for(state="hidden")


def submit_kelvane_form(page, site) -> dict:
    site["form_file"].unlink(missing_ok=True)
    page.select_option("#option_menu_strategy", "Kelvane")
    page.select_option("#klv_family", "columns")
    page.select_option("#klv_option", "ultimate")
    page.check(f'{ULTIMATE} input[value="ftw"]')
    page.check(f'{ULTIMATE} input[value="plague"]')
    page.fill("#klv_reset_losses", "3")
    with page.expect_navigation():
        page.click("#start_button")
    assert page.inner_text("#saved") == "Saved to form_data.txt"
    return json.loads(site["form_file"].read_text())


def test_submit_carries_the_kelvane_fields_into_form_data(page, site):
    form = submit_kelvane_form(page, site)
    assert form["strategy"] == "Kelvane"
    assert form["klv_family"] == "columns"
    assert form["klv_option"] == "ultimate"
    assert form["selected_modes"] == ["ftw", "plague"]
    assert form["klv_reset_losses"] == "3"


# The strategy as the host starts it with number 0: it reads the saved form and plays on the
# simulated table, its pauses on a fake clock.
_SESSION = """
import sys
import Orvanta, Kelvane
from simhost import backend
from simhost.faketime import FakeTime

backend.install(backend.SimulatedHost(seed=7, balance=100, output_dir=sys.argv[1]))
Kelvane.time = FakeTime()
result = Kelvane.Kelvane_Strategy("Casino", "Table", "EUR", 1, 100, 10, 50, 0,
                                  "player@example.com", "v", False)
print("returned", result)
"""


def test_strategy_plays_with_the_submitted_options(page, site, tmp_path):
    submit_kelvane_form(page, site)
    env = dict(os.environ, APPDATA=str(site["appdata"]),
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, "-c", _SESSION, str(tmp_path / "out")], env=env,
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == ("[KLV] Params -> family=columns, mode=ultimate, reset_after_losses=3, wait_n=0, "
                        "dummy_every=1, dummy_type=None, ultimate_modes=['ftw', 'plague']")
    assert lines[-1] == "returned None"
    assert site["form_file"].stat().st_size == 0  # read, then emptied
    spins = [l for l in lines if l.startswith("[KLV] Spin ")]
    assert spins and all("mode=ultimate (raw=ultimate)" in l for l in spins)
    # Columns: each result's category is its column.
    for line in (l for l in lines if l.startswith("[KLV] Result spin ")):
        r, cat = (int(part.split("=")[1]) for part in line.split(": ")[1].split(", "))
        assert cat == (0 if r == 0 else (r - 1) % 3 + 1), line
    # The reset count from the form: a reset follows every third loss in a row, and only that.
    resets = [i for i, l in enumerate(lines) if l.startswith("[KLV] RESET AFTER LOSSES")]
    assert resets and all(lines[i - 1].endswith("consec_losses=3") for i in resets)
    assert not any(l.endswith("consec_losses=4") for l in lines)
