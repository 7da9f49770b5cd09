"""Stand-ins for the interpreter's clock, for tests to bind as Kelvane.time / Kelvane.datetime.

FakeTime.sleep records the duration and moves the clock on without sleeping; time() reads the clock
(optionally advancing by `tick` per read, or answering queued values). Everything else is the real
time module's."""
import datetime as _datetime
import time as _time
from collections import deque


class FakeTime:
    def __init__(self, start=1_700_000_000.0, *, tick=0.0, recorder=None):
        self.now = float(start)
        self.tick = tick
        self.sleeps = []
        self.reads = 0
        self._queued = deque()
        self._recorder = recorder   # a call list to append ("time.sleep", (seconds,), {}) to

    def time(self):
        self.reads += 1
        if self._queued:
            self.now = float(self._queued.popleft())
            return self.now
        value = self.now
        self.now += self.tick
        return value

    def sleep(self, seconds):
        length = float(seconds)          # TypeError for a non-number, as time.sleep
        if length < 0:
            raise ValueError("sleep length must be non-negative")
        self.sleeps.append(seconds)
        if self._recorder is not None:
            self._recorder.append(("time.sleep", (seconds,), {}))
        self.now += length

    def advance(self, seconds):
        self.now += seconds

    def answer(self, *values):
        """The next time() reads answer these values, in order (the clock follows them)."""
        self._queued.extend(values)
        return self

    @property
    def slept(self):
        return sum(self.sleeps)

    def __getattr__(self, name):
        return getattr(_time, name)


def fixed_datetime(moment):
    """A datetime class whose now() and today() answer `moment` (a datetime)."""
    class FixedDatetime(_datetime.datetime):
        @classmethod
        def now(cls, tz=None):
            return moment if tz is None else moment.astimezone(tz)

        @classmethod
        def today(cls):
            return moment
    FixedDatetime.__name__ = "datetime"
    return FixedDatetime
