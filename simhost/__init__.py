"""The stand-in host: a simulated single-zero table, a placement planner, the session outputs and a
scripted test double, behind the host modules Orvanta, Graphory and Wheelsim.

The three host modules are top-level modules in this folder (the host's interpreter imports them by
those names); everything behind them lives in this package and is reached as simhost.<module>.
"""
