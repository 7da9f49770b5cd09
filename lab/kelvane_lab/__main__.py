"""python -m kelvane_lab: the kelvane-lab command."""
import sys

from .launch import main

sys.exit(main())
