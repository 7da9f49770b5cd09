"""The lab's charts (matplotlib, Agg): a run's final results as a discrete histogram split by how
the sessions ended, the long run, and the sweep's chance of the goal against "ended behind" with
their intervals. Each function returns the path it wrote, or None without matplotlib."""


def draw_run(path, sessions, figures, title):
    """The final results (bar per distinct value where there are at most 40, else bins), stacked
    by ending, with the goal and the loss floor drawn; title names configuration, seed, sessions
    and "partial" when interrupted."""
    raise NotImplementedError


def draw_longrun(path, long_run, title):
    """The total over k sessions in a row against k (log x): median and the 5-95% band."""
    raise NotImplementedError


def draw_sweep(path, ranked, title=None, rank_by="goal"):
    """Each row of compare.rank()'s output as a numbered point: its ranking figure against
    "ended behind", 95% error bars both ways, partial rows hollow, a numbered key beside the axes,
    an axis range of at least 10 points so noise does not look like a gulf."""
    raise NotImplementedError
