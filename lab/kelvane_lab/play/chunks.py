"""A run's sessions in chunks of fixed size (config.chunk_sessions; a replay is one chunk): where
each chunk begins, how many sessions it holds, and its play on the run's engine. Session i meets
the same wheel whatever chunk it falls in (engines/streams.py), so chunks may be played anywhere,
in any order."""
from .. import engines


def chunk_count(config):
    if config.recording is not None:
        return 1
    return -(-config.sessions // config.chunk_sessions)


def chunk_sessions(config, index):
    """The sessions of chunk `index`: (first session's index, how many)."""
    if config.recording is not None:
        return 0, config.sessions
    first = index * config.chunk_sessions
    return first, min(config.chunk_sessions, config.sessions - first)


def play_chunk(config, index, kelvane=None):
    """Plays chunk `index` of the run on config.engine and returns its sessions as a LabResult of
    one chunk (`kelvane`: the host engine's module, when the caller has it loaded)."""
    first, count = chunk_sessions(config, index)
    return engines.play_sessions(config, first, count, kelvane)
