// The simulator's per-loss-count money, computed as the interpreter would.
#include "offline/offline.hpp"

#include <cstdint>
#include <optional>

// The tests at the loss floor and the goal decide as the decimal amounts do. The balance is kept
// in whole cents, so `balance >= x` holds exactly when the balance reaches x rounded up to the
// next cent; each threshold and the target are therefore worked out once per plan in exact
// decimal units (DecimalMoney) and stored as that whole cent, the nearest double to it. The loop
// still makes one plain comparison per test, and where the floats' own sums are exact (ints,
// 0.5, 0.25, 2.5 ...) it decides as before. Money that is no decimal amount of at most 6 places
// (nan, inf, 0.1 + 0.2, beyond about 10**9 at 6 places), and plans of ints only, keep the
// numbers' own arithmetic.
namespace kelvane::offline {

namespace {

constexpr int MOST_PLACES = 6;
constexpr std::int64_t LARGEST_CENTS = std::int64_t{1} << 50;

std::optional<DecimalMoney> decimal_money_of(const SimMoney& m) {
  if (m.base_unit.is_int() && m.initial_balance.is_int() && m.goal.is_int() && m.max_loss.is_int())
    return std::nullopt;  // ints are exact already
  for (int places = 2; places <= MOST_PLACES; ++places) {
    const auto b = decimal_units(m.base_unit, places);
    const auto ib = decimal_units(m.initial_balance, places);
    const auto g = decimal_units(m.goal, places), ml = decimal_units(m.max_loss, places);
    if (b && ib && g && ml) return DecimalMoney{places, *b, *ib, *g, *ml};
  }
  return std::nullopt;
}

// The least whole cent at or above `units` of 10**-places, as a float; empty past 2**50 cents.
std::optional<Num> cent_at_or_above(std::int64_t units, int places) {
  std::int64_t per_cent = 1;
  for (int p = 2; p < places; ++p) per_cent *= 10;
  const std::int64_t c = units / per_cent + (units % per_cent > 0 ? 1 : 0);
  if (c >= LARGEST_CENTS || c <= -LARGEST_CENTS) return std::nullopt;
  return Num::of_float(static_cast<double>(c) / 100.0);
}

// a + b * c exactly; empty when it does not fit 64 bits.
std::optional<std::int64_t> add_product(std::int64_t a, std::int64_t b, std::int64_t c) {
  std::int64_t product, sum;
  if (money_detail::mul_overflows(b, c, &product) || money_detail::add_overflows(a, product, &sum))
    return std::nullopt;
  return sum;
}

}  // namespace

SessionPlan::SessionPlan(const SimMoney& money)
    : money_(money), decimal_(decimal_money_of(money)),
      stakes_nothing_(money.base_unit == Num::of_int(0)) {
  try {
    target_ = money.initial_balance + money.goal;
  } catch (const std::overflow_error&) {
    target_.reset();
  }
  if (decimal_) {
    const std::int64_t units = decimal_->initial_balance + decimal_->goal;
    if (const auto t = cent_at_or_above(units, decimal_->places)) target_ = *t;
  }
}

const StakeStep* SessionPlan::extend(std::int64_t loses) {
  while (!steps_end_ && static_cast<std::int64_t>(steps_.size()) <= loses) {
    try {
      // 2 * 3**loses is formed exactly first, then multiplied by the base unit.
      Num factor = Num::of_int(2);
      for (std::size_t k = 0; k < steps_.size(); ++k) factor = factor * Num::of_int(3);
      const Num bet_amount = money_.base_unit * factor;
      Num threshold = (money_.initial_balance - money_.max_loss) + bet_amount;
      if (decimal_ && factor.is_int()) {
        const auto units = add_product(decimal_->initial_balance - decimal_->max_loss,
                                       decimal_->base_unit, factor.as_int());
        if (const auto t = units ? cent_at_or_above(*units, decimal_->places) : std::nullopt)
          threshold = *t;
      }
      const Num win_return = true_div(Num::of_int(3) * bet_amount, Num::of_int(2));
      steps_.push_back({bet_amount, threshold, win_return});
    } catch (const std::overflow_error&) {
      steps_end_ = true;
    }
  }
  return steps_end_ && static_cast<std::int64_t>(steps_.size()) <= loses ? nullptr : &steps_[loses];
}

}  // namespace kelvane::offline
