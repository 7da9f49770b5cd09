"""Start-up of the Windows test interpreter that scripts/test-windows.sh runs under Wine (never
part of the modules or of their artifacts). It closes gaps of Wine 8 that Windows does not have,
and undoes one property of the embeddable interpreter that the tests' children rely on."""
import os
import sys
import time

import _winapi

# The embeddable interpreter's python312._pth runs it isolated: no PYTHONPATH, and no script
# folder (or current folder, for -c and -m) first on sys.path. An installed CPython has both,
# and the tests rely on them: they hand their import path to the children they start through
# PYTHONPATH, and scripts run by path import their neighbours.
def _first_entries():
    argv0 = sys.argv[0] if sys.argv else ""
    if argv0 == "-c":
        first = [""]
    elif argv0 == "-m":
        first = [os.getcwd()]
    elif argv0:
        first = [os.path.dirname(os.path.abspath(argv0))]
    else:
        first = []
    return first + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]


sys.path[:0] = [p for p in dict.fromkeys(_first_entries()) if p not in sys.path]

# shutil.copy2 and copyfile use CopyFile2 where _winapi has it; Wine 8 does not implement it.
if hasattr(_winapi, "CopyFile2"):
    del _winapi.CopyFile2

# Starting a process under Wine fails now and then with [WinError 1359] (an internal error) and
# works when tried again. Retry that error alone, a bounded number of times, before subprocess
# or multiprocessing sees it (the handles they pass stay open until CreateProcess returns).
_create_process = _winapi.CreateProcess
_ERROR_INTERNAL_ERROR = 1359
_ATTEMPTS = 8


def _create_process_retrying(*args, **kwargs):
    for attempt in range(_ATTEMPTS):
        try:
            return _create_process(*args, **kwargs)
        except OSError as e:
            if getattr(e, "winerror", None) != _ERROR_INTERNAL_ERROR or attempt == _ATTEMPTS - 1:
                raise
            time.sleep(0.05 * (attempt + 1))


_winapi.CreateProcess = _create_process_retrying
