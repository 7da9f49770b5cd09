#!/usr/bin/env bash
# The lab's outputs for the README's examples on two commits, compared: every command (run, run
# --precision, run --bankroll, sweep, sweep --confirm, select, check; both engines; one process and
# worker processes) with fewer sessions than the README's, so that both sides take a few minutes.
#   bench/lab_outputs_compare.sh OLD NEW [FOLDER]     (default FOLDER: build/lab-outputs)
# Each commit's lab/ and simhost/ are taken from git as they are there; the compiled modules (the
# Kelvane module and kelvane_lab._native) are the installed ones for both, so what is compared is
# the Python lab. The JSON and CSV files must be the same byte for byte once the times in them
# (elapsed, sessions_per_second, bookkeeping_seconds) are blanked; the text the same once its
# times are. Prints the differences, and "same" or "DIFFERENT" per output; exits 1 on a difference.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
OLD="${1:?usage: bench/lab_outputs_compare.sh OLD NEW [FOLDER]}"
NEW="${2:?usage: bench/lab_outputs_compare.sh OLD NEW [FOLDER]}"
OUT="$(mkdir -p "${3:-build/lab-outputs}" && cd "${3:-build/lab-outputs}" && pwd)"
PY="$ROOT/${KELVANE_VENV:-.venv}/bin/python"
WORKERS="${KELVANE_COMPARE_WORKERS:-3}"
NATIVE="$("$PY" -c 'import kelvane_lab._native as m; print(m.__file__)')"

GRID=(--seed 1 --base-unit "0.5,1,every chip" --mode ftw,plague,ultimate
      --ultimate "ftw,plague;ftw,rarest" --wait 0,2)
ONE=(--seed 1 --base-unit 1 --balance 100 --goal 10 --max-loss 50 --mode ultimate --wait 2
     --ultimate ftw,plague)
QUIET=(--no-png --no-progress)

examples() {   # in the side's folder; $1 the lab's python
  local lab="$1"
  $lab run --sessions 3000 "${ONE[@]}" "${QUIET[@]}" --workers "$WORKERS" --json \
    --per-session run.csv > run.json
  $lab run --sessions 3000 "${ONE[@]}" "${QUIET[@]}" --workers 1 > run.txt
  $lab run --sessions 500 "${ONE[@]}" "${QUIET[@]}" --workers "$WORKERS" --engine host \
    --json > run-host.json
  $lab run --precision 2 --seed 1 --mode "static 1&3" --wait 0 "${QUIET[@]}" \
    --workers "$WORKERS" --json > precision.json
  $lab run --precision 2 --seed 1 --mode "static 1&3" --wait 0 "${QUIET[@]}" \
    --workers 1 > precision.txt
  $lab run --sessions 3000 "${ONE[@]}" "${QUIET[@]}" --workers "$WORKERS" --bankroll 500 \
    --target 1000 --json > bankroll.json
  $lab run --sessions 3000 "${ONE[@]}" "${QUIET[@]}" --workers "$WORKERS" --bankroll 500 \
    --target 1000 > bankroll.txt
  $lab sweep --sessions 500 "${GRID[@]}" "${QUIET[@]}" --workers "$WORKERS" --out sweep \
    --per-session sweep-sessions.csv > sweep.txt
  $lab sweep --sessions 500 "${GRID[@]}" "${QUIET[@]}" --workers "$WORKERS" --confirm 500 \
    --out confirm > confirm.txt
  $lab sweep --sessions 500 "${GRID[@]}" "${QUIET[@]}" --workers "$WORKERS" --rank-by mean \
    --out sweep-mean > sweep-mean.txt
  $lab sweep --sessions 500 "${GRID[@]}" "${QUIET[@]}" --workers "$WORKERS" --engine host \
    --out sweep-host > sweep-host.txt
  $lab select "${GRID[@]}" --within 1 --max-sessions 5000 "${QUIET[@]}" --workers "$WORKERS" \
    --out select > select.txt
  $lab select "${GRID[@]}" --within 2 --max-sessions 1000 "${QUIET[@]}" --workers 1 \
    --out select-one > select-one.txt
  $lab check "$ROOT/lab/examples/sessions.csv" --balances "$ROOT/lab/examples/balances.jsonl" \
    --mode ftw --sessions 3000 --workers "$WORKERS" > check.txt
  $lab check "$ROOT/lab/examples/sessions.csv" --balances "$ROOT/lab/examples/balances.jsonl" \
    --mode ftw --sessions 3000 --workers "$WORKERS" --json > check.json
}

# Times blanked: JSON keys that hold seconds or rates, and the text's "1.2 s (3,456 sessions/s ...)"
# and "at most about ..." phrases.
normalise() {
  "$PY" - "$1" <<'EOF'
import json, pathlib, re, sys
TIMES = {"elapsed", "sessions_per_second", "bookkeeping_seconds"}
def blank(value):
    if isinstance(value, dict):
        return {k: (None if k in TIMES else blank(v)) for k, v in value.items()}
    if isinstance(value, list):
        return [blank(v) for v in value]
    return value
for path in pathlib.Path(sys.argv[1]).iterdir():
    text = path.read_text(encoding="utf-8")
    if path.suffix == ".json":
        text = json.dumps(blank(json.loads(text)), indent=2)
    elif path.suffix == ".txt":
        text = re.sub(r"[0-9.]+ s \([0-9,]+ sessions/s[^)]*\)", "T s (R)", text)
        text = re.sub(r"at most about [0-9.]+ (s|minutes|hours)", "at most about T", text)
        text = re.sub(r"[0-9.]+ s elapsed", "T s elapsed", text)
    else:
        continue
    path.with_name(path.name + ".normal").write_text(text, encoding="utf-8")
EOF
}

for side in old new; do
  commit="$OLD"; [ "$side" = new ] && commit="$NEW"
  tree="$OUT/$side-tree" runs="$OUT/$side"
  rm -rf "$tree" "$runs" && mkdir -p "$tree" "$runs"
  git archive "$commit" lab simhost | tar -x -C "$tree"
  cp "$NATIVE" "$tree/lab/kelvane_lab/"
  echo "== $side: $(git log -1 --format='%h %s' "$commit" | cut -c1-90)"
  started=$SECONDS
  (cd "$runs" && PYTHONPATH="$tree/lab" examples "$PY -m kelvane_lab" 2> stderr.log) \
    || { echo "the $side side failed:"; tail -20 "$runs/stderr.log"; exit 1; }
  echo "   played in $((SECONDS - started)) s"
  normalise "$runs"
done

status=0
for file in "$OUT"/old/*; do
  name="$(basename "$file")"
  case "$name" in *.normal|stderr.log) continue ;; esac
  compare="$name"
  [ -f "$file.normal" ] && compare="$name.normal"
  if cmp -s "$OUT/old/$compare" "$OUT/new/$compare"; then
    echo "same       $name"
  else
    echo "DIFFERENT  $name"; diff "$OUT/old/$compare" "$OUT/new/$compare" | head -20 || true; status=1
  fi
done
exit $status
