"""Debian's Chromium under Playwright, for the tests that open a page in a real browser."""
from __future__ import annotations

import contextlib
import os
import sys
from pathlib import Path

import pytest

CHROMIUM = Path("/usr/bin/chromium")
NO_WINDOWS_BROWSER = ("POSIX only: drives Debian's Chromium; no Windows browser build is available "
                      "from PyPI or Debian")


def playwright_or_skip(module_level=False):
    """Playwright's sync API, or the test (or the whole module) skipped where no browser can run:
    Playwright's Windows browser builds come from its own download site, not from PyPI or Debian."""
    if sys.platform == "win32":
        pytest.skip(NO_WINDOWS_BROWSER, allow_module_level=module_level)
    sync_api = pytest.importorskip("playwright.sync_api")
    if not CHROMIUM.exists():
        pytest.skip("Debian's chromium is not installed", allow_module_level=module_level)
    return sync_api


@contextlib.contextmanager
def chromium(sync_api, home):
    """A headless Chromium. Playwright gives it a temporary profile, but Chromium still keeps its
    crash reports under XDG_CONFIG_HOME and GLib its dconf cache under XDG_CACHE_HOME: both go to
    `home`, the test's own folder, not the user's home."""
    env = {**os.environ, "XDG_CONFIG_HOME": str(home / "config"),
           "XDG_CACHE_HOME": str(home / "cache"), "XDG_DATA_HOME": str(home / "data")}
    with sync_api.sync_playwright() as pw:
        browser = pw.chromium.launch(
            executable_path=str(CHROMIUM), headless=True, env=env,
            args=["--disable-background-networking", "--disable-component-update"],
            chromium_sandbox=os.geteuid() != 0)  # the sandbox cannot run as root
        try:
            yield browser
        finally:
            browser.close()
