// Bet placement against the session's host: the chip placement protocol (plan, plain chip
// combination, chip selection, clicks, DOUBLE presses, pauses), the double-street placement, the
// table-limit check and the waiting phase's dummies. The decisions (amounts, costs, payouts, which
// step a waiting spin takes) come from placement_rules and dummies.
//
// Nothing is caught except where noted (keep-alive); a host error passes through unchanged and
// chips already clicked stay on the table.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// The chip placement protocol over the areas `areas`, clicked in order on `kind`. `total` is the
// amount for all areas together, already rounded to 2. balance and initial_balance go to every
// chip selection; initial_balance to every DOUBLE. Asks optimize_bet_placement(len(areas), total);
// on "Old way" find_best_combination with old_way_amount(total, len(areas)), else runs the
// (bets, doubles) plan, pausing CLICK_PAUSE after each round of clicks and double_pause() before
// each DOUBLE. No check that anything adds up; nothing read back.
void place_spread(SessionHost& host, ClickArea kind, std::span<const std::int64_t> areas,
                  Num total, Num balance, Num initial_balance, PlanAsk ask = PlanAsk::once);

// The spin loop's real bet: the protocol over (d1, d2) for round(total_bet, 2), on the dozens when
// family is exactly "dozens" and on the columns otherwise, plan asked twice. `balance` is the
// balance before this bet is booked. The caller books total_bet afterwards.
void place_real_bet(SessionHost& host, std::string_view family, int d1, int d2, Num total_bet,
                    Num balance, Num initial_balance);

// One amount on one double street (ds_idx one of SIX_DS). The amount is rounded to 2 decimals
// first; 0 or less after rounding makes no host call at all.
void place_ds_optimized(SessionHost& host, Num total_amount, std::int64_t ds_idx, Num balance,
                        Num initial_balance);

// Whether round(stake_per_area, 2) <= the table's maximum for `kind` (asked anew at every call).
// An unknown kind throws KeyError.
bool table_limit_ok(SessionHost& host, std::string_view kind, double stake_per_area);

// One min_chip stake on black taken back at once with UNDO; the balance is untouched. A failing
// find_best_combination is replaced by {min_chip: 1}; a failing UNDO is reported on the console
// and the call returns normally. Both traps catch ordinary errors only.
void keepalive_dummy_black(SessionHost& host, double min_chip);

// Places a staying dummy and returns its cost (rounded to 2); the balance is the caller's to
// change. kind "black": the combination for min_chip on black; any other kind: min_chip on each
// of SIX_DS via place_ds_optimized.
double place_wait_dummy_and_cost(SessionHost& host, std::string_view kind, double min_chip,
                                 Num balance, Num initial_balance);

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
  void place_step(SessionHost& host, Num& balance, Num initial_balance);

  // The staying-dummy settlement step, right after the spin's result r was read and printed:
  // settles and clears a pending dummy, printing the settling line and, on a payout, the new
  // balance. french_table is the session's is_french_table().
  void settle_step(SessionHost& host, std::int64_t r, bool french_table, Num& balance);

  // Counter 0 and no pending dummy (re-entering the waiting phase after a winning bet).
  void reset() {
    dummy_wait_counter = 0;
    pending_wait_dummy.reset();
  }
};

}  // namespace kelvane::placement
