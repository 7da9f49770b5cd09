// The live session's money and progression decisions: stakes, the limit and stop tests, the
// outcome of a finished session, the win/loss step update, and the set-up's small option rules.
// Plain C++ over the interpreter's number semantics (money.hpp), so each rule is one table row.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "money.hpp"

namespace kelvane::session {

// stake_each = round(float(base_unit) * 3**step_idx, 2). OverflowError past float range.
double stake_each_for(double base_unit, std::int64_t step_idx);
// total_bet = round(2 * stake_each, 2).
double total_bet_for(double stake_each);
// What a win brings back: round(3 * stake_each, 2) (the winning category pays two to one).
double win_return_for(double stake_each);

// The session's money frame, each value already rounded by the set-up.
struct MoneyFrame {
  Num initial_balance;
  Num goal;
  Num max_loss;
};

// Before a real bet: could it take the balance below the loss limit?
bool bet_could_pass_loss_limit(Num balance, double total_bet, const MoneyFrame& m);
// balance >= initial_balance + goal
bool goal_reached(Num balance, const MoneyFrame& m);
// balance < initial_balance - max_loss
bool below_loss_limit(Num balance, const MoneyFrame& m);
// The two tests at the end of a pass.
bool stop_after_pass(Num balance, const MoneyFrame& m);

// The same tests with the frame's floor and goal counted in cents once, for a loop that makes
// them every pass (the functions above are these with a frame of their own). Defined here, so
// the loop's every pass inlines them; only a new amount's cents are worked out elsewhere.
class MoneyLimits {
 public:
  MoneyLimits() : MoneyLimits(MoneyFrame{}) {}
  explicit MoneyLimits(const MoneyFrame& m);

  bool bet_could_pass_loss_limit(Num balance, double total_bet) const {
    const Num bet = Num::of_float(total_bet);
    if (floor_cents_) {
      const auto b = cents_of(balance, balance_), t = cents_of(bet, bet_);
      if (b && t) return *b - *t < *floor_cents_;
    }
    return balance - bet < m_.initial_balance - m_.max_loss;
  }
  bool goal_reached(Num balance) const { return goal_reached(balance, cents_of(balance, balance_)); }
  bool below_loss_limit(Num balance) const {
    return below_loss_limit(balance, cents_of(balance, balance_));
  }
  bool stop_after_pass(Num balance) const {
    const auto b = cents_of(balance, balance_);
    return below_loss_limit(balance, b) || goal_reached(balance, b);
  }

 private:
  bool goal_reached(Num balance, std::optional<std::int64_t> b) const {
    if (b && goal_cents_) return *b >= *goal_cents_;
    return balance >= m_.initial_balance + m_.goal;
  }
  bool below_loss_limit(Num balance, std::optional<std::int64_t> b) const {
    if (b && floor_cents_) return *b < *floor_cents_;
    return balance < m_.initial_balance - m_.max_loss;
  }
  // An amount in cents, remembered for the amount last asked in that place (a session's balance
  // and stake stay put for many passes).
  struct Remembered {
    Num amount;
    std::optional<std::int64_t> cents;
    bool valid = false;
  };
  static std::optional<std::int64_t> cents_of(Num amount, Remembered& last) {
    // The same amount bit for bit (an int as an int, a float's every bit): the same cents.
    const auto bits = [](double d) {
      std::uint64_t b;
      std::memcpy(&b, &d, sizeof b);
      return b;
    };
    const bool same = last.valid && amount.is_int() == last.amount.is_int() &&
                      (amount.is_int() ? amount.as_int() == last.amount.as_int()
                                       : bits(amount.as_float()) == bits(last.amount.as_float()));
    if (!same) remember(amount, last);
    return last.cents;
  }
  static void remember(Num amount, Remembered& last);

  MoneyFrame m_;
  // initial_balance - max_loss and initial_balance + goal in cents, when both are whole cents.
  std::optional<std::int64_t> floor_cents_, goal_cents_;
  mutable Remembered balance_, bet_;
};

// "Won", "Lost", "Tied" or "Table Limit", first matching rule.
std::string_view outcome_of(Num balance, const MoneyFrame& m);

// The x3 progression: a win returns to step 0, a loss climbs one step, and after
// reset_after_losses losses in a row (when it is above 0) the progression restarts.
struct Progression {
  std::int64_t step_idx = 0;
  std::int64_t consec_losses = 0;
  void win();
  void loss();
  // After a loss: restarts the progression when reset_after_losses > 0 losses came in a row.
  bool restart_after_losses(std::int64_t reset_after_losses);
};

// Whether the session records its result history: the history-driven modes, or any waiting.
bool uses_recent(std::string_view mode, std::int64_t wait_n);

}  // namespace kelvane::session
