/*
 * Decides what a waiting step does, prices the two kinds of staying dummy, settles them against a
 * spin result and words the log lines. Nothing is kept here: the wait counter belongs to the
 * caller and is changed through a reference. Costs and payouts are rounded to hundredths, and a
 * payout is the whole amount credited, stake included.
 */
#include "placement/dummies.hpp"

#include <algorithm>
#include <array>

#include "placement/placement_rules.hpp"

namespace kelvane::dummies {

WaitStep next_wait_step(std::int64_t dummy_every, const std::optional<std::string>& dummy_type,
                        std::int64_t& dummy_wait_counter) {
  const bool staying_configured =
      dummy_every > 0 && dummy_type && (*dummy_type == "black" || *dummy_type == "six_ds");
  if (!staying_configured) return WaitStep::keep_alive_only;
  // Num's addition raises overflow_error instead of wrapping. The counter is not reset here: with
  // dummy_every 3, calls from 0 give counting, counting, staying, and staying again until the
  // caller resets it.
  dummy_wait_counter = (Num::of_int(dummy_wait_counter) + Num::of_int(1)).as_int();
  return dummy_wait_counter >= dummy_every ? WaitStep::staying_dummy : WaitStep::keep_alive_counting;
}

bool is_black(std::int64_t n) {
  static constexpr std::array<std::int64_t, 18> BLACK{2,  4,  6,  8,  10, 11, 13, 15, 17,
                                                      20, 22, 24, 26, 28, 29, 31, 33, 35};
  return std::find(BLACK.begin(), BLACK.end(), n) != BLACK.end();
}

double black_dummy_cost(std::span<const ChipCount> combination) {
  // Starting from a float keeps the sum a float, so an empty combination costs 0.0.
  Num placed = Num::of_float(0.0);
  for (const ChipCount& item : combination) placed = placed + item.chip * Num::of_int(item.count);
  return round2(placed.as_float());
}

double six_ds_cost(Num min_chip) {
  Num total = Num::of_float(0.0);
  for (std::size_t i = 0; i < placement::SIX_DS.size(); ++i) total = total + min_chip;
  return round2(total.as_float());
}

double settle_wait_dummy(std::int64_t r, std::string_view kind, double stake, bool french_table) {
  if (r < 0) return 0.0;
  // With stake 5, black returns 10.0 and zero 2.5 on a French table, otherwise 0.0.
  if (kind == "black") {
    if (r == 0) return french_table ? round2(0.5 * stake) : 0.0;
    if (is_black(r)) return round2(2.0 * stake);
    return 0.0;
  }
  // Any other kind is settled as six_ds, where a hit returns just the stake.
  if (r == 0) return 0.0;
  for (std::int64_t d : placement::SIX_DS)
    if (placement::in_ds(r, d)) return round2(stake);
  return 0.0;
}

std::string keepalive_undo_failed_line(std::string_view error_text) {
  return "[KLV] WAIT: keep-alive dummy on black but UNDO failed: " + std::string(error_text);
}

std::string keepalive_counting_line(std::int64_t dummy_wait_counter) {
  return "[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=" + text_of(dummy_wait_counter);
}

std::string staying_placed_line(std::string_view dummy_type, double cost, Num balance) {
  return "[KLV] WAIT: staying dummy placed on " + std::string(dummy_type) + ", stake=" +
         text_of(cost) + ", new balance=" + text_of(balance);
}

std::string settling_line(const PendingDummy& dummy, double pay) {
  return "[KLV] Settling staying dummy type=" + dummy.type + " stake=" + text_of(dummy.stake) +
         " -> payout=" + text_of(pay);
}

std::string payout_balance_line(Num balance) {
  return "[KLV] Balance after dummy payout: " + text_of(balance);
}

}  // namespace kelvane::dummies
