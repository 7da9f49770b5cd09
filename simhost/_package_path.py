"""Makes the simhost package importable from the host modules, which the interpreter finds as
top-level modules of this folder."""
import os
import sys

_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if _root not in sys.path:
    sys.path.append(_root)
