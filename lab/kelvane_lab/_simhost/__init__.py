"""The parts of the project's stand-in host that the lab shares: its placement planner
(planner.py) and its table's constants and cents (table.py). The build installs those two files
of simhost/ into this folder; in a source checkout they are read from simhost/ itself. Only these
two are reached, as kelvane_lab._simhost.planner and kelvane_lab._simhost.table: nothing here is
a top-level host module."""
from pathlib import Path

if not (Path(__file__).parent / "planner.py").exists():
    __path__.append(str(Path(__file__).resolve().parents[3] / "simhost"))
