#!/usr/bin/env bash
# Checks the installed stub packages (Kelvane-stubs, Add_strategy_Kelvane-stubs) against the
# installed modules with mypy's stubtest, then type-checks a snippet that imports both modules,
# which shows that a type checker finds the stubs after `pip install .`.
# Usage: scripts/stubtest.sh [python]   (the interpreter the modules are installed in; .venv's)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
PY="${1:-${KELVANE_VENV:-.venv}/bin/python}"
case "$PY" in /*) ;; *) PY="$ROOT/$PY" ;; esac

"$PY" -c "import mypy.stubtest" 2>/dev/null || "$PY" -m pip install -q -r requirements-dev.txt

# Outside the tree, so nothing but the installed modules and stubs can be found.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

echo "== stubtest of the installed modules"
# Importing Kelvane needs the host's modules (our stand-ins); importing the installer runs it, here
# on an empty folder standing for the host's unpacked files, so no real page is touched.
mkdir host_files
PYTHONPATH="$ROOT/simhost" "$PY" -c '
import sys
sys._MEIPASS = sys.argv[1]
sys.argv[1:] = ["Kelvane", "Add_strategy_Kelvane"]
from mypy.stubtest import main
sys.exit(main())
' "$WORK/host_files"

echo "== mypy finds the stubs"
cat > uses_both.py <<'PY'
import Add_strategy_Kelvane
import Kelvane

share: float = Kelvane.Kelvane_Percentage(1, 100, 10, 50, "player", already_checked=True)
unit, best = Kelvane.Kelvane_Optimal_Base_Unit("casino", "table", "EUR", 100.0, 10, 50, "player")
answer: str = Kelvane.Kelvane_Simulator(base_unit=1, initial_balance=100, goal=10, max_loss=50)
page: str = Add_strategy_Kelvane.file_path_html
Add_strategy_Kelvane.add_code_after_three_lines(page, Add_strategy_Kelvane.code4, "anchor", n=3)
PY
"$PY" -m mypy --strict --no-incremental --cache-dir=/dev/null uses_both.py

# And the stubs' calling rules hold: the one-argument readers take no keyword.
printf 'import Kelvane\nKelvane.read_data_from_file(file_path="form_data.txt")\n' > misuses.py
if out="$("$PY" -m mypy --no-incremental --cache-dir=/dev/null misuses.py)"; then
  echo "mypy accepted a keyword argument for read_data_from_file" >&2; exit 1
fi
grep -q 'Unexpected keyword argument "file_path"' <<<"$out" || { echo "$out" >&2; exit 1; }
echo "mypy rejects read_data_from_file(file_path=...) as expected"
