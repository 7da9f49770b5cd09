"""Random lab configurations for comparing the two engines (the native table and the real
Kelvane_Strategy on the Python table), and the comparison itself. Configuration k takes the
k-th mode, dummy type and family in turn, so a few dozen of them cover every mode, both families
and every kind of dummy; the rest is drawn: ultimate lists, resets, waits, dummy spacings, money
values of either type (sub-unit base units, goals the table maximum cuts short), tables of other
chips and low maxima, and now and then a recording to replay."""
import random
from dataclasses import replace

from kelvane_lab.commands import grid
from kelvane_lab.play import chunks
from kelvane_lab.engines.result import LabConfig

LOW_MAXIMA = ((100, 200, 300, 400, 30, 20, 15), (100, 200, 300, 400, 6, 8, 3),
              (100, 200, 300, 400, 60.5, 45, 2000))
OTHER_CHIPS = ((0.5, 1, 5, 25), (1, 2, 5, 10), (0.1, 0.25, 1, 10, 100), (0.2, 1.0, 3))
FAMILIES = ("dozens", "columns", " Columns", "col")
# A session that never stops is given up after this many spins (both engines count it).
MAX_SPINS = 3000


def random_config(k, rng, sessions, seed):
    mode = grid.MODES[k % len(grid.MODES)]
    ultimate = rng.sample(grid.ULTIMATE_ITEMS, rng.randint(1, 4)) if rng.random() < 0.8 else []
    options = [FAMILIES[k % len(FAMILIES)], [1.0], mode, rng.choice((0, 0, 1, 2, 3, 5)),
               rng.choice((0, 0, 1, 2, 3)), rng.choice((0, 1, 2, 3)),
               grid.DUMMY_TYPES[k // len(grid.MODES) % 3], ultimate]
    base_unit = rng.choice((0.1, 0.2, 0.3, 0.5, 1, 1.0, 2, 2.5, 5))
    balance = rng.choice((20, 50, 100, 100.0, 250.5, 1000))
    goal = rng.choice((1, 5, 10, 10.0, 25, 100, 500, 2000))
    max_loss = rng.choice((10, 25, 50, 50.0, balance))
    recording = None
    if rng.random() < 0.1:
        recording = bytes(rng.randrange(37) for _ in range(rng.randint(20, 40 * sessions)))
    return LabConfig(
        options=options, base_unit=base_unit, initial_balance=balance, goal=goal,
        max_loss=max_loss, sessions=sessions if recording is None else len(recording),
        seed=seed, chips=rng.choice((None, None) + OTHER_CHIPS),
        maxima=rng.choice((None, None) + LOW_MAXIMA), max_spins=MAX_SPINS, sample_paths=2,
        chunk_sessions=sessions, recording=recording)


def random_configs(count, sessions, seed=0):
    rng = random.Random(seed)
    return [random_config(k, rng, sessions, seed + k) for k in range(count)]


# A half-cent chip: the table counts it as round(0.125 * 100) = 12 cents (ties to even) while the
# session books what its own rounding gives, so the engines agree only if both round alike.
SUB_CENT_CHIPS = (0.125, 0.5, 1, 5, 25)


def sub_cent_configs(sessions, seed=0):
    """Configurations on the half-cent chip's table: its dummies (black and six double streets),
    a base unit of it and one of three of it, with and without waiting."""
    configs = []
    for k, (mode, wait, every, dummy, base_unit) in enumerate((
            ("ftw", 2, 1, "black", 1), ("plague", 3, 2, "six_ds", 0.5),
            ("static 1&3", 0, 0, None, 0.125), ("ultimate", 2, 1, "black", 0.375))):
        options = ["dozens", [1.0], mode, 0, wait, every, dummy,
                   ["ftw", "rarest"] if mode == "ultimate" else []]
        configs.append(LabConfig(
            options=options, base_unit=base_unit, initial_balance=100, goal=10, max_loss=50,
            sessions=sessions, seed=seed + k, chips=SUB_CENT_CHIPS, max_spins=MAX_SPINS,
            sample_paths=2, chunk_sessions=sessions))
    return configs


def play_both(config):
    """The config's one chunk on each engine: (host result, native result)."""
    return tuple(chunks.play_chunk(replace(config, engine=engine), 0)
                 for engine in ("host", "native"))


def differences(host, native):
    """The names of the figures in which the two engines' results differ."""
    names = [name for name in ("paths", "max_total", "capped", "mismatches", "refused",
                               "used_spins", "recorded_spins")
             if getattr(host, name) != getattr(native, name)]
    plain_host, plain_native = host.sessions.to_plain(), native.sessions.to_plain()
    names += [f"sessions.{name}" for name in plain_host if plain_host[name] != plain_native[name]]
    return names
