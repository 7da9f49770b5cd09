"""The offline analysis written as plain Python: the reference the C++ module is measured against,
and a check that both play the same sessions on the same spins."""


def make_baseline(wheelsim):
    """Simulator and percentage over `wheelsim.spin_wheel`, as the interpreter would run them."""

    def Kelvane_Simulator(base_unit, initial_balance, goal, max_loss):
        First_twelve = list(range(1, 13))
        Third_twelve = list(range(25, 37))
        balance = round(initial_balance, 2)
        loses = 0
        while (balance >= (initial_balance - max_loss) + base_unit * (2 * 3 ** loses)
               and balance < initial_balance + goal):
            bet_amount = base_unit * (2 * 3 ** loses)
            balance = round(balance - bet_amount, 2)
            result = wheelsim.spin_wheel()
            if result in First_twelve or result in Third_twelve:
                balance = round(balance + (3 * bet_amount) / 2, 2)
                loses = 0
            else:
                loses += 1
        return "yes" if balance >= initial_balance + goal else "no"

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
