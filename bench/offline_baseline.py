"""The offline analysis written as plain Python: the reference the C++ module is measured against,
and a check that both play the same sessions on the same spins."""
from decimal import Decimal
from fractions import Fraction

# Money that is a float is read as the decimal amount it stands for: at most this many places,
# below 2**50 units of the last place (where every double stands for one such amount).
MOST_PLACES = 6
LARGEST_UNITS = 2 ** 50


def decimal_money(*amounts):
    """The amounts as exact Fractions when some is a float and all are decimal amounts of at most
    MOST_PLACES places (2 at least, for the balance's cents), else None: ints are exact already,
    and other money keeps its own arithmetic."""
    if not any(type(a) is float for a in amounts):
        return None
    if not all(type(a) in (int, float) for a in amounts):
        return None
    for places in range(2, MOST_PLACES + 1):
        values = []
        for a in amounts:
            d = Decimal(repr(a)) if type(a) is float else Decimal(a)
            units = d.scaleb(places) if d.is_finite() else None
            if units is None or units != units.to_integral_value() or abs(units) >= LARGEST_UNITS:
                break
            values.append(Fraction(d))
        else:
            return values
    return None


def make_baseline(wheelsim):
    """Simulator and percentage over `wheelsim.spin_wheel`, as the interpreter would run them,
    with the stake test and the goal decided as the decimal amounts say."""

    def Kelvane_Simulator(base_unit, initial_balance, goal, max_loss):
        First_twelve = list(range(1, 13))
        Third_twelve = list(range(25, 37))
        exact = decimal_money(base_unit, initial_balance, goal, max_loss)
        if exact is None:
            def can_pay(balance, loses):
                return balance >= (initial_balance - max_loss) + base_unit * (2 * 3 ** loses)

            def reached(balance):
                return balance >= initial_balance + goal
        else:
            b, ib, g, ml = exact

            def can_pay(balance, loses):
                return Fraction(repr(balance)) >= (ib - ml) + b * (2 * 3 ** loses)

            def reached(balance):
                return Fraction(repr(balance)) >= ib + g
        balance = round(initial_balance, 2)
        loses = 0
        while can_pay(balance, loses) and not reached(balance):
            bet_amount = base_unit * (2 * 3 ** loses)
            balance = round(balance - bet_amount, 2)
            result = wheelsim.spin_wheel()
            if result in First_twelve or result in Third_twelve:
                balance = round(balance + (3 * bet_amount) / 2, 2)
                loses = 0
            else:
                loses += 1
        return "yes" if reached(balance) else "no"

    def Kelvane_Percentage(base_unit, initial_balance, goal, max_loss, username,
                           already_checked=False):
        if not already_checked:
            print("Please wait while calculating the probability ...")
        result = 0
        repetition = 10000
        for _ in range(repetition):
            if Kelvane_Simulator(base_unit, initial_balance, goal, max_loss) == "yes":
                result += 1
        return result * 100 / repetition

    return Kelvane_Simulator, Kelvane_Percentage
