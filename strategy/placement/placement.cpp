// The chip placement protocol and the dummies as calls on the session's host.
#include "placement/placement.hpp"

#include <array>
#include <exception>
#include <vector>

namespace kelvane::placement {

namespace {

using session::ChipCombination;
using session::log_line;
using session::Plan;

// One round: every area clicked once, then the pause that lets the table catch up.
void click_round(SessionHost& host, ClickArea kind, std::span<const std::int64_t> areas) {
  for (std::int64_t area : areas) host.click(kind, area);
  host.sleep(Num::of_float(CLICK_PAUSE));
}

// Plays a chip combination worked out for one area on all areas at once: each chip value is
// selected once, then clicked count() rounds. A total of 3.0 over two areas asks for 1.5; an
// answer of one 1 chip and one 0.5 chip gives two rounds, so four clicks.
void run_old_way(SessionHost& host, ClickArea kind, std::span<const std::int64_t> areas, Num total,
                 Num balance, Num initial_balance) {
  const Num amount = old_way_amount(total, static_cast<std::int64_t>(areas.size()));
  ChipCombination& combination = host.find_best_combination(amount);
  while (combination.next()) {
    combination.select_chip(balance, initial_balance);
    for (std::int64_t k = 0, n = combination.count(); k < n; ++k) click_round(host, kind, areas);
  }
}

// Walks the plan in order. A step may select a chip and click one round, then presses DOUBLE
// presses(i) times; a step without a chip still runs its presses.
void run_plan(SessionHost& host, ClickArea kind, std::span<const std::int64_t> areas, Plan& plan,
              Num balance, Num initial_balance) {
  // steps() has to come before has_chip() and presses(): LivePlan unpacks the host's answer here,
  // and the other two index the unpacked parts.
  const std::size_t steps = plan.steps();
  for (std::size_t i = 0; i < steps; ++i) {
    if (plan.has_chip(i)) {
      // select_chip takes no index. LivePlan uses the chip that has_chip(i) has just read, so no
      // other step may be read in between.
      plan.select_chip(balance, initial_balance);
      click_round(host, kind, areas);
    }
    for (std::int64_t k = 0, n = plan.presses(i); k < n; ++k) {
      // The pause comes before the press, so the first DOUBLE after a round waits 0.05 + 0.2 =
      // 0.25 seconds, or 0.05 + 0.5 = 0.55 at "Stake_us".
      host.sleep(Num::of_float(double_pause(host.casino_is_stake_us())));
      host.click_at_double(initial_balance);
    }
  }
}

// One click on black and its pause, `count` times.
void click_black(SessionHost& host, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) {
    host.click_on_black();
    host.sleep(Num::of_float(CLICK_PAUSE));
  }
}

}  // namespace

void place_spread(SessionHost& host, ClickArea kind, std::span<const std::int64_t> areas,
                  Num total, Num balance, Num initial_balance, PlanAsk ask) {
  // Held by pointer rather than reference because a second ask may hand back a different object,
  // and a reference could not be rebound to it.
  Plan* plan = &host.optimize_bet_placement(areas.size(), total);
  if (plan->is_old_way()) {
    run_old_way(host, kind, areas, total, balance, initial_balance);
    return;
  }
  if (ask == PlanAsk::twice) plan = &host.optimize_bet_placement(areas.size(), total);
  run_plan(host, kind, areas, *plan, balance, initial_balance);
}

void place_real_bet(SessionHost& host, std::string_view family, int d1, int d2, Num total_bet,
                    Num balance, Num initial_balance) {
  const std::array<std::int64_t, 2> areas{d1, d2};
  const ClickArea kind = family == "dozens" ? ClickArea::dozen : ClickArea::column;
  place_spread(host, kind, areas, round2(total_bet), balance, initial_balance, PlanAsk::twice);
}

void place_ds_optimized(SessionHost& host, Num total_amount, std::int64_t ds_idx, Num balance,
                        Num initial_balance) {
  const Num total = round2(total_amount);
  // Tested after rounding, so an amount such as 0.004 becomes 0.0 and is dropped here instead of
  // reaching the host.
  if (total <= Num::of_int(0)) return;
  const std::array<std::int64_t, 1> area{ds_idx};
  place_spread(host, ClickArea::double_street, area, total, balance, initial_balance,
               PlanAsk::once);
}

bool table_limit_ok(SessionHost& host, std::string_view kind, double stake_per_area) {
  // An unknown kind throws from max_index while the arguments are evaluated, so the host is not
  // asked. "dozen_or_column" asks for position 5.
  return host.within_maximum(max_index(kind), round2(stake_per_area));
}

void keepalive_dummy_black(SessionHost& host, double min_chip) {
  const Num chip_value = Num::of_float(min_chip);
  // Stays null only when the ask fails with an ordinary error. An empty combination is not null:
  // it clicks nothing, and UNDO is still pressed.
  ChipCombination* combination = nullptr;
  try {
    combination = &host.find_best_combination(chip_value);
  } catch (...) {
    if (!host.is_ordinary_error(std::current_exception())) throw;
  }
  const Num zero = Num::of_int(0);
  if (combination == nullptr) {  // the fallback {min_chip: 1}
    host.select_chip(chip_value, zero, zero);
    click_black(host, 1);
  } else {
    while (combination->next()) {
      combination->select_chip(zero, zero);
      click_black(host, combination->count());
    }
  }
  try {
    host.click_at_undo();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!host.is_ordinary_error(error)) throw;
    log_line(host, [&] { return dummies::keepalive_undo_failed_line(host.error_text(error)); });
    // Leaves here so that the success line below cannot follow the failure line.
    return;
  }
  log_line(host, [] { return std::string(dummies::KEEPALIVE_UNDO_OK); });
}

double place_wait_dummy_and_cost(SessionHost& host, std::string_view kind, double min_chip,
                                 Num balance, Num initial_balance) {
  if (kind == "black") {
    ChipCombination& combination = host.find_best_combination(Num::of_float(min_chip));
    std::vector<dummies::ChipCount> placed;
    while (combination.next()) {
      combination.select_chip(balance, initial_balance);
      // Read once, so the count that is clicked is also the count that is charged.
      const std::int64_t n = combination.count();
      click_black(host, n);
      // chip() reads the current entry, so it must be recorded before next() moves on. One 1 chip
      // and two 0.5 chips cost 1 + 1.0 = 2.0.
      placed.push_back({combination.chip(), n});
    }
    return dummies::black_dummy_cost(placed);
  }
  // Each street is a placement of its own with its own plan ask. With min_chip 0.5 the six streets
  // cost 3.0.
  for (std::int64_t ds : SIX_DS)
    place_ds_optimized(host, Num::of_float(min_chip), ds, balance, initial_balance);
  return dummies::six_ds_cost(Num::of_float(min_chip));
}

void WaitDummies::place_step(SessionHost& host, Num& balance, Num initial_balance) {
  // The call may move dummy_wait_counter, so the counting line below prints the value after the
  // move.
  switch (dummies::next_wait_step(dummy_every, dummy_type, dummy_wait_counter)) {
    case dummies::WaitStep::staying_dummy: {
      // Dereferencing dummy_type relies on staying_dummy being chosen only for a type of "black"
      // or "six_ds", never for nullopt.
      const double cost =
          place_wait_dummy_and_cost(host, *dummy_type, min_chip, balance, initial_balance);
      // A cost of 0, as from an empty black combination, charges nothing and leaves no record to
      // settle, yet the counter still starts again.
      if (cost > 0) {
        balance = round2(balance - Num::of_float(cost));
        pending_wait_dummy = dummies::PendingDummy{*dummy_type, cost};
        log_line(host, [&] { return dummies::staying_placed_line(*dummy_type, cost, balance); });
      }
      dummy_wait_counter = 0;
      return;
    }
    case dummies::WaitStep::keep_alive_counting:
      keepalive_dummy_black(host, min_chip);
      log_line(host, [&] { return dummies::keepalive_counting_line(dummy_wait_counter); });
      return;
    case dummies::WaitStep::keep_alive_only:
      keepalive_dummy_black(host, min_chip);
      log_line(host, [] { return std::string(dummies::KEEPALIVE_NO_STAYING); });
      return;
  }
}

void WaitDummies::settle_step(SessionHost& host, std::int64_t r, bool french_table, Num& balance) {
  if (!pending_wait_dummy) return;
  const dummies::PendingDummy& dummy = *pending_wait_dummy;
  const double pay = dummies::settle_wait_dummy(r, dummy.type, dummy.stake, french_table);
  log_line(host, [&] { return dummies::settling_line(dummy, pay); });
  if (pay > 0) {
    balance = round2(balance + Num::of_float(pay));
    log_line(host, [&] { return dummies::payout_balance_line(balance); });
  }
  // Must stay last: dummy refers into this optional and the lines above still read it. The record
  // goes whatever the result was, an unreadable r included.
  pending_wait_dummy.reset();
}

}  // namespace kelvane::placement
