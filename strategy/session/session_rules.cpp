// The live session's money and progression decisions.
#include "session/session_rules.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace kelvane::session {

namespace {
[[noreturn]] void too_large() { throw std::overflow_error("int too large to convert to float"); }

// 3**k as the float the interpreter gets from the exact int (correctly rounded). Exact integer
// arithmetic throughout: a pow() in a wider float type would round twice, and how wide that type
// is depends on the compiler.
double pow3(std::int64_t k) {
  if (k < 0) return std::pow(3.0, static_cast<double>(k));  // the interpreter's float power
  if (k <= 39) {  // 3**39 < 2**63: exact int, then one rounding to double
    std::int64_t p = 1;
    for (std::int64_t i = 0; i < k; ++i) p *= 3;
    return static_cast<double>(p);
  }
  // 3**647 is past 2**1025, so beyond it nothing is finite.
  if (k > 646) too_large();
  // The exact power in 32-bit limbs, least significant first (3**646 has 1024 bits).
  std::uint32_t limbs[33] = {1};
  std::size_t used = 1;
  for (std::int64_t i = 0; i < k; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < used; ++j) {
      const std::uint64_t v = std::uint64_t{limbs[j]} * 3 + carry;
      limbs[j] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs[used++] = static_cast<std::uint32_t>(carry);
  }
  // The leading 64 bits, and whether anything below them is nonzero.
  int top_bits = 32;
  while ((limbs[used - 1] >> (top_bits - 1)) == 0) --top_bits;
  const int total_bits = static_cast<int>(32 * (used - 1)) + top_bits;
  const int below = total_bits - 64;  // >= 0: 3**40 has 64 bits
  std::uint64_t q = 0;
  bool sticky = false;
  for (int b = total_bits - 1; b >= 0; --b) {
    const bool bit = (limbs[b / 32] >> (b % 32)) & 1u;
    if (b >= below) q = (q << 1) | (bit ? 1u : 0u);
    else if (bit) { sticky = true; break; }
  }
  const double p = money_detail::round_to_double(q, sticky, below);
  if (!std::isfinite(p)) too_large();
  return p;
}
}  // namespace

double stake_each_for(double base_unit, std::int64_t step_idx) {
  return round2(base_unit * pow3(step_idx));
}

double total_bet_for(double stake_each) { return round2(2.0 * stake_each); }

double win_return_for(double stake_each) { return round2(3.0 * stake_each); }

// Every amount of the live session is rounded to 2 decimals, so the tests at the loss floor and
// the goal are made in whole cents: exactly as the decimal amounts decide them, where the floats'
// own sums could land an ulp off (0.1 + 0.2 is 0.3 here). An amount that is no whole cent (nan,
// inf, 2**50 cents and beyond) leaves the test to the numbers' own arithmetic, as the interpreter
// makes it.
namespace {
std::optional<std::int64_t> cents(Num x) { return decimal_units(x, 2); }
}  // namespace

MoneyLimits::MoneyLimits(const MoneyFrame& m) : m_(m) {
  const auto ib = cents(m.initial_balance), ml = cents(m.max_loss), g = cents(m.goal);
  if (ib && ml) floor_cents_ = *ib - *ml;  // each below 2**50: no overflow
  if (ib && g) goal_cents_ = *ib + *g;
}

void MoneyLimits::remember(Num amount, Remembered& last) { last = {amount, cents(amount), true}; }

bool bet_could_pass_loss_limit(Num balance, double total_bet, const MoneyFrame& m) {
  return MoneyLimits(m).bet_could_pass_loss_limit(balance, total_bet);
}

bool goal_reached(Num balance, const MoneyFrame& m) { return MoneyLimits(m).goal_reached(balance); }

bool below_loss_limit(Num balance, const MoneyFrame& m) {
  return MoneyLimits(m).below_loss_limit(balance);
}

bool stop_after_pass(Num balance, const MoneyFrame& m) {
  return MoneyLimits(m).stop_after_pass(balance);
}

std::string_view outcome_of(Num balance, const MoneyFrame& m) {
  if (goal_reached(balance, m)) return "Won";
  if (below_loss_limit(balance, m)) return "Lost";
  if (balance == m.initial_balance) return "Tied";
  return "Table Limit";
}

void Progression::win() {
  step_idx = 0;
  consec_losses = 0;
}

void Progression::loss() {
  step_idx += 1;
  consec_losses += 1;
}

bool Progression::restart_after_losses(std::int64_t reset_after_losses) {
  if (reset_after_losses > 0 && consec_losses >= reset_after_losses) {
    step_idx = 0;
    consec_losses = 0;
    return true;
  }
  return false;
}

bool uses_recent(std::string_view mode, std::int64_t wait_n) {
  return mode == "ftw" || mode == "plague" || mode == "rarest" || mode == "ultimate" || wait_n > 0;
}

}  // namespace kelvane::session
