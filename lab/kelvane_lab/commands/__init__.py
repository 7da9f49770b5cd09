"""The commands, each its arguments and its work: run, sweep, select and check, with what they share
(common.py: option groups, the refusal, the progress bar; grid.py: a grid of configurations)."""
