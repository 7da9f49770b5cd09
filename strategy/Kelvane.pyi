"""Kelvane: bets two of the three dozens or columns with a x3 progression."""
from types import ModuleType
from typing import Any

Orvanta: ModuleType
time: ModuleType
os: ModuleType
json: ModuleType
datetime: type
Graphory: ModuleType
Wheelsim: ModuleType

def read_data_from_file(file_path: Any, /) -> Any:
    """Read the form-data file: its JSON value, or None when the file is empty."""

def process_kelvane_data(data: Any, /) -> tuple[Any, Any, Any, Any, Any, Any, Any, Any]:
    """Turn the control panel's form data into the eight strategy options, as a tuple."""

def Kelvane_Strategy(casino: str, table: str, currency: str, base_unit: float,
                     initial_balance: float, goal: float, max_loss: float, number: Any,
                     to_addr: str, version: Any, liveStats: Any) -> None:
    """Play one live session on the host's table; returns None when it has ended."""

def Kelvane_Simulator(base_unit: float, initial_balance: float, goal: float,
                      max_loss: float) -> str:
    """Simulate one session of the basic form: "yes" when it reached its goal, else "no"."""

def Kelvane_Percentage(base_unit: float, initial_balance: float, goal: float, max_loss: float,
                       username: Any, already_checked: Any = False) -> float:
    """Percentage of 10000 simulated sessions that reached their goal."""

def Kelvane_Optimal_Base_Unit(casino: str, table: str, currency: str, initial_balance: float,
                              goal: float, max_loss: float, username: Any) -> tuple[Any, float]:
    """The table's chip value with the best percentage, as (base unit, percentage)."""
