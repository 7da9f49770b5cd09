#!/usr/bin/env python3
"""atheris target over the public functions of both modules, on the build that KELVANE_BUILD_DIR
names (fuzz/run.sh: clang, ASan, coverage for the fuzzer), with the stand-in host scripted.

Each input picks one function and builds its arguments from the fuzzer's bytes: forms for
process_kelvane_data, file contents for read_data_from_file, a short live session whose host
answers results, chips and plans of any kind, the simulator on a scripted wheel, and the three
insertion routines on a scratch file. A native crash or sanitizer report ends the run (atheris
reports it); so does an exception other than the ordinary ones a wrong value may end in, or a
SystemError, or a binding library's message."""
import contextlib
import io
import json
import os
import sys

import atheris

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("KELVANE_BUILD_DIR", os.path.join(ROOT, "build-fuzz", "modules"))
sys.path[:0] = [os.path.join(BUILD, "strategy"), os.path.join(BUILD, "installer"),
                os.path.join(ROOT, "simhost"), ROOT]
# Each process's files (the form, the page, APPDATA) in the build folder, which fuzz/run.sh clears:
# libFuzzer ends a worker from C, past the interpreter's exit handlers, so it cannot remove them itself.
SCRATCH = os.path.join(BUILD, "scratch", str(os.getpid()))
os.makedirs(SCRATCH, exist_ok=True)
os.environ["APPDATA"] = SCRATCH

with atheris.instrument_imports():
    from simhost.scripted import ScriptedHost, install
import Kelvane  # noqa: E402  (native: instrumented at build time)
import Wheelsim  # noqa: E402

sys._MEIPASS = os.path.join(SCRATCH, "no-panel")   # the installer's load-time run finds nothing
with contextlib.redirect_stdout(io.StringIO()):
    import Add_strategy_Kelvane as A  # noqa: E402
del sys._MEIPASS

ORDINARY = (TypeError, ValueError, KeyError, IndexError, OverflowError, ZeroDivisionError,
            OSError, RecursionError, AttributeError, LookupError)
UNCLEAR = ("Unable to cast", "returned NULL", "error return without exception set", "Unable to convert")
KEYS = ["kelvane_type", "klv_family", "type", "kelvane_progression", "progression", "steps",
        "kelvane_steps", "klv_option", "mode", "kelvane_reset_losses", "reset_after_losses",
        "reset_losses", "reset", "klv_reset_losses", "kelvane_wait_n", "klv_wait", "wait_n", "wait",
        "kelvane_dummy_every", "wait_after", "klv_dummy_every", "x", "X", "kelvane_dummy_type",
        "wait_action", "klv_dummy_type", "kelvane_ultimate_modes", "selected_modes", "klv_ultimate"]
WORDS = ["", " ", "none", "null", "col", "Columns", "dozens", "static 1&3", "static", "ftw", "plague",
         "slut", "reverse slut", "rarest", "ultimate", "ult", "First and Third", "black", "6ds",
         "six_ds", "6 double", "1,2,3", "1;2", "[1, 2]", "(3,)", "'7'", "1,2,abc", "inf", "nan",
         "-3", "2.9", " 4 ", "1e3", "\u00a0col\u3000", "\u0130", "\u212a", "ftw, ,plague"]


class Odd:
    """A host value whose every conversion fails."""
    def __str__(self):
        raise LookupError("no text")

    def __int__(self):
        raise ValueError("no int")

    def __float__(self):
        raise ValueError("no float")

    def __bool__(self):
        raise LookupError("no truth")


class Done(Exception):
    pass


def value(fdp, depth=0):
    kind = fdp.ConsumeIntInRange(0, 11 if depth < 2 else 8)
    if kind == 0:
        return None
    if kind == 1:
        return fdp.ConsumeBool()
    if kind == 2:
        return fdp.ConsumeIntInRange(-50, 60)
    if kind == 3:
        return fdp.ConsumeInt(fdp.ConsumeIntInRange(1, 12))
    if kind == 4:
        return fdp.ConsumeRegularFloat() if fdp.ConsumeBool() else fdp.ConsumeFloat()
    if kind in (5, 6):
        return WORDS[fdp.ConsumeIntInRange(0, len(WORDS) - 1)]
    if kind == 7:
        return fdp.ConsumeUnicodeNoSurrogates(fdp.ConsumeIntInRange(0, 12))
    if kind == 8:
        return fdp.ConsumeUnicode(fdp.ConsumeIntInRange(0, 6))   # lone surrogates too
    if kind == 9:
        return [value(fdp, depth + 1) for _ in range(fdp.ConsumeIntInRange(0, 4))]
    if kind == 10:
        return {k: value(fdp, depth + 1) for k in keys(fdp, 3)}
    return Odd() if fdp.ConsumeBool() else fdp.ConsumeBytes(fdp.ConsumeIntInRange(0, 4))


def keys(fdp, most):
    out = []
    for _ in range(fdp.ConsumeIntInRange(0, most)):
        out.append(KEYS[fdp.ConsumeIntInRange(0, len(KEYS) - 1)] if fdp.ConsumeBool()
                   else fdp.ConsumeUnicodeNoSurrogates(4))
    return out


def form(fdp):
    return {k: value(fdp) for k in keys(fdp, 10)}


def fuzz_process(fdp):
    data = form(fdp) if fdp.ConsumeIntInRange(0, 7) else value(fdp)
    result = Kelvane.process_kelvane_data(data)
    assert type(result) is tuple and len(result) == 8 and result[0] in ("dozens", "columns")


def fuzz_read(fdp):
    path = os.path.join(SCRATCH, "form.txt")
    with open(path, "wb") as f:
        if fdp.ConsumeBool():
            f.write(json.dumps(form(fdp), default=str).encode("utf-8", "surrogatepass"))
        else:
            f.write(fdp.ConsumeBytes(fdp.ConsumeIntInRange(0, 200)))
    Kelvane.read_data_from_file(path)


def fuzz_session(fdp):
    results = [value(fdp) for _ in range(fdp.ConsumeIntInRange(0, 30))]
    done = Done()

    def result_check(casino, table, k):
        if not results:
            raise done
        return results.pop(0)

    host = ScriptedHost(max_calls=3000, seed=fdp.ConsumeIntInRange(0, 1000))
    host.default("result_check", result_check)
    if fdp.ConsumeIntInRange(0, 3) == 0:
        host.default("get_base_units", value(fdp))
    if fdp.ConsumeIntInRange(0, 3) == 0:
        host.on("optimize_bet_placement", *[value(fdp) for _ in range(3)])
    if fdp.ConsumeIntInRange(0, 3) == 0:
        host.on("find_best_combination", *[value(fdp) for _ in range(3)])
    if fdp.ConsumeIntInRange(0, 3) == 0:
        host.on("max_bets", value(fdp))
    number = [value(fdp) for _ in range(fdp.ConsumeIntInRange(0, 9))]
    if number and fdp.ConsumeBool():
        number[0] = "columns" if fdp.ConsumeBool() else "dozens"
    if len(number) > 2 and fdp.ConsumeBool():
        number[2] = WORDS[fdp.ConsumeIntInRange(0, len(WORDS) - 1)]
    money = [fdp.ConsumeIntInRange(0, 200) if fdp.ConsumeIntInRange(0, 5) else value(fdp) for _ in range(4)]
    install(Kelvane, host, wheel=False)
    try:
        Kelvane.Kelvane_Strategy("Stake_us" if fdp.ConsumeBool() else "C", "French Roulette Gold",
                                 "EUR", *money, number, "p@x.org", None, fdp.ConsumeBool())
    except Done as e:
        assert e is done
    except Exception as e:
        if type(e).__name__ != "ScriptExhausted":
            raise
    finally:
        host.uninstall()


def fuzz_simulator(fdp):
    spins = [fdp.ConsumeIntInRange(-2, 40) if fdp.ConsumeIntInRange(0, 7) else value(fdp)
             for _ in range(fdp.ConsumeIntInRange(1, 40))]
    Wheelsim.use(iter(spins * 50).__next__)
    money = [fdp.ConsumeIntInRange(0, 30) if fdp.ConsumeIntInRange(0, 5) else value(fdp) for _ in range(4)]
    try:
        assert Kelvane.Kelvane_Simulator(*money) in ("yes", "no")
    except StopIteration:
        pass                               # the scripted wheel ran out: a long session
    finally:
        Wheelsim.reset()


def fuzz_installer(fdp):
    path = os.path.join(SCRATCH, "panel.txt")
    with open(path, "wb") as f:
        f.write(fdp.ConsumeBytes(fdp.ConsumeIntInRange(0, 300)))
    routine = fdp.ConsumeIntInRange(0, 2)
    code = fdp.ConsumeUnicode(fdp.ConsumeIntInRange(0, 40)) if fdp.ConsumeIntInRange(0, 7) else value(fdp)
    target = fdp.ConsumeUnicode(fdp.ConsumeIntInRange(0, 20)) if fdp.ConsumeIntInRange(0, 7) else value(fdp)
    if routine == 0:
        A.add_code_after_line(path, code, target)
    elif routine == 1:
        A.add_code_after_two_lines(path, code, target)
    else:
        n = fdp.ConsumeIntInRange(-5, 8) if fdp.ConsumeIntInRange(0, 7) else value(fdp)
        A.add_code_after_three_lines(path, code, target, n)


TARGETS = [fuzz_process, fuzz_read, fuzz_session, fuzz_simulator, fuzz_installer]


def TestOneInput(data):
    fdp = atheris.FuzzedDataProvider(data)
    target = TARGETS[fdp.ConsumeIntInRange(0, len(TARGETS) - 1)]
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            target(fdp)
    except ORDINARY as e:
        if isinstance(e, SystemError) or any(m in str(e) for m in UNCLEAR):
            raise
    # Anything else (SystemError, AssertionError, an unexpected kind) propagates: a finding.


if __name__ == "__main__":
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()
