// The simulator's per-loss-count money, computed as the interpreter would.
#include "offline/offline.hpp"

namespace kelvane::offline {

SessionPlan::SessionPlan(const SimMoney& money)
    : money_(money), stakes_nothing_(money.base_unit == Num::of_int(0)) {
  try {
    target_ = money.initial_balance + money.goal;
  } catch (const std::overflow_error&) {
    target_.reset();
  }
}

const StakeStep* SessionPlan::extend(std::int64_t loses) {
  while (!steps_end_ && static_cast<std::int64_t>(steps_.size()) <= loses) {
    try {
      // 2 * 3**loses is formed exactly first, then multiplied by the base unit.
      Num factor = Num::of_int(2);
      for (std::size_t k = 0; k < steps_.size(); ++k) factor = factor * Num::of_int(3);
      const Num bet_amount = money_.base_unit * factor;
      const Num threshold = (money_.initial_balance - money_.max_loss) + bet_amount;
      const Num win_return = true_div(Num::of_int(3) * bet_amount, Num::of_int(2));
      steps_.push_back({bet_amount, threshold, win_return});
    } catch (const std::overflow_error&) {
      steps_end_ = true;
    }
  }
  return steps_end_ && static_cast<std::int64_t>(steps_.size()) <= loses ? nullptr : &steps_[loses];
}

}  // namespace kelvane::offline
