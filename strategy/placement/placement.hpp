// Bet placement against the session's host: the chip placement protocol (plan, plain chip
// combination, chip selection, clicks, DOUBLE presses, pauses), the double-street placement, the
// table-limit check and the waiting phase's dummies. The decisions (amounts, costs, payouts, which
// step a waiting spin takes) come from placement_rules and dummies.
//
// Nothing is caught except where noted (keep-alive); a host error passes through unchanged and
// chips already clicked stay on the table.
//
// Every step is a template over the host type (session_state.hpp tells why): Host is SessionHost
// or a final class derived from it, whose optimize_bet_placement and find_best_combination may
// name their own final Plan and ChipCombination classes.
#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "money.hpp"
#include "placement/dummies.hpp"
#include "placement/placement_rules.hpp"
#include "session/session_host.hpp"

namespace kelvane::placement {

using session::ClickArea;
using session::SessionHost;

// How the protocol asks for the placement plan.
enum class PlanAsk : std::uint8_t {
  once,   // one optimize_bet_placement call (double street)
  twice,  // the spin loop's real bet: a plan other than "Old way" is asked for again and the
          // second answer is the one unpacked
};

namespace protocol_detail {

// One round: every area clicked once, then the pause that lets the table catch up.
template <class Host>
void click_round(Host& host, ClickArea kind, std::span<const std::int64_t> areas) {
  for (std::int64_t area : areas) host.click(kind, area);
  host.sleep(Num::of_float(CLICK_PAUSE));
}

template <class Host>
void run_old_way(Host& host, ClickArea kind, std::span<const std::int64_t> areas, Num total,
                 Num balance, Num initial_balance) {
  const Num amount = old_way_amount(total, static_cast<std::int64_t>(areas.size()));
  auto& combination = host.find_best_combination(amount);
  while (combination.next()) {
    combination.select_chip(balance, initial_balance);
    for (std::int64_t k = 0, n = combination.count(); k < n; ++k) click_round(host, kind, areas);
  }
}

template <class Host, class Plan>
void run_plan(Host& host, ClickArea kind, std::span<const std::int64_t> areas, Plan& plan,
              Num balance, Num initial_balance) {
  const std::size_t steps = plan.steps();
  for (std::size_t i = 0; i < steps; ++i) {
    if (plan.has_chip(i)) {
      plan.select_chip(balance, initial_balance);
      click_round(host, kind, areas);
    }
    for (std::int64_t k = 0, n = plan.presses(i); k < n; ++k) {
      host.sleep(Num::of_float(double_pause(host.casino_is_stake_us())));
      host.click_at_double(initial_balance);
    }
  }
}

// One click on black and its pause, `count` times.
template <class Host>
void click_black(Host& host, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) {
    host.click_on_black();
    host.sleep(Num::of_float(CLICK_PAUSE));
  }
}

}  // namespace protocol_detail

// The chip placement protocol over the areas `areas`, clicked in order on `kind`. `total` is the
// amount for all areas together, already rounded to 2. balance and initial_balance go to every
// chip selection; initial_balance to every DOUBLE. Asks optimize_bet_placement(len(areas), total);
// on "Old way" find_best_combination with old_way_amount(total, len(areas)), else runs the
// (bets, doubles) plan, pausing CLICK_PAUSE after each round of clicks and double_pause() before
// each DOUBLE. No check that anything adds up; nothing read back.
template <class Host>
void place_spread(Host& host, ClickArea kind, std::span<const std::int64_t> areas,
                  Num total, Num balance, Num initial_balance, PlanAsk ask = PlanAsk::once) {
  auto* plan = &host.optimize_bet_placement(areas.size(), total);
  if (plan->is_old_way()) {
    protocol_detail::run_old_way(host, kind, areas, total, balance, initial_balance);
    return;
  }
  if (ask == PlanAsk::twice) plan = &host.optimize_bet_placement(areas.size(), total);
  protocol_detail::run_plan(host, kind, areas, *plan, balance, initial_balance);
}

// The spin loop's real bet: the protocol over (d1, d2) for round(total_bet, 2), on the dozens when
// family is exactly "dozens" and on the columns otherwise, plan asked twice. `balance` is the
// balance before this bet is booked. The caller books total_bet afterwards.
template <class Host>
void place_real_bet(Host& host, std::string_view family, int d1, int d2, Num total_bet,
                    Num balance, Num initial_balance) {
  const std::array<std::int64_t, 2> areas{d1, d2};
  const ClickArea kind = family == "dozens" ? ClickArea::dozen : ClickArea::column;
  place_spread(host, kind, areas, round2(total_bet), balance, initial_balance, PlanAsk::twice);
}

// One amount on one double street (ds_idx one of SIX_DS). The amount is rounded to 2 decimals
// first; 0 or less after rounding makes no host call at all.
template <class Host>
void place_ds_optimized(Host& host, Num total_amount, std::int64_t ds_idx, Num balance,
                        Num initial_balance) {
  const Num total = round2(total_amount);
  if (total <= Num::of_int(0)) return;
  const std::array<std::int64_t, 1> area{ds_idx};
  place_spread(host, ClickArea::double_street, area, total, balance, initial_balance,
               PlanAsk::once);
}

// Whether round(stake_per_area, 2) <= the table's maximum for `kind` (asked anew at every call),
// or for the kind at `position` of MAX_KINDS. An unknown kind throws KeyError.
template <class Host>
bool table_limit_ok(Host& host, int position, double stake_per_area) {
  return host.within_maximum(position, round2(stake_per_area));
}
template <class Host>
bool table_limit_ok(Host& host, std::string_view kind, double stake_per_area) {
  return table_limit_ok(host, max_index(kind), stake_per_area);
}

// One min_chip stake on black taken back at once with UNDO; the balance is untouched. A failing
// find_best_combination is replaced by {min_chip: 1}; a failing UNDO is reported on the console
// and the call returns normally. Both traps catch ordinary errors only.
template <class Host>
void keepalive_dummy_black(Host& host, double min_chip) {
  const Num chip_value = Num::of_float(min_chip);
  decltype(&host.find_best_combination(chip_value)) combination = nullptr;
  try {
    combination = &host.find_best_combination(chip_value);
  } catch (...) {
    if (!host.is_ordinary_error(std::current_exception())) throw;
  }
  const Num zero = Num::of_int(0);
  if (combination == nullptr) {  // the fallback {min_chip: 1}
    host.select_chip(chip_value, zero, zero);
    protocol_detail::click_black(host, 1);
  } else {
    while (combination->next()) {
      combination->select_chip(zero, zero);
      protocol_detail::click_black(host, combination->count());
    }
  }
  try {
    host.click_at_undo();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!host.is_ordinary_error(error)) throw;
    session::log_line(host,
                      [&] { return dummies::keepalive_undo_failed_line(host.error_text(error)); });
    return;
  }
  session::log_line(host, [] { return std::string(dummies::KEEPALIVE_UNDO_OK); });
}

// Places a staying dummy and returns its cost (rounded to 2); the balance is the caller's to
// change. kind "black": the combination for min_chip on black; any other kind: min_chip on each
// of SIX_DS via place_ds_optimized.
template <class Host>
double place_wait_dummy_and_cost(Host& host, std::string_view kind, double min_chip,
                                 Num balance, Num initial_balance) {
  if (kind == "black") {
    auto& combination = host.find_best_combination(Num::of_float(min_chip));
    std::vector<dummies::ChipCount> placed;
    while (combination.next()) {
      combination.select_chip(balance, initial_balance);
      const std::int64_t n = combination.count();
      protocol_detail::click_black(host, n);
      placed.push_back({combination.chip(), n});
    }
    return dummies::black_dummy_cost(placed);
  }
  for (std::int64_t ds : SIX_DS)
    place_ds_optimized(host, Num::of_float(min_chip), ds, balance, initial_balance);
  return dummies::six_ds_cost(Num::of_float(min_chip));
}

// The waiting-phase dummy bookkeeping of one session (its dummy_every, dummy_type, min_chip,
// dummy_wait_counter and pending_wait_dummy) and the two spin-loop steps that use it.
struct WaitDummies {
  std::int64_t dummy_every = 0;
  std::optional<std::string> dummy_type;  // "black", "six_ds" or nullopt (None)
  double min_chip = 0.0;

  std::int64_t dummy_wait_counter = 0;
  std::optional<dummies::PendingDummy> pending_wait_dummy;

  // The waiting-dummy placement step, at the point of a waiting spin where a real bet would go:
  // a staying dummy (balance charged, record kept, line printed, counter back to 0) or a
  // keep-alive with its line.
  template <class Host>
  void place_step(Host& host, Num& balance, Num initial_balance);

  // The staying-dummy settlement step, right after the spin's result r was read and printed:
  // settles and clears a pending dummy, printing the settling line and, on a payout, the new
  // balance. french_table is the session's is_french_table().
  template <class Host>
  void settle_step(Host& host, std::int64_t r, bool french_table, Num& balance);

  // Counter 0 and no pending dummy (re-entering the waiting phase after a winning bet).
  void reset() {
    dummy_wait_counter = 0;
    pending_wait_dummy.reset();
  }
};

template <class Host>
void WaitDummies::place_step(Host& host, Num& balance, Num initial_balance) {
  switch (dummies::next_wait_step(dummy_every, dummy_type, dummy_wait_counter)) {
    case dummies::WaitStep::staying_dummy: {
      const double cost =
          place_wait_dummy_and_cost(host, *dummy_type, min_chip, balance, initial_balance);
      if (cost > 0) {
        balance = round2(balance - Num::of_float(cost));
        pending_wait_dummy = dummies::PendingDummy{*dummy_type, cost};
        session::log_line(host,
                          [&] { return dummies::staying_placed_line(*dummy_type, cost, balance); });
      }
      dummy_wait_counter = 0;
      return;
    }
    case dummies::WaitStep::keep_alive_counting:
      keepalive_dummy_black(host, min_chip);
      session::log_line(host,
                        [&] { return dummies::keepalive_counting_line(dummy_wait_counter); });
      return;
    case dummies::WaitStep::keep_alive_only:
      keepalive_dummy_black(host, min_chip);
      session::log_line(host, [] { return std::string(dummies::KEEPALIVE_NO_STAYING); });
      return;
  }
}

template <class Host>
void WaitDummies::settle_step(Host& host, std::int64_t r, bool french_table, Num& balance) {
  if (!pending_wait_dummy) return;
  const dummies::PendingDummy& dummy = *pending_wait_dummy;
  const double pay = dummies::settle_wait_dummy(r, dummy.type, dummy.stake, french_table);
  session::log_line(host, [&] { return dummies::settling_line(dummy, pay); });
  if (pay > 0) {
    balance = round2(balance + Num::of_float(pay));
    session::log_line(host, [&] { return dummies::payout_balance_line(balance); });
  }
  pending_wait_dummy.reset();
}

}  // namespace kelvane::placement
