"""Add_strategy_Kelvane: adds the Kelvane strategy to the host's control panel when loaded."""
import os

# The package's version, as built.
__version__: str

# Where the load-time run looked for the host's page and script.
base_path: str
file_path_html: str
file_path_js: str
# The four blocks the run inserts: menu entry, option fields, call, panel script.
code1: str
code2: str
code3: str
code4: str

def add_code_after_line(file_path: str | os.PathLike[str], code_to_add: str,
                        target_line: str) -> None:
    """Insert code_to_add directly after the first line containing target_line."""

def add_code_after_two_lines(file_path: str | os.PathLike[str], code_to_add: str,
                             target_line: str) -> None:
    """Insert code_to_add after the line that follows the first line containing target_line, then repeat that following line."""

def add_code_after_three_lines(file_path: str | os.PathLike[str], code_to_add: str,
                               target_line: str, n: int = 3) -> None:
    """Insert code_to_add (UTF-8) n lines after the first line equal to target_line, white space aside."""
