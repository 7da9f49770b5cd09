"""A run's sessions in chunks of fixed size (config.chunk_sessions; a replay is one chunk): where
each chunk begins and how many sessions it holds. Session i meets the same wheel whatever chunk it
falls in (engines/streams.py), so chunks may be played anywhere, in any order, and cut to any
size."""
from .. import engines


def pieces(config, first=0, count=None, size=None):
    """(first session, how many) of each chunk of sessions first .. first + count - 1 (count None:
    up to config.sessions), `size` sessions a chunk (config.chunk_sessions when None). A replay is
    one chunk: its sessions follow one another along the recording."""
    if config.recording is not None:
        return [(0, config.sessions)]
    end = config.sessions if count is None else first + count
    size = size or config.chunk_sessions
    return [(at, min(size, end - at)) for at in range(first, end, size)]


def chunk_count(config):
    return len(pieces(config))


def play_chunk(config, index, kelvane=None):
    """Plays chunk `index` of the run on config.engine and returns its sessions as a LabResult of
    one chunk (`kelvane`: the host engine's module, when the caller has it loaded)."""
    first, count = pieces(config)[index]
    return engines.play_sessions(config, first, count, kelvane)
