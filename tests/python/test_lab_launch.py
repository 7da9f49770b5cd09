"""kelvane-lab without the lab's extra: one line naming what is missing and the install line,
exit 2, whichever command was asked for."""
import subprocess
import sys

import pytest


@pytest.mark.parametrize("hidden, command", [
    (["scipy"], ["check", "records.csv"]),
    (["scipy", "rich"], ["run", "--sessions", "10"]),
    (["numpy"], ["select", "--mode", "ftw,plague"])])
def test_a_missing_extra_is_named_in_one_line(hidden, command):
    code = ("import sys\n"
            f"for name in {hidden!r}:\n"
            "    sys.modules[name] = None\n"
            "from kelvane_lab.launch import main\n"
            f"sys.exit(main({command!r}))\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode == 2 and done.stdout == ""
    line, = done.stderr.splitlines()
    assert line.startswith(f"kelvane-lab: the lab's extra is not installed (missing: "
                           f"{', '.join(hidden)})")
    assert 'pip install "<the kelvane wheel>[lab]"' in line
