"""Plays many live sessions on the stand-in host, one after another, into one output folder: the
host's records of them (sessions.csv, balances.jsonl, the e-mail files), as a player's table would
leave them. Each session sits down at a table of its own, seeded from --seed and its number.

  python simhost/many.py --sessions 200 --seed 1 --out out/records
  python simhost/many.py --sessions 200 --favour 0=3 --out out/favoured  # zero 3 times as likely

Options: the money values (--base-unit, --balance, --goal, --max-loss) and the eight options as one
JSON list (--options); --favour N=W,... weights numbers of the wheel (the others weigh 1)."""
import argparse
import contextlib
import json
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import Orvanta  # noqa: E402,F401  (the stand-in host modules must load before the strategy)
import Kelvane  # noqa: E402
from simhost import backend  # noqa: E402
from simhost.faketime import FakeTime  # noqa: E402

OPTIONS = ["dozens", [1.0], "ftw", 0, 0, 0, None, []]


def weights_from(text):
    """"0=3,17=2" -> 37 weights, those numbers weighted so, the others 1."""
    weights = [1.0] * 37
    for part in filter(None, (p.strip() for p in (text or "").split(","))):
        number, weight = part.split("=")
        if not 0 <= int(number) <= 36 or not float(weight) >= 0:
            raise ValueError(f"{part!r}: a number 0-36 = a weight from 0 up")
        weights[int(number)] = float(weight)
    return weights


def play(sessions, out, *, seed=1, base_unit=1, balance=100, goal=10, max_loss=50,
         options=OPTIONS, weights=None, casino="Demo_casino"):
    """Plays the sessions; their records go to `out` (appended to what is there)."""
    previous_time = Kelvane.time
    Kelvane.time = FakeTime()
    try:
        with open(os.devnull, "w") as null, contextlib.redirect_stdout(null):  # no console lines
            _play(sessions, out, seed, base_unit, balance, goal, max_loss, options, weights,
                  casino)
    finally:
        Kelvane.time = previous_time
    return Path(out)


def _play(sessions, out, seed, base_unit, balance, goal, max_loss, options, weights, casino):
    for number in range(sessions):
        host = backend.SimulatedHost(seed=seed * 1_000_003 + number, balance=balance,
                                     output_dir=str(out), weights=weights)
        with backend.using(host):
            Kelvane.Kelvane_Strategy(casino, "Demo table", "EUR", base_unit, balance, goal,
                                     max_loss, list(options), "player@example.com",
                                     "demo-version", False)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", type=Path, default=Path("out/records"))
    parser.add_argument("--base-unit", type=float, default=1)
    parser.add_argument("--balance", type=float, default=100)
    parser.add_argument("--goal", type=float, default=10)
    parser.add_argument("--max-loss", type=float, default=50)
    parser.add_argument("--options", type=json.loads, default=OPTIONS)
    parser.add_argument("--favour", help="N=W,...: weights of numbers on the wheel")
    args = parser.parse_args(argv)
    money = [int(v) if float(v).is_integer() else v
             for v in (args.base_unit, args.balance, args.goal, args.max_loss)]
    path = play(args.sessions, args.out, seed=args.seed, base_unit=money[0], balance=money[1],
                goal=money[2], max_loss=money[3], options=args.options,
                weights=weights_from(args.favour) if args.favour else None)
    print(f"{args.sessions} sessions: {path / 'sessions.csv'}, {path / 'balances.jsonl'}")


if __name__ == "__main__":
    main()
