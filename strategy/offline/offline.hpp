// The simulator of the strategy's basic form: first and third dozen, equal stakes, the stake
// tripled after every loss. Plain C++ over any spin source; the money follows the interpreter's
// int/float arithmetic (see money.hpp).
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "money.hpp"

namespace kelvane::offline {

// Sessions per success-percentage estimate.
inline constexpr int REPETITION = 10000;

// A spin wins when it lands in First_twelve (1-12) or Third_twelve (25-36); anything else loses.
constexpr bool in_first_or_third(std::int64_t result) {
  return (result >= 1 && result <= 12) || (result >= 25 && result <= 36);
}

// The four money arguments of one simulated session.
struct SimMoney {
  Num base_unit, initial_balance, goal, max_loss;
};

// Where a session stands before a spin.
struct SimProgress {
  Num balance;
  std::int64_t loses = 0;
};

// How a session ended. `too_large`: an int outgrew 64 bits before the next spin; the progress
// then holds the state before that spin, so the caller can carry on with unbounded ints.
enum class SimEnd { yes, no, too_large };

// What a round costs after `loses` losses in a row; the same in every session with these arguments.
struct StakeStep {
  Num bet_amount;  // base_unit * (2 * 3**loses)
  Num threshold;   // (initial_balance - max_loss) + bet_amount: the balance needed to pay it
  Num win_return;  // (3 * bet_amount) / 2, always a float
};

// The four money arguments counted exactly in units of 10**-places, when some of them is a float
// and all are decimal amounts of at most 6 places (2 at least: the balance is whole cents).
struct DecimalMoney {
  int places;
  std::int64_t base_unit, initial_balance, goal, max_loss;
};

// The per-loss-count money of one set of arguments, worked out once and shared by the sessions
// of an estimate.
class SessionPlan {
 public:
  explicit SessionPlan(const SimMoney& money);

  const SimMoney& money() const { return money_; }
  // initial_balance + goal, the balance that reaches the goal; empty when it does not fit 64 bits.
  const std::optional<Num>& target() const { return target_; }
  // Every stake is 0 (base unit 0): the goal can never be reached.
  bool stakes_nothing() const { return stakes_nothing_; }
  // nullptr when an int of this step does not fit 64 bits.
  const StakeStep* step(std::int64_t loses) {
    if (loses < static_cast<std::int64_t>(steps_.size())) return &steps_[loses];
    return extend(loses);
  }

 private:
  const StakeStep* extend(std::int64_t loses);
  SimMoney money_;
  std::optional<DecimalMoney> decimal_;
  std::optional<Num> target_;
  bool stakes_nothing_;
  bool steps_end_ = false;  // the next step would not fit
  std::vector<StakeStep> steps_;
};

// balance = round(initial_balance, 2), loses = 0.
inline SimProgress start_session(const SimMoney& money) {
  return {round2(money.initial_balance), 0};
}

// Plays the session on from `progress`. `spin_wins()` makes one spin and tells whether it landed in
// a bet dozen; whatever it throws passes through.
template <class SpinWins>
SimEnd simulate(SessionPlan& plan, SimProgress& progress, SpinWins&& spin_wins) {
  if (!plan.target()) return SimEnd::too_large;
  const Num target = *plan.target();
  for (;;) {
    const StakeStep* s = plan.step(progress.loses);
    if (s == nullptr) return SimEnd::too_large;
    if (!(progress.balance >= s->threshold && progress.balance < target))
      return progress.balance >= target ? SimEnd::yes : SimEnd::no;
    if (plan.stakes_nothing()) return SimEnd::no;
    Num after_loss;
    try {
      after_loss = round2(progress.balance - s->bet_amount);
    } catch (const std::overflow_error&) {
      return SimEnd::too_large;
    }
    if (spin_wins()) {
      progress.balance = round2(after_loss + s->win_return);  // a float: cannot overflow
      progress.loses = 0;
    } else {
      progress.balance = after_loss;
      ++progress.loses;
    }
  }
}

}  // namespace kelvane::offline
