"""Makes the simhost package importable from the host modules, which the interpreter finds as
top-level modules of this folder."""
import os
import sys

_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A frozen program carries the package in its bundle; the folder above is not its to search.
if _root not in sys.path and not getattr(sys, "frozen", False):
    sys.path.append(_root)
