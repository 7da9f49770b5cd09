"""Kelvane: bets two of the three dozens or columns with a x3 progression."""
import json as json
import os as os
import time as time
from collections.abc import Mapping, Sequence
from datetime import datetime as datetime
from types import ModuleType
from typing import Any, Literal

# The package's version, as built.
__version__: str

# The host's modules, bound when Kelvane is loaded.
Orvanta: ModuleType
Graphory: ModuleType
Wheelsim: ModuleType

# Money (balances, stakes, goals, limits) is an int or a float, and keeps its kind: an int balance
# stays an int through the session's rounding.

def read_data_from_file(file_path: str | os.PathLike[str], /) -> Any:
    """Read the form-data file: its JSON value, or None when the file is empty."""

def process_kelvane_data(
    data: Mapping[str, Any], /
) -> tuple[Literal["dozens", "columns"], list[float] | list[int], str, int, int, int, Any, list[Any]]:
    """Turn the control panel's form data into the eight strategy options, as a tuple."""

def Kelvane_Strategy(casino: str, table: str, currency: str, base_unit: int | float,
                     initial_balance: int | float, goal: int | float, max_loss: int | float,
                     number: Sequence[Any] | Literal[0], to_addr: str, version: object,
                     liveStats: object) -> None:
    """Play one live session on the host's table; returns None when it has ended."""

def Kelvane_Simulator(base_unit: int | float, initial_balance: int | float, goal: int | float,
                      max_loss: int | float) -> Literal["yes", "no"]:
    """Simulate one session of the basic form: "yes" when it reached its goal, else "no"."""

def Kelvane_Percentage(base_unit: int | float, initial_balance: int | float, goal: int | float,
                       max_loss: int | float, username: object,
                       already_checked: object = False) -> float:
    """Percentage of 10000 simulated sessions that reached their goal."""

def Kelvane_Optimal_Base_Unit(casino: str, table: str, currency: str,
                              initial_balance: int | float, goal: int | float,
                              max_loss: int | float, username: object) -> tuple[int | float, float]:
    """The table's chip value with the best percentage, as (base unit, percentage)."""
