"""Stand-in for the host's live-graph module Graphory: LiveGraph(title, label, icon_path,
initial_balance) gives a graph object with update_graph(label, xs, ys, stake), keep_alive() and
run(), made by the current backend (simhost.backend)."""
import _package_path  # noqa: F401  (puts the simhost package on the import path)
from simhost.backend import host_op

__simhost__ = True


@host_op
def LiveGraph(title, label, icon_path, initial_balance):
    """Opens the live balance graph."""
