"""Sessions: the columns one configuration's sessions are kept in, joined, exported and sent."""
import pickle
from array import array

import pytest

from kelvane_lab.engines.sessions import Sessions


def row(index, ending="Won", limit="", result=1000, **more):
    base = dict(index=index, ending=ending, limit=limit, result=result, final=10000 + result,
                staked=1234, spins=7, largest_stake=900, drawdown=3000)
    base.update(more)
    return base


def make(indices, **kw):
    s = Sessions(10000, 5000, 1000)
    for i in indices:
        s.append(**row(i, **kw))
    return s


def test_columns_rows_and_round_trips():
    s = make([0])
    s.append(**row(1, ending="Table Limit", limit="loss limit", result=-3333, final=6667))
    assert len(s) == 2
    assert s.ending == ("Won", "Table Limit") and s.limit == ("", "loss limit")
    assert list(s.result) == [1000, -3333]
    assert list(s.rows())[1] == {"index": 1, "ending": "Table Limit", "limit": "loss limit",
                                 "result": -33.33, "final": 66.67, "staked": 12.34, "spins": 7,
                                 "largest_stake": 9.0, "drawdown": 30.0}
    plain = s.to_plain()
    assert pickle.loads(pickle.dumps(plain)) == plain
    assert Sessions.from_plain(plain) == s
    assert pickle.loads(pickle.dumps(s)) == s
    assert (s.initial, s.loss_limit, s.goal) == (10000, 5000, 1000)


def test_extend_joins_later_sessions_in_order():
    s = make(range(3))
    s.extend(make(range(3, 5), ending="Lost", result=-5000))
    s.extend(make([]))
    assert list(s.index) == [0, 1, 2, 3, 4]
    assert s.ending == ("Won",) * 3 + ("Lost",) * 2
    assert list(s.final) == [11000] * 3 + [5000] * 2


@pytest.mark.parametrize("action, message", [
    (lambda s: s.append(**row(5, ending="Capped")), "unknown ending"),
    (lambda s: s.append(**row(5, limit="goal")), "unknown limit"),
    (lambda s: s.append(**row(1)), "comes after"),
    (lambda s: s.extend(make([2])), "comes after"),
    (lambda s: s.extend(Sessions(10000, 4000, 1000)), "other money settings"),
])
def test_refusals(action, message):
    with pytest.raises(ValueError, match=message):
        action(make([0, 2]))


def codes(ending, limit):
    columns = {name: array("q", range(len(ending))) for name in
               ("index", "result", "final", "staked", "spins", "largest_stake", "drawdown")}
    return Sessions.from_codes(10000, 5000, 1000, array("b", ending), array("b", limit), columns)


@pytest.mark.parametrize("ending, limit, fault", [
    ([], [], None),
    ([0, 3], [0, 2], None),              # the last ending and the last limit
    ([0, 4], [0, 0], "unknown ending or limit code"),
    ([-1, 0], [0, 0], "unknown ending or limit code"),
    ([0, 0], [3, 0], "unknown ending or limit code"),
    ([0, 0], [0, -1], "unknown ending or limit code"),
    ([0, 0], [0], "differ in length"),
])
def test_from_codes_takes_every_code_and_nothing_past_them(ending, limit, fault):
    if fault is None:
        made = codes(ending, limit)
        assert list(made.ending_codes) == ending and list(made.limit_codes) == limit
    else:
        with pytest.raises(ValueError, match=fault):
            codes(ending, limit)
