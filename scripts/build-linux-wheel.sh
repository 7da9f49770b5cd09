#!/usr/bin/env bash
# Builds the Linux wheel of both modules for the venv's interpreter (CPython 3.12 from
# scripts/setup.sh): `pip wheel .`, then auditwheel repairs it to the most compatible manylinux
# tag the build's libraries allow. Writes dist/kelvane-<version>-cp312-cp312-manylinux_*.whl and
# prints its path on the last line.
# KELVANE_WHEEL_BUILD_DIR: the CMake build folder (default: the one `pip install .` uses, so a
# wheel made after an install only relinks).
set -euo pipefail
cd "$(dirname "$0")/.."
VENV="${KELVANE_VENV:-.venv}"
[ -x "$VENV/bin/auditwheel" ] && [ -x "$VENV/bin/patchelf" ] || bash scripts/setup.sh
for tool in auditwheel patchelf; do
  [ -x "$VENV/bin/$tool" ] || { echo "build-linux-wheel: $tool is missing from $VENV (pip install $tool)" >&2; exit 1; }
done
PY="$VENV/bin/python"

raw="$(mktemp -d)"
trap 'rm -rf "$raw"' EXIT
args=(--no-deps --no-build-isolation -w "$raw")
[ -n "${KELVANE_WHEEL_BUILD_DIR:-}" ] && args+=(-C "build-dir=$KELVANE_WHEEL_BUILD_DIR")
"$PY" -m pip wheel -q "${args[@]}" .
built=("$raw"/kelvane-*-linux_*.whl)
[ -f "${built[0]}" ] || { echo "build-linux-wheel: pip wheel made no Linux wheel" >&2; exit 1; }

# auditwheel runs patchelf from PATH; the repaired wheel is written beside any Windows one.
mkdir -p dist
repaired="$(mktemp -d)"
trap 'rm -rf "$raw" "$repaired"' EXIT
if ! log="$(PATH="$PWD/$VENV/bin:$PATH" "$VENV/bin/auditwheel" repair -w "$repaired" "${built[0]}" 2>&1)"; then
  echo "$log" >&2
  echo "build-linux-wheel: auditwheel could not repair the wheel" >&2
  exit 1
fi
wheel=("$repaired"/kelvane-*-manylinux*.whl)
[ -f "${wheel[0]}" ] || { echo "build-linux-wheel: auditwheel wrote no manylinux wheel" >&2; exit 1; }
name="$(basename "${wheel[0]}")"
rm -f dist/kelvane-*-manylinux*.whl
mv "${wheel[0]}" "dist/$name"
echo "dist/$name"
