"""The host engine: sessions of the real Kelvane_Strategy through the host contract on the lab's
Python table (table.py), the same sessions the native engine plays. A replay is one chunk: its
sessions follow one another along the recording."""
import time

from .._simhost.table import DEFAULT_CHIPS, DEFAULT_MAXIMA, cents
from . import host
from . import table as lab_table
from .result import LabResult
from .sessions import COLUMNS, Sessions
from .streams import session_stream

CASINO, TABLE, CURRENCY, TO_ADDR, VERSION = "Lab_casino", "Lab table", "EUR", "lab@localhost", "lab"


def play(config, first, count, kelvane=None):
    """Sessions first .. first + count - 1 of the run as a LabResult of one chunk, played by the
    real Kelvane_Strategy (`kelvane`, else the module host.py loads) on the Python table."""
    kelvane = kelvane or host.kelvane_module()
    replay = config.recording is not None
    table = lab_table.LabTable(chips=config.chips or DEFAULT_CHIPS,
                               maxima=config.maxima or DEFAULT_MAXIMA, max_spins=config.max_spins,
                               recording=config.recording)
    result = LabResult(config, chunks_done=1, chunks_total=1)
    # The chunk's sessions as plain columns, made a Sessions once at the end (cheaper than a
    # checked append a session).
    columns = {name: [] for name in COLUMNS}
    index, endings, limits, results, finals, staked, spins, largest, drawdowns = (
        columns[name] for name in COLUMNS)
    strategy = kelvane.Kelvane_Strategy
    options = list(config.options)
    initial = cents(config.initial_balance)
    # Only the run's first sessions draw sample paths.
    sample_paths = max(0, config.sample_paths - first)
    started = time.perf_counter()
    with lab_table.bound(kelvane, table):
        for number in range(first, first + count):
            wheel = None if replay else session_stream(config.seed, number, config.stream)
            table.start_session(config.initial_balance, wheel)
            try:
                strategy(CASINO, TABLE, CURRENCY, config.base_unit, config.initial_balance,
                         config.goal, config.max_loss, list(options), TO_ADDR, VERSION, False)
            except lab_table.SessionCapped:
                result.capped += 1
                result.used_spins = table.played
                continue
            except lab_table.RecordingEnded:
                break
            result.used_spins = table.played
            record = table.record
            xs, ys = table.series
            ending = record[7]
            limit = ""
            if ending in ("Table Limit", "Tied"):
                # Stopped before a bet: the maxima are asked for only once the loss-limit test
                # has passed, so asked and no spin after it means the maximum stopped it.
                limit = "table maximum" if table.asked_maxima else "loss limit"
            final = round(record[6] * 100)
            index.append(number)
            endings.append(ending)
            limits.append(limit)
            results.append(final - initial)
            finals.append(final)
            staked.append(table.staked)
            spins.append(xs[-1])          # results the session read after its set-up
            largest.append(table.max_area)
            drawdowns.append(table.drawdown)
            if table.max_total > result.max_total:
                result.max_total = table.max_total
            if final != table.balance:
                result.mismatches += 1
            result.refused += table.refused
            if len(result.paths) < sample_paths:
                result.paths.append((list(xs), list(ys)))
    sessions = result.sessions
    result.sessions = Sessions.from_plain({"initial": sessions.initial,
                                           "loss_limit": sessions.loss_limit,
                                           "goal": sessions.goal, **columns})
    result.elapsed = time.perf_counter() - started
    if replay:
        result.recorded_spins = len(config.recording)
    else:
        result.used_spins = 0
    return result
