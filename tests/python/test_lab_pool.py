"""The local worker pool: answers in order or as they come, a play stopped early ends every worker
at once, and a worker's error or death reaches the caller instead of hanging the run."""
import dataclasses
import functools
from concurrent.futures.process import BrokenProcessPool

import pytest

from kelvane_lab import engines
from kelvane_lab.commands import select_large
from kelvane_lab.engines.result import LabConfig
from kelvane_lab.play.player import Player
from kelvane_lab.play import pool as pools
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


@pytest.mark.parametrize("following, most, allowed, end", [
    (0, 0, 8, 1),            # one task at least, whatever the bound
    (0, 25, 8, 2),           # a third task would pass the bound
    (0, 30, 8, 3),           # up to the bound exactly
    (2, 1000, 8, 8),         # no further than the tasks
    (2, 1000, 5, 5),         # no further than may be handed out
])
def test_a_group_holds_one_task_then_those_that_fit(following, most, allowed, end):
    assert pools.group_end(tasks(), following, most, lambda i: i < allowed) == end


@pytest.mark.parametrize("left, workers, most", [
    (10 ** 9, 15, pools.GROUP_SESSIONS),               # a full group while much is left
    (800, 2, 100), (801, 2, 101),                    # then SPREAD groups a worker, rounded up
    (1, 15, 1),
])
def test_groups_shrink_as_the_end_nears(left, workers, most):
    assert pools.group_sessions(left, workers) == most


def test_chunks_played_in_groups_are_each_tasks_own_chunk():
    """Three runs of different seeds, their chunks interleaved; 240 sessions on 2 workers make
    groups of 3 chunks."""
    configs = [dataclasses.replace(CONFIG, seed=seed) for seed in (3, 4, 5)]
    many = [(k % 3, 10 * (k // 3), 10, configs[k % 3]) for k in range(24)]
    pool = LocalPool(2, None)
    try:
        came = sorted(pool.unordered(many), key=lambda answer: answer[:2])
    finally:
        pool.close()
    assert [answer[:2] for answer in came] == sorted(task[:2] for task in many)
    for number, first, result in came:
        here = engines.play_sessions(configs[number], first, 10)
        assert result.config is configs[number] and result.sessions == here.sessions
        assert ({k: v for k, v in vars(result).items() if k != "elapsed"}
                == {k: v for k, v in vars(here).items() if k != "elapsed"})


@pytest.mark.parametrize("workers, chunk", [(1, 20), (2, 20), (2, 10)])
def test_what_a_play_keeps_is_kept_of_each_whole_run_wherever_it_is_played(workers, chunk):
    """Here, by the workers (one chunk a run) or by the parent (two chunks a run)."""
    configs = [dataclasses.replace(CONFIG, seed=seed, sessions=40) for seed in (3, 4, 5)]
    kept = functools.partial(select_large.counted, select_large.result_key)
    with Player(workers=workers) as player:
        whole, _ = player.play(configs, 10, 20, chunk_sessions=chunk)
        got, outcome = player.play(configs, 10, 20, chunk_sessions=chunk, kept=kept)
    assert not outcome
    assert [list(result.sessions.index) for result in whole] == [list(range(10, 30))] * 3
    assert got == [kept(result) for result in whole]
    assert len(set(got)) == 3
