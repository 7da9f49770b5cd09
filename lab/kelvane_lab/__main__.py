"""python -m kelvane_lab: the kelvane-lab command."""
import sys

from .cli import main

sys.exit(main())
