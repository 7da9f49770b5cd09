"""The native engine plays the very sessions the host engine plays: for random configurations
of every mode, both families, every dummy kind, ultimate lists, resets, waits, sub-unit base
units, goals the table maximum cuts short, other tables and replays, every per-session figure
(ending, limit, result, final balance, staked, spins, largest stake, drawdown) and every figure of
the chunk is the same. The full comparison (500 configurations x 200 sessions) is
bench/lab_engines_bench.py."""
import dataclasses
import signal
import threading

import pytest

from kelvane_lab import cli
from kelvane_lab.commands import run as run_cmd
from kelvane_lab.engines import native, streams
from kelvane_lab.play import chunks
from kelvane_lab.engines.result import LabConfig

from lab_engine_configs import differences, play_both, random_configs, sub_cent_configs

CONFIGS = random_configs(40, sessions=25, seed=2026)
SUB_CENT = sub_cent_configs(sessions=200, seed=7)


def test_the_random_configurations_cover_what_they_must():
    options = [c.options for c in CONFIGS]
    assert {o[2] for o in options} >= {"ultimate", "ftw", "plague", "slut", "reverse slut",
                                       "rarest", "static 1&3"}
    assert {o[6] for o in options} == {None, "black", "six_ds"}
    assert {o[0].strip().lower()[:3] for o in options} == {"doz", "col"}
    assert any(o[3] for o in options) and any(o[4] for o in options)
    assert any(c.base_unit < 1 for c in CONFIGS) and any(c.maxima for c in CONFIGS)
    assert any(c.recording for c in CONFIGS)


@pytest.mark.parametrize("config", CONFIGS, ids=[f"config{k}" for k in range(len(CONFIGS))])
def test_both_engines_play_the_same_sessions(config):
    host, native_result = play_both(config)
    assert differences(host, native_result) == []
    assert len(host.sessions) + host.capped > 0 or config.recording is not None


@pytest.mark.parametrize("config", SUB_CENT, ids=[f"sub_cent{k}" for k in range(len(SUB_CENT))])
def test_both_engines_round_a_half_cent_chip_alike(config):
    host, native_result = play_both(config)
    assert differences(host, native_result) == []
    assert len(host.sessions) > 0


def test_the_comparison_reaches_the_table_maximum_and_the_spin_cap():
    # What the random configurations reach together: the endings, both limits, sessions given up
    # at the cap, refused clicks (a chip the base unit cannot be made of).
    limits, endings, capped, refused = set(), set(), 0, 0
    for config in CONFIGS:
        result = chunks.play_chunk(config, 0)
        limits |= set(result.sessions.limit)
        endings |= set(result.sessions.ending)
        capped += result.capped
        refused += result.refused
    assert limits == {"", "loss limit", "table maximum"}
    assert endings >= {"Won", "Table Limit", "Tied"}
    assert capped > 0 and refused > 0


def test_the_default_engine_is_native_and_the_command_takes_either():
    assert LabConfig(options=[]).engine == "native"
    assert cli.parse_args(["run"]).engine == "native"
    assert cli.parse_args(["sweep", "--engine", "host", "--mode", "ftw"]).engine == "host"
    with pytest.raises(ValueError, match="unknown engine"):
        chunks.play_chunk(dataclasses.replace(CONFIGS[0], engine="other"), 0)


def _interrupt(signum, frame):
    raise KeyboardInterrupt


@pytest.mark.posix_only("a timer's signal (Ctrl+C reaches the main thread only)")
def test_ctrl_c_stops_a_native_chunk():
    # A session that never stops (waiting for 99 losses with nothing staked), stopped by the
    # loop's interrupt check: the KeyboardInterrupt comes out of the native chunk.
    config = LabConfig(options=["dozens", [1.0], "ftw", 0, 99, 0, None, []], sessions=1,
                       max_spins=10**12)
    saved = signal.signal(signal.SIGALRM, _interrupt)
    signal.setitimer(signal.ITIMER_REAL, 0.1)
    try:
        with pytest.raises(KeyboardInterrupt):
            native.play(config, 0, 1)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, saved)


def test_chunks_played_in_threads_at_once_give_the_figures_of_one():
    # A chunk plays without the interpreter lock: two threads playing at once (waiting sessions
    # with dummies, a recording) each get the figures the chunk gets alone.
    waiting = [dataclasses.replace(c, sessions=400) for c in CONFIGS if c.options[4] and c.options[6]]
    configs = waiting[:2] + [c for c in CONFIGS if c.recording][:1]
    alone = [native.play(c, 0, c.sessions) for c in configs]
    together = [[None] * len(configs) for _ in range(2)]

    def play_all(row):
        for k, c in enumerate(configs):
            together[row][k] = native.play(c, 0, c.sessions)

    threads = [threading.Thread(target=play_all, args=(row,)) for row in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for row in together:
        for one, other in zip(alone, row):
            assert differences(one, other) == []
