// The live session's money and progression decisions.
#include "session/session_rules.hpp"

#include <cmath>
#include <stdexcept>

namespace kelvane::session {

namespace {
// 3**k as the float the interpreter gets from the exact int (correctly rounded).
double pow3(std::int64_t k) {
  if (k < 0) return std::pow(3.0, static_cast<double>(k));
  if (k <= 39) {  // 3**39 < 2**63: exact int, then one rounding to double
    std::int64_t p = 1;
    for (std::int64_t i = 0; i < k; ++i) p *= 3;
    return static_cast<double>(p);
  }
  const long double p = std::pow(3.0L, static_cast<long double>(k));
  if (!std::isfinite(static_cast<double>(p))) throw std::overflow_error("int too large to convert to float");
  return static_cast<double>(p);
}
}  // namespace

double stake_each_for(double base_unit, std::int64_t step_idx) {
  return round2(base_unit * pow3(step_idx));
}

double total_bet_for(double stake_each) { return round2(2.0 * stake_each); }

double win_return_for(double stake_each) { return round2(3.0 * stake_each); }

bool bet_could_pass_loss_limit(Num balance, double total_bet, const MoneyFrame& m) {
  return balance - Num::of_float(total_bet) < m.initial_balance - m.max_loss;
}

bool goal_reached(Num balance, const MoneyFrame& m) {
  return balance >= m.initial_balance + m.goal;
}

bool below_loss_limit(Num balance, const MoneyFrame& m) {
  return balance < m.initial_balance - m.max_loss;
}

bool stop_after_pass(Num balance, const MoneyFrame& m) {
  return below_loss_limit(balance, m) || goal_reached(balance, m);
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
