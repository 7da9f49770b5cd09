"""The live session's set-up as the host sees it: where the options come from, the Params line,
the light-table wait, the smallest chip, the seed history and the starting phase."""
import json
import os
import types

import pytest

import Kelvane
from simhost.scripted import ScriptExhausted
from session_fixtures import C, T, CUR, host, klv, lines, play  # noqa: F401

PARAMS = "[KLV] Params -> "


def quick(host, **kw):
    """A session that ends before its first bet: the goal is already met."""
    return play(host, goal=0, **kw)


def test_options_from_a_form_file_which_is_then_emptied(host, tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    folder = tmp_path / "Zentaro_Roulette"
    folder.mkdir()
    form = folder / "form_data.txt"
    form.write_text(json.dumps({"kelvane_type": "Columns", "klv_option": "static 1&3", "reset": "2",
                                "klv_wait": "0", "x": "1", "wait_action": "black"}))
    quick(host, number=0)
    assert klv(host, "Params") == [PARAMS + "family=columns, mode=static13, reset_after_losses=2, "
                                   "wait_n=0, dummy_every=2, dummy_type=black, ultimate_modes=[]"]
    assert form.stat().st_size == 0


def test_an_empty_form_file_is_read_again_until_the_host_writes_it(host, tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    form = tmp_path / "Zentaro_Roulette" / "form_data.txt"   # the folder is made by the session
    sizes = []

    def getsize(path):
        sizes.append(path)
        if len(sizes) == 3:   # the host saves the form while the session polls
            form.write_text('{"mode": "plague"}')
        return os.path.getsize(path)
    fake_os = types.SimpleNamespace(environ=os.environ, makedirs=os.makedirs,
                                    path=types.SimpleNamespace(join=os.path.join, getsize=getsize))
    monkeypatch.setattr(Kelvane, "os", fake_os)
    form.parent.mkdir()
    form.write_text("")
    quick(host, number=0)
    assert sizes == [str(form)] * 3
    assert "mode=plague" in klv(host, "Params")[0]
    assert form.read_text() == '{"mode": "plague"}'   # a late form is left as written


def test_the_form_goes_through_the_modules_own_readers(host, tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    reads = []

    def read(path):
        reads.append(path)
        return None if len(reads) < 2 else {"mode": "replaced"}
    monkeypatch.setattr(Kelvane, "read_data_from_file", read)
    monkeypatch.setattr(Kelvane, "process_kelvane_data",
                        lambda data: ("columns", None, "plague", 0, 0, 0, None, []))
    quick(host, number=0)
    assert len(reads) == 2
    assert klv(host, "Params")[0].startswith(PARAMS + "family=columns, mode=plague,")


@pytest.mark.parametrize("options, message", [
    (("dozens",) * 7, "not enough values to unpack (expected 8, got 7)"),
    (("dozens",) * 9, "too many values to unpack (expected 8)"),
])
def test_a_form_reading_other_than_eight_options_fails(host, tmp_path, monkeypatch,
                                                      options, message):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    monkeypatch.setattr(Kelvane, "read_data_from_file", lambda path: {})
    monkeypatch.setattr(Kelvane, "process_kelvane_data", lambda data: options)
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        quick(host, number=0)
    assert klv(host, "Params") == []


@pytest.mark.parametrize("number, shown", [
    (["columns"], "family=columns, mode=ftw, reset_after_losses=0, wait_n=0, dummy_every=0, "
                  "dummy_type=None, ultimate_modes=[]"),
    (["dozens", None, "ultimate", "2.5", 0, 0, "Six DS", ["ultimate"]],
     "family=dozens, mode=ultimate, reset_after_losses=0, wait_n=0, dummy_every=0, "
     "dummy_type=six_ds, ultimate_modes=[]"),
    (["dozens", None, "Reverse Slut", 2.5, -3, "none", "6 lines", "slut, rarest,SLUT"],
     "family=dozens, mode=reverse_slut, reset_after_losses=2, wait_n=0, dummy_every=0, "
     "dummy_type=six_ds, ultimate_modes=['slut', 'rarest']"),
    (["Col", None, "static", 1, 0, 3, "red"], "family=columns, mode=static12, reset_after_losses=1, "
     "wait_n=0, dummy_every=3, dummy_type=None, ultimate_modes=[]"),
    (["x", None, "ftw", 0, 0, 1, "Black Dummy"], "family=dozens, mode=ftw, reset_after_losses=0, "
     "wait_n=0, dummy_every=1, dummy_type=black, ultimate_modes=[]"),
])
def test_params_line(host, number, shown):
    quick(host, number=number)
    assert klv(host, "Params") == [PARAMS + shown]


def test_an_empty_option_list_is_an_index_error(host):
    with pytest.raises(IndexError):
        quick(host, number=[])
    assert host.calls == []


def test_light_table_wait(host):
    host.on("is_light", True, True, True, False)
    quick(host, number=["dozens", None, "static12"])
    assert [c[:2] for c in host.calls if c[0] != "print"][:9] == [
        ("is_light", (C, T)), ("mute", (C, T)), ("speak_message", ()), ("time.sleep", (7,)),
        ("speak_message", ()), ("is_light", (C, T)), ("is_light", (C, T)), ("is_light", (C, T)),
        ("get_base_units", (C, T, CUR))]


@pytest.mark.parametrize("units, shown", [
    ([0, 0.5, 0.1, 0.5], "0.1"), ([5, 1, 25], "1.0"), ([0, -1], "2.0"), (ValueError("no chips"), "2.0"),
    (["x"], "2.0"),
])
def test_smallest_chip(host, units, shown):
    host.default("get_base_units", units)
    quick(host, number=["dozens", None, "static12"], base_unit=2)
    assert klv(host, "min_chip") == ["[KLV] min_chip=" + shown]


def test_an_interrupt_in_the_chip_list_is_not_trapped(host):
    host.default("get_base_units", KeyboardInterrupt)
    with pytest.raises(KeyboardInterrupt):
        quick(host, number=["dozens", None, "static12"])


def test_both_seed_reads(host):
    host.history = list(range(1, 14))   # 1 oldest ... 13 latest
    host.land(14, 15)                     # each close of betting lands one
    quick(host)
    assert [a[2] for a, _ in host.calls_to("result_check")] == list(range(13, 0, -1)) + [1]
    assert klv(host, "Seed") == ["[KLV] Seed recent (up to 13): " + str(list(range(3, 16)))]
    assert [n for n in host.names() if n in ("bet_time_closed", "time.sleep", "can_I_bet")][:6] == [
        "bet_time_closed", "time.sleep", "can_I_bet"] * 2


def test_no_seed_for_a_static_mode_without_waiting(host):
    quick(host, number=["dozens", None, "static12"])
    assert host.count("result_check") == 0 and host.count("bet_time_closed") == 0
    assert klv(host, "Seed") == ["[KLV] Seed recent (up to 13): []"]


def test_seed_closed_or_refused_leaves_the_history_short(host):
    host.on("bet_time_closed", True, True)
    host.on("can_I_bet", False, True)
    host.history = [7] * 13
    host.land(8, 9)
    quick(host)
    assert klv(host, "Seed") == ["[KLV] Seed recent (up to 13): [9]"]


def test_seed_that_already_meets_wait_n_starts_betting(host):
    host.history = [1] * 12 + [30]
    host.land(20, 5)
    with pytest.raises(ScriptExhausted):
        play(host, number=["dozens", None, "slut", 0, 3], goal=100)
    assert lines(host)[2:6] == [
        "[KLV] Seed recent (up to 13): [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 30, 20, 5]",
        "[KLV] Initial wait_loss_count from seed = 3 (wait_n=3)",
        "[KLV] SLUT idx reset on seed (non-ultimate) to 0 (wait_n=3)",
        "[KLV] Seed history already meets wait_n -> starting betting immediately (no waiting dummies).",
    ]
    assert "waiting_phase=False, pair=(1,2)" in klv(host, "Spin")[0]
