"""The host's placement planner: chip combinations and DOUBLE plans.

Costs are counted in clicks, as the strategy performs a plan: every step that places a chip costs one
chip selection plus one click per area, every DOUBLE press one click; the plain way ("Old way") costs
one selection per chip value plus one click per chip per area."""
from math import gcd

from .table import cents

OLD_WAY = "Old way"
# Beyond this many chip units (of the chips' common divisor) the planners stop searching exhaustively.
SEARCH_LIMIT = 20000


def _chip_units(chips):
    """(unit in cents, [(units, chip as listed)] largest first) for the positive chips."""
    by_cents = {}
    for chip in chips:
        c = cents(chip)
        if c > 0:
            by_cents.setdefault(c, chip)
    if not by_cents:
        return 1, []
    unit = 0
    for c in by_cents:
        unit = gcd(unit, c)
    return unit, sorted(((c // unit, chip) for c, chip in by_cents.items()), key=lambda t: -t[0])


def _fewest_chips(target, values):
    """Fewest chips (unit values, largest first) reaching exactly target units, as a list of
    counts per value; falls back to the largest reachable amount below target."""
    counts = [0] * len(values)
    if not values or target <= 0:
        return counts
    big = values[0]
    if target > SEARCH_LIMIT:
        # The largest chip carries the bulk; the search settles the rest.
        counts[0] = min(target // big, (target - SEARCH_LIMIT) // big + 1)
        target -= counts[0] * big
    inf = target + 1
    best = [0] + [inf] * target
    last = [-1] * (target + 1)
    for x in range(1, target + 1):
        for i, v in enumerate(values):
            if v <= x and best[x - v] + 1 < best[x]:
                best[x] = best[x - v] + 1
                last[x] = i
    x = target
    while x > 0 and best[x] == inf:
        x -= 1
    while x > 0:
        counts[last[x]] += 1
        x -= values[last[x]]
    return counts


def find_best_combination(amount, chips):
    """Map chip value -> count, largest chip first, of the fewest chips that add up to amount.
    An amount the chips cannot reach exactly gets the largest reachable amount below it."""
    unit, values = _chip_units(chips)
    counts = _fewest_chips(cents(amount) // unit, [v for v, _ in values])
    return {chip: n for (_, chip), n in zip(values, counts) if n}


def combination_cost(combination, areas):
    return len(combination) + areas * sum(combination.values())


def plan_cost(bets, doubles, areas):
    return sum(1 + areas for b in bets if b) + sum(doubles)


def plan_amount(bets, doubles):
    """What a plan leaves on each area: every DOUBLE doubles what is already there."""
    total = 0
    for b, d in zip(bets, doubles, strict=True):
        total = (total + cents(b)) * 2 ** d
    return round(total / 100, 2)


def _cheapest_plan(target, values, areas):
    """Cheapest Horner-style sequence of chip steps and DOUBLE presses reaching target units:
    returns (cost, ops) with ops a list of chip indexes and "D" for a press."""
    add = 1 + areas
    cost = [0] + [None] * target
    prev = [None] * (target + 1)
    for x in range(1, target + 1):
        best, how = None, None
        if x % 2 == 0 and cost[x // 2] is not None:
            best, how = cost[x // 2] + 1, "D"
        for i, v in enumerate(values):
            if v <= x and cost[x - v] is not None and (best is None or cost[x - v] + add < best):
                best, how = cost[x - v] + add, i
        cost[x], prev[x] = best, how
    if cost[target] is None:
        return None, []
    ops, x = [], target
    while x > 0:
        how = prev[x]
        ops.append(how)
        x = x // 2 if how == "D" else x - values[how]
    return cost[target], ops[::-1]


def optimize_bet_placement(areas, total, chips):
    """"Old way", or (bets, doubles) when chips and DOUBLE presses reach total/areas on every area
    in fewer clicks than the plain combination."""
    n = int(areas)
    t = cents(total)
    unit, values = _chip_units(chips)
    if n <= 0 or t <= 0 or t % n or (t // n) % unit:
        return OLD_WAY
    target = t // n // unit
    if target > SEARCH_LIMIT:
        return OLD_WAY
    old = find_best_combination(t // n / 100, chips)
    cost, ops = _cheapest_plan(target, [v for v, _ in values], n)
    if cost is None or "D" not in ops or cost >= combination_cost(old, n):
        return OLD_WAY
    bets, doubles = [], []
    for op in ops:
        if op == "D":
            doubles[-1] += 1
        else:
            bets.append(values[op][1])
            doubles.append(0)
    return bets, doubles
