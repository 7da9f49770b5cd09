#!/usr/bin/env bash
# The Linux wheel as a user without a compiler gets it: built and repaired by
# scripts/build-linux-wheel.sh, installed from the file alone into a fresh venv of pyenv's
# CPython 3.12 (no index, no build step), then both modules imported from there and called once.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
wheel="$(bash scripts/build-linux-wheel.sh | tail -n 1)"
echo "== Linux wheel: $wheel ($(du -k "$wheel" | cut -f1) KiB)"

. scripts/find-python.sh
py312="$(find_python 3.12)"
[ -n "$py312" ] || { echo "test-linux-wheel: Python 3.12 not found (install it with pyenv)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$py312" -m venv --without-pip "$work/venv"
# pip from the build venv installs into the fresh one; no compiler is reachable while it does.
CC=/bin/false CXX=/bin/false "$ROOT/${KELVANE_VENV:-.venv}/bin/python" -m pip \
  --python "$work/venv/bin/python" install -q --no-index --no-deps --only-binary=:all: "$ROOT/$wheel"

mkdir -p "$work/page"
cp "$ROOT/simhost/panel/index.html" "$ROOT/simhost/panel/scripts.js" "$work/page/"
cd "$work"
"$work/venv/bin/python" - "$ROOT/simhost" "$work/page" "$work/venv" <<'PY'
import os
import sys
simhost, page, venv = sys.argv[1:4]
sys.path.append(simhost)  # the stand-in host modules Kelvane binds when it loads
sys._MEIPASS = page       # where the installer finds the page files, as in the packaged host
before = open(os.path.join(page, "index.html"), encoding="utf-8").read()
import Add_strategy_Kelvane
import Kelvane
for module in (Kelvane, Add_strategy_Kelvane):
    assert os.path.realpath(module.__file__).startswith(os.path.realpath(venv)), module.__file__
after = open(os.path.join(page, "index.html"), encoding="utf-8").read()
assert after != before and "Kelvane" in after, "the installer did not patch the page"
assert Kelvane.Kelvane_Simulator(1, 100, 10, 50) in ("yes", "no")
print("== Linux wheel: both modules import from a fresh venv, the page is patched, the simulator runs")
PY

# The strategy lab from the same wheel: its extras from PyPI, then both subcommands as a player
# runs them, from a folder that has none of the checkout; the host's modules stay private to the
# lab's own processes.
echo "== Linux wheel: pip install \"<wheel>[lab]\" (the lab's extras from PyPI)"
"$ROOT/${KELVANE_VENV:-.venv}/bin/python" -m pip --python "$work/venv/bin/python" install -q \
  --only-binary=:all: "$ROOT/$wheel[lab]" 2>&1 | { grep -v '^WARNING: Location' || true; }
lab="$work/venv/bin/kelvane-lab"
"$lab" run --sessions 300 --seed 1 --workers 2 --no-progress --png "$work/lab.png" \
  --per-session "$work/sessions.csv" >"$work/run.txt"
grep -q "How the sessions ended" "$work/run.txt" && [ -s "$work/lab.png" ] && [ -s "$work/sessions.csv" ] \
  || { cat "$work/run.txt"; echo "test-linux-wheel: kelvane-lab run did not report" >&2; exit 1; }
"$lab" sweep --sessions 100 --seed 1 --mode ftw,plague --wait 0,2 --workers 2 --no-progress \
  --out "$work/sweep" >"$work/sweep.txt"
grep -q "pairing: the median correlation" "$work/sweep.txt" && [ -s "$work/sweep.json" ] \
  || { cat "$work/sweep.txt"; echo "test-linux-wheel: kelvane-lab sweep did not rank" >&2; exit 1; }
"$work/venv/bin/python" - <<'PY'
import importlib.util
for name in ("Orvanta", "Graphory", "Wheelsim", "simhost"):
    assert importlib.util.find_spec(name) is None, f"{name} is importable from the wheel"
import kelvane_lab.cli  # noqa: F401
PY
echo "== Linux wheel: kelvane-lab run and sweep work from a fresh venv; no host module is importable"
