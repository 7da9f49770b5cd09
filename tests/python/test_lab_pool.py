"""The local worker pool: answers in order or as they come, a play stopped early ends every worker
at once, and a worker's error or death reaches the caller instead of hanging the run."""
import dataclasses
from concurrent.futures.process import BrokenProcessPool

import pytest

from kelvane_lab.engines.result import LabConfig
from kelvane_lab.play.pool import LocalPool, RemoteTraceback

CONFIG = LabConfig(options=["dozens", [1.0], "static 1&3", 0, 0, 0, "black", []], sessions=80,
                   seed=3, chunk_sessions=10)


def tasks(config=CONFIG, count=8):
    return [(0, 10 * k, 10, config) for k in range(count)]


def ended(pool):
    return pool.closed and all(w.process.exitcode is not None for w in pool._workers)


def test_answers_come_in_order_or_all_once_and_a_whole_play_keeps_the_pool():
    pool = LocalPool(3, None)
    try:
        assert [first for _, first, _ in pool.in_order(tasks(), ahead=2)] == list(range(0, 80, 10))
        assert sorted(first for _, first, _ in pool.unordered(tasks())) == list(range(0, 80, 10))
        assert not pool.closed                       # both plays whole: the workers stay for more
    finally:
        pool.close()
    assert ended(pool)


@pytest.mark.parametrize("how", ["in_order", "unordered"])
def test_a_play_stopped_early_ends_every_worker_at_once(how):
    pool = LocalPool(2, None)
    played = pool.in_order(tasks(), ahead=4) if how == "in_order" else pool.unordered(tasks())
    next(played), next(played)
    played.close()
    assert ended(pool)


def test_a_workers_error_reaches_the_caller_with_the_workers_traceback():
    pool = LocalPool(2, None)
    with pytest.raises(ValueError, match="unknown engine 'nope'") as raised:
        list(pool.unordered(tasks(dataclasses.replace(CONFIG, engine="nope"), count=3)))
    assert isinstance(raised.value.__cause__, RemoteTraceback)
    assert "play_sessions" in str(raised.value.__cause__)
    assert ended(pool)


def test_a_worker_that_dies_ends_the_play_instead_of_waiting_for_it():
    pool = LocalPool(1, None)
    pool._workers[0].process.kill()
    with pytest.raises(BrokenProcessPool, match="ended unexpectedly"):
        list(pool.unordered(tasks(count=2)))
    assert ended(pool)
