"""The live session's end: outcome, duration, records, e-mail report and the graph window."""
import pytest

from session_fixtures import C, CUR, DEFAULT_FROM, T, TO, host, play  # noqa: F401


def quick(host, **kw):
    return play(host, goal=0, number=["dozens", None, "static12"], **kw)


def test_duration_is_truncated_whole_seconds(host):
    host.time.answer(1000.0, 4725.9)     # the start and end readings of the clock
    quick(host)
    assert host.calls_to("format_time") == [((3725,), {})]
    assert host.calls_to("save_data")[0][0][0][8] == "1:02:05"


def test_sender_address_is_a_deployment_setting(host, monkeypatch):
    quick(host)
    monkeypatch.setenv("KELVANE_FROM_ADDR", "desk@casino.example")
    quick(host)
    assert [kw["from_addr"] for _, kw in host.calls_to("send_email")] == [DEFAULT_FROM, "desk@casino.example"]


def test_empty_sender_setting_sends_from_the_default(host, monkeypatch):
    monkeypatch.setenv("KELVANE_FROM_ADDR", "")
    quick(host)
    assert [kw["from_addr"] for _, kw in host.calls_to("send_email")] == [DEFAULT_FROM]


def test_records_of_a_session_that_ends_at_once(host):
    quick(host, initial_balance=100.004, base_unit=2)
    names = [n for n in host.names() if n != "print"]
    assert names[-5:] == ["format_time", "save_balance", "save_balance", "save_data", "send_email"]
    assert host.calls_to("save_balance") == [(([0],), {}), (([100.0],), {})]
    assert host.calls_to("save_data")[0][0][0] == ["05/03/2026", C, "Kelvane", 2, 100.0, 0, 100.0,
                                                   "Won", "0:00:00"]
    assert host.calls_to("send_email")[0][0] == (C, T, TO, "Won", CUR, 2, 100.0, 100.0, 0, "0:00:00",
                                                 "Kelvane")
    assert not any(n.startswith("LiveGraph") for n in names)   # liveStats false: no graph at all


def test_live_graph_opens_and_runs_last(host):
    quick(host, live=True, initial_balance=50)
    graph_calls = [(n, a) for n, a, _ in host.calls if n.startswith("LiveGraph")]
    assert graph_calls == [
        ("LiveGraph", ("Live Stats", "Kelvane (dozens)", "assets/Orvanta_logo.ico", 50)),
        ("LiveGraph.update_graph", ("Kelvane (dozens)", [0], [50], 0)),
        ("LiveGraph.keep_alive", ()),
        ("LiveGraph.update_graph", ("Kelvane (dozens)", [0], [50], 0)),
        ("LiveGraph.keep_alive", ()),
        ("LiveGraph.run", ()),
    ]
    assert host.calls[-1][0] == "LiveGraph.run"


def test_a_failing_record_step_skips_the_rest(host):
    boom = OSError("disk full")
    host.fail("save_data", boom)
    with pytest.raises(OSError) as caught:
        quick(host, live=True)
    assert caught.value is boom
    assert host.count("send_email") == 0 and host.count("LiveGraph.run") == 0


@pytest.mark.parametrize("number", [
    ["dozens", None, "ftw"],
    ["columns", None, "ultimate", 2, 2, 2, "six_ds", ["slut", "plague", "rarest"]],
    ["dozens", None, "reverse slut", 0, 1, 1, "black"],
])
def test_the_simulated_tables_balance_matches_the_booked_balance(number, monkeypatch, tmp_path):
    # With the simulated table's exact plans, every chip the session books is a chip on the table.
    import Kelvane
    from simhost import backend
    from simhost.faketime import FakeTime
    sim = backend.SimulatedHost(seed=7, balance=500.0, output_dir=str(tmp_path))
    monkeypatch.setattr(Kelvane, "time", FakeTime())
    with backend.using(sim):
        Kelvane.Kelvane_Strategy("Casino_A", "Table 1", "EUR", 0.5, 500.0, 20, 200, number, TO, None, False)
    final = sim.outputs.records[-1][6]
    assert sim.table.balance == pytest.approx(final, abs=1e-9)
