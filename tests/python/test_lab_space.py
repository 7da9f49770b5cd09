"""The lab's space of configurations: ranges, sets and combinations read as the grid's values,
numbered without listing the product, the default space, and select's refusals of bad spaces."""
import itertools
import json

import pytest

from kelvane_lab import cli
from kelvane_lab.commands import grid
from kelvane_lab.commands import space

CHIPS = (0.1, 0.5, 1, 2, 5, 10, 25, 100)


@pytest.mark.parametrize("name, text, values", [
    ("reset", "0..6", [0, 1, 2, 3, 4, 5, 6]),
    ("wait", " 2 .. 2 ", [2]),
    ("goal", "5..50/5", list(range(5, 55, 5))),
    ("goal", "5..12/5", [5, 10]),                 # the high end need not be met
    ("base_unit", "0.1..0.3/0.1", [0.1, 0.2, 0.3]),   # no float drift: 0.3 is in
    ("base_unit", "every chip", list(CHIPS)),
    ("max_loss", [25, "50..100/50"], [25, 50, 100]),
    ("mode", ["ftw", "ftw", "plague"], ["ftw", "plague"]),
])
def test_ranges_and_sets_give_their_values(name, text, values):
    assert space.axis_values(name, text, CHIPS) == values


def test_a_combination_is_every_ordered_list_and_a_set_every_choice_once():
    lists = space.axis_values("ultimate", "any 2 or 3 of ftw,plague,rarest,slut", CHIPS)
    assert len(lists) == 4 * 3 + 4 * 3 * 2 and ["plague", "ftw"] in lists
    assert len({tuple(x) for x in lists}) == len(lists)
    sets = space.axis_values("ultimate", "any set of 1..2 of ftw, plague, rarest", CHIPS)
    assert sets == [["ftw"], ["plague"], ["rarest"], ["ftw", "plague"], ["ftw", "rarest"],
                    ["plague", "rarest"]]


@pytest.mark.parametrize("name, text, message", [
    ("reset", "3..", "is empty"),
    ("goal", "..5", "is empty"),
    ("reset", "6..0", "ends reversed"),
    ("goal", "5..50/0", "step of 0"),
    ("wait", "0..4/0.5", "not a whole number"),
    ("reset", "0..x", "'x' is not a number"),
    ("goal", "1..1000000", "at most 10,000"),
    ("ultimate", "any 2 of ftw,plauge", "unknown mode 'plauge'"),
    ("ultimate", "any 4 of ftw,plague", "leaves nothing to try"),
    ("ultimate", "any two of ftw,plague", "not a number of modes"),
    ("ultimate", "any 2 of ftw,FTW", "named twice"),
    ("mode", [], "an empty list"),
])
def test_bad_ranges_and_combinations_are_refused_with_the_reason(name, text, message):
    with pytest.raises(grid.GridError, match=message):
        space.axis_values(name, text, CHIPS)


def _settled(values):
    """What grid.expand leaves, with the ultimate list dropped where it is never read."""
    points = grid.expand(values, CHIPS)
    for point in points:
        if point["wait"] == 0:
            point["ultimate"] = []
    unique = []
    for point in points:
        if point not in unique:
            unique.append(point)
    return unique


def test_the_space_numbers_each_configuration_of_the_grid_once():
    values = {"mode": ["ftw", "ultimate", "static 1&2"], "wait": [0, 2], "reset": [0, 3],
              "dummy_type": ["none", "black"], "ultimate": ["ftw,plague", "plague,ftw"],
              "goal": [10, 20]}
    numbered = space.Space(values, CHIPS)
    points = list(numbered)
    assert len(numbered) == len(points) == len(_settled(values))
    assert sorted(map(repr, points)) == sorted(map(repr, _settled(values)))
    assert numbered[len(numbered) - 1] == points[-1]
    with pytest.raises(IndexError):
        numbered[len(numbered)]
    assert set(numbered.varying()) == {"mode", "wait", "reset", "dummy_type", "ultimate", "goal"}


def test_the_default_space_covers_every_option_and_is_read_lazily():
    default = space.Space(space.read_space("default"), CHIPS)
    assert 10 ** 6 < len(default) < 10 ** 7
    assert set(default.varying()) == set(grid.DEFAULTS) - {"balance", "progression"}
    modes = {p["mode"] for p in itertools.islice(default, 0, None, 9973)}
    assert len(modes) == 9
    last = default[len(default) - 1]
    assert last["mode"] == "ultimate" and len(last["ultimate"]) == 3 and last["wait"] == 4


def _refused(tmp_path, capsys, *args, command="select"):
    code = cli.main([command, *args, "--workers", "1", "--out", str(tmp_path / "s"),
                     "--no-progress"])
    return code, capsys.readouterr()


@pytest.mark.parametrize("command, args, message", [
    ("select", ["--reset", "4..1"], "ends reversed"),
    ("select", ["--goal", "10.."], "is empty"),
    ("select", ["--mode", "ultimate", "--wait", "1", "--ultimate", "any 2 of ftw,nope"],
     "unknown mode"),
    ("select", ["--space", "default", "--procedure", "kn"], "takes at most 4,096"),
    ("select", ["--space", "default", "--budget", "1000000"], "2,668,680 configurations: a first"),
    ("select", ["--reset", "0..6", "--wait", "0..4", "--budget", "5000"],
     "35 configurations: a first"),
    ("select", ["--space", "default", "--grid", "x.toml"], "not both"),
    # sweep reads the same ranges and combinations, and refuses them alike
    ("sweep", ["--reset", "4..1"], "ends reversed"),
    ("sweep", ["--goal", "5..50/0"], "step of 0"),
    ("sweep", ["--mode", "ultimate", "--wait", "1", "--ultimate", "any 2 of ftw,nope"],
     "unknown mode"),
])
def test_a_bad_space_is_refused_before_playing(tmp_path, capsys, command, args, message):
    code, said = _refused(tmp_path, capsys, *args, command=command)
    assert code == 2 and message in said.err
    assert not list(tmp_path.iterdir())


def test_sweep_plays_every_value_of_its_ranges(tmp_path, capsys):
    out = tmp_path / "sweep"
    code = cli.main(["sweep", "--reset", "0..2", "--goal", "10..20/10", "--mode", "ftw",
                     "--ultimate", "any set of 1 of ftw,plague", "--sessions", "50",
                     "--workers", "1", "--no-progress", "--no-png", "--out", str(out)])
    assert code == 0
    assert "6 configurations x 50 sessions" in " ".join(capsys.readouterr().out.split())
    rows = json.loads(out.with_suffix(".json").read_text())["configurations"]
    labels = sorted(label for row in rows for label in row["labels"])
    assert labels == sorted(f"goal={g} reset={r}" for g in (10, 20) for r in (0, 1, 2))


def test_select_says_how_many_configurations_a_space_file_holds(tmp_path, capsys):
    file = tmp_path / "space.toml"
    file.write_text('reset = "0..2"\nwait = "0..1"\nmode = ["ftw", "plague"]\n')
    code, said = _refused(tmp_path, capsys, "--space", str(file), "--budget", "2500")
    assert code == 2 and "the space holds 12 configurations" in said.out
    assert "12 configurations: a first stage of 250 sessions each is 3,000" in said.err
