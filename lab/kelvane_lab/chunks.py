"""A run's sessions in chunks of fixed size, each on its own table seeded from the run's seed and
the chunk's index, so a chunk plays the same sessions in any process on any machine. A replay is
one chunk: its sessions follow one another along the recording."""
import hashlib
import time

from . import host
from . import table as table_
from ._simhost.table import DEFAULT_CHIPS, DEFAULT_MAXIMA
from .result import LabResult

CASINO, TABLE, CURRENCY, TO_ADDR, VERSION = "Lab_casino", "Lab table", "EUR", "lab@localhost", "lab"


def chunk_seed(seed, index):
    """The seed of chunk `index` of a run seeded `seed`: the same on every platform and Python."""
    digest = hashlib.sha256(f"strategy lab/{seed}/{index}".encode()).digest()
    return int.from_bytes(digest[:8], "little")


def chunk_count(config):
    if config.recording is not None:
        return 1
    return -(-config.sessions // config.chunk_sessions)


def play_chunk(config, index, kelvane=None):
    """Plays chunk `index` of the run and returns its sessions as a LabResult of one chunk."""
    kelvane = kelvane or host.kelvane_module()
    replay = config.recording is not None
    if replay:
        first, sessions = 0, config.sessions
    else:
        first = index * config.chunk_sessions
        sessions = min(config.chunk_sessions, config.sessions - first)
    table = table_.LabTable(seed=chunk_seed(config.seed, index),
                              chips=config.chips or DEFAULT_CHIPS,
                              maxima=config.maxima or DEFAULT_MAXIMA, max_spins=config.max_spins,
                              recording=config.recording)
    result = LabResult(config, chunks_done=1, chunks_total=1)
    strategy = kelvane.Kelvane_Strategy
    counts, stops, finals = result.counts, result.stops, result.finals
    drawdowns, spins, staked = result.drawdowns, result.spins, result.staked
    options = list(config.options)
    # Only the run's first sessions draw sample paths.
    sample_paths = max(0, config.sample_paths - first)
    started = time.perf_counter()
    with table_.bound(kelvane, table):
        for _ in range(sessions):
            table.start_session(config.initial_balance)
            try:
                strategy(CASINO, TABLE, CURRENCY, config.base_unit, config.initial_balance,
                         config.goal, config.max_loss, list(options), TO_ADDR, VERSION, False)
            except table_.SessionCapped:
                result.capped += 1
                result.used_spins = table.played
                continue
            except table_.RecordingEnded:
                break
            result.used_spins = table.played
            record = table.record
            xs, ys = table.series
            outcome = record[7]
            counts[outcome] = counts.get(outcome, 0) + 1
            if outcome == "Won":
                stop = "goal"
            elif outcome == "Lost":
                stop = "below loss limit"
            else:
                stop = "table maximum before a bet" if table.asked_maxima else \
                    "loss limit before a bet"
                if outcome == "Table Limit":
                    result.table_limit_ends[stop.split(" before")[0]] += 1
            stops[stop] += 1
            final = record[6]
            finals.append(final)
            drawdowns.append(table.drawdown / 100)
            spins.append(xs[-1])          # results the session read after its set-up
            staked.append(table.staked)
            if table.max_area > result.max_area * 100:
                result.max_area = table.max_area / 100
            if table.max_total > result.max_total * 100:
                result.max_total = table.max_total / 100
            if round(final * 100) != table.balance:
                result.mismatches += 1
            result.refused += table.refused
            if len(result.paths) < sample_paths:
                result.paths.append((list(xs), list(ys)))
    result.elapsed = time.perf_counter() - started
    if replay:
        result.recorded_spins = len(config.recording)
    else:
        result.used_spins = 0
    return result
