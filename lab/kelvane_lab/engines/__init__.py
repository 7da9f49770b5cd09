"""The engines that play a run's sessions: native (native.py, the lean C++ table driving the
strategy's own session loop) and host (host_engine.py, the real Kelvane_Strategy on the Python
table), with what they play (result.LabConfig) and give back (result.LabResult, sessions.Sessions).
Both play the same sessions, every figure the same."""
from . import streams  # noqa: F401

ENGINES = ("native", "host")


def play_sessions(config, first, count, kelvane=None):
    """Sessions first .. first + count - 1 of `config`'s run on config.engine, as a LabResult of
    one chunk; `kelvane` is the host engine's module when the caller has it loaded."""
    if config.engine == "native":
        from . import native
        return native.play(config, first, count)
    if config.engine != "host":
        raise ValueError(f"unknown engine {config.engine!r}; one of {', '.join(ENGINES)}")
    from . import host_engine
    return host_engine.play(config, first, count, kelvane)
