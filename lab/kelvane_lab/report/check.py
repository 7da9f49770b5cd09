"""The check's report in the terminal: each group's tests and the verdict over the whole check."""
from rich.markup import escape

from ..stats.check import EXPECTED_PER_CELL, LOOKS_NOTE, p_text
from .text import count


def _ci(pair, digits=1):
    return f"{pair[0]:.{digits}f}-{pair[1]:.{digits}f}%"


def report(console, checked, *, read, others, series, max_loss, options):
    console.print(f"[bold]Strategy lab check[/bold]: {count(read, 'session record')}"
                  + (f" ({count(others, 'record')} of other strategies left aside)" if others
                     else "") + ", "
                  f"{'with' if series else 'without'} the balance series; loss limit "
                  f"{max_loss}, options {escape(repr(options))}")
    for group in checked:
        c = group["configuration"]
        console.print(f"\n  base unit {c['base_unit']}, balance {c['balance']}, goal {c['goal']}: "
                      f"{count(group['records'], 'record')} against "
                      f"{count(group['predicted_sessions'], 'lab session')}")
        if group["partial"]:
            console.print("    [yellow]partial: the prediction was cut short (Ctrl+C); it rests "
                          "on the lab sessions played[/yellow]")
        t = group["tests"]
        g = t["goal"]
        console.print(f"    goal reached: {g['real']['share']:.1f}% of the records (exact "
                      f"{_ci(g['real']['ci95_exact'])}, Wilson {_ci(g['real']['ci95_wilson'])}); "
                      f"predicted {g['predicted']['share']:.1f}% ({_ci(g['predicted']['ci95'])}); "
                      f"exact binomial test {p_text(g['p'])}")
        if g.get("detectable_80") is not None:
            console.print(f"    power: this many records tell a goal share of "
                          f"{g['detectable_80']:.1f}% or less from the prediction 8 times in 10 "
                          f"(exact binomial test at Holm's level)")
        if "mean" in t:
            m = t["mean"]
            console.print(f"    mean result: {m['real']['mean']:+.2f} per session, predicted "
                          f"{m['predicted']['mean']:+.2f}; Welch t test {p_text(m['p'])}")
        if "results" in t:
            r = t["results"]
            console.print(f"    results: {r['test']} on {r['cells']} cells of the lattice "
                          f"(pooled to expect {EXPECTED_PER_CELL} records each) {p_text(r['p'])}")
        if "spins" in t:
            s = t["spins"]
            console.print(f"    spins per session: {s['real']['mean']:.1f}, predicted "
                          f"{s['predicted']['mean']:.1f}; Welch t test {p_text(s['p'])}")
        colour = "green" if group["consistent"] else "red"
        console.print(f"    [{colour}]{escape(group['verdict'])}[/{colour}]")
    console.print("\n  " + LOOKS_NOTE)
