"""The statistics: pure functions of session results (figures, comparisons, Holm's correction,
selection, precision, the long run, a bankroll, the exact chance, the check's tests). They know
nothing of workers or of the command line."""
