"""The kelvane-lab command's entry: checks that the lab's extra is installed before the command's
modules load (they import numpy, scipy and rich), so that a plain install ends with one line that
names what is missing and how to install it, not with an import traceback."""
import importlib.util
import sys

PROG = "kelvane-lab"
# What every command needs; matplotlib (the charts) and dask (--cluster) are asked for when used.
NEEDED = ("numpy", "scipy", "rich")
# The package is on no index: the extra comes with the wheel's path or the checkout.
INSTALL = 'pip install "<the kelvane wheel>[lab]" (in a checkout: pip install ".[lab]")'


def missing(names):
    """The modules among names that cannot be imported."""
    return [name for name in names if importlib.util.find_spec(name) is None]


def main(argv=None, progress=None):
    absent = missing(NEEDED)
    if absent:
        print(f"{PROG}: the lab's extra is not installed (missing: {', '.join(absent)}); "
              f"install it with: {INSTALL}", file=sys.stderr)
        return 2
    from .cli import main as command
    return command(argv, progress)
