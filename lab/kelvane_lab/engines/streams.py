"""The sessions' wheels: session i of a run seeded `seed` draws its wheel from a stream of its own,
the same on every platform and Python, so a session meets the same wheel in every configuration,
in any chunk, in any process on any machine."""
import hashlib

RUN = ""              # the run's own sessions
CONFIRM = "confirm"   # sweep --confirm's fresh sessions, which no run meets


def session_stream(seed, index, stream=""):
    """The seed of session `index`'s wheel in a run seeded `seed`: the same on every platform
    and Python. `stream` names a family of sessions apart from the run's own (a sweep's
    --confirm plays "confirm"): its texts begin otherwise than every run's, so no session of it
    is a session of any run."""
    domain = f"strategy lab {stream}" if stream else "strategy lab"
    digest = hashlib.sha256(f"{domain}/{seed}/{index}".encode()).digest()
    return int.from_bytes(digest[:8], "little")
