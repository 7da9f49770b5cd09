"""kelvane-lab: the real Kelvane strategy played offline over many sessions.

`kelvane-lab run` plays one configuration: the unchanged Kelvane_Strategy against a lean simulated
table, session after session, with the money values and the eight options the host would pass in
`number` (family, progression, mode, reset count, wait count, dummy spacing, dummy type, ultimate
modes), and reports how the sessions ended, each share with its 95% interval. --precision P plays
until the chance of the goal is known to ±P points instead of a count of sessions:

  kelvane-lab run --precision 0.5 --seed 1 --mode "static 1&3" --wait 0

  kelvane-lab run --sessions 10000 --seed 1 --base-unit 1 --balance 100 --goal 10 \\
      --max-loss 50 --family dozens --mode ultimate --wait 2 --ultimate "ftw,plague"

`kelvane-lab sweep` plays every configuration of a grid on the same sessions and ranks them (~:
not told apart from the best, by Holm over every row compared; --confirm N plays the best and
those not told apart from it again on N fresh sessions):

  kelvane-lab sweep --sessions 2000 --seed 1 --base-unit "0.5,1,every chip" \\
      --mode ftw,plague,ultimate --ultimate "ftw,plague;ftw,rarest" --wait 0,2

`kelvane-lab select` plays a grid stage by stage until it knows which configuration to play
(KN++ on the paired sessions; within 1 point of the best with 95% confidence by default):

  kelvane-lab select --seed 1 --base-unit "0.5,1,every chip" --mode ftw,plague,ultimate \\
      --ultimate "ftw,plague;ftw,rarest" --wait 0,2 --within 1 --max-sessions 100000

Session i of a run meets the same wheel in every configuration, on any number of workers or a
Dask cluster; --spins FILE replays recorded results instead. Ctrl+C reports what was played so
far, marked partial. The Kelvane module is the installed one, or a CMake build's
(KELVANE_BUILD_DIR or --build)."""
import argparse
import sys

from .commands import check, run, select, sweep
from .commands.common import PROG, Refused, TopHelp, common_options

# The commands in the order the help lists them: each adds its parser and does its work.
COMMANDS = {"run": run, "sweep": sweep, "select": select, "check": check}


def parser():
    top = argparse.ArgumentParser(prog=PROG, description=__doc__.splitlines()[0],
                                  formatter_class=TopHelp, epilog="\n".join(__doc__.splitlines()[2:]))
    commands = top.add_subparsers(dest="command", required=True,
                                  metavar="{" + ",".join(COMMANDS) + "}")
    common = common_options()
    for module in COMMANDS.values():
        module.add_parser(commands, common)
    return top


def parse_args(argv=None):
    return parser().parse_args(argv)


def main(argv=None, progress=None):
    """The command; `progress(done, total)` replaces the progress bar when given. Returns 130
    when Ctrl+C cut the run short, 1 when the Dask cluster had no worker for --worker-timeout
    seconds (the partial figures are reported all the same), 2 for what it refuses."""
    args = parse_args(argv)
    try:
        return COMMANDS[args.command].command(args, progress)
    except Refused as error:
        print(f"{PROG} {args.command}: {error}", file=sys.stderr)
        return 2


__all__ = ["main", "parse_args", "parser"]
