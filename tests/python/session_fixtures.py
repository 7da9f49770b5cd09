"""Helpers for the live-session tests: the scripted host with console lines recorded in the same
call list as the host calls, a fixed local date, and one call of Kelvane_Strategy."""
import builtins
import datetime

import pytest

import Kelvane
from simhost.faketime import fixed_datetime
from simhost.scripted import install

C, T, CUR, TO = "Casino_A", "Table 1", "EUR", "player@example.org"
LABEL = "Kelvane (dozens)"
DEFAULT_FROM = "noreply@localhost"


class Version:
    """A host value the session must hand back unchanged (compared by identity)."""
    def __repr__(self):
        return "<version>"


VERSION = Version()


@pytest.fixture
def host(monkeypatch):
    h = install(Kelvane)
    real_print = builtins.print

    def recording_print(*args, **kwargs):
        h.calls.append(("print", args, {}))
        real_print(*args, **kwargs)

    monkeypatch.setattr(builtins, "print", recording_print)
    monkeypatch.setattr(Kelvane, "datetime", fixed_datetime(datetime.datetime(2026, 3, 5, 18, 30)))
    monkeypatch.delenv("KELVANE_FROM_ADDR", raising=False)
    yield h
    h.uninstall()


def play(host, *, base_unit=1, initial_balance=100.0, goal=1, max_loss=50,
         number=("dozens", [], "ftw"), live=False, casino=C, table=T):
    result = Kelvane.Kelvane_Strategy(casino, table, CUR, base_unit, initial_balance, goal, max_loss,
                                      list(number) if isinstance(number, tuple) else number,
                                      TO, VERSION, live)
    assert result is None
    return host


def lines(host):
    return [args[0] for name, args, _ in host.calls if name == "print"]


def klv(host, prefix):
    return [l for l in lines(host) if l.startswith("[KLV] " + prefix)]


def after(host, name, nth):
    """The calls from the nth (1-based) call of `name` on."""
    seen = 0
    for i, call in enumerate(host.calls):
        if call[0] == name:
            seen += 1
            if seen == nth:
                return host.calls[i:]
    raise AssertionError(f"fewer than {nth} calls of {name}")
