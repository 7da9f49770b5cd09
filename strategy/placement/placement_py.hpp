// Bet placement on the live table: the chip placement protocol (plan, plain chip combination,
// chip selection, clicks, DOUBLE presses, pauses), the double-street placement, the table-limit
// check and the waiting phase's dummies. Every host call goes through host.hpp.
//
// Values the host receives:
//  * casino, table, currency, version: the session's own objects (TableRef), passed unchanged.
//  * Money (totals, balance, initial_balance, min_chip) is kelvane::Num, the interpreter's int or
//    float; the host gets host::to_py(value), i.e. the same type and value the session holds.
//  * Plan entries (bets[i]) and combination chip values are passed on as the host returned them.
//  * Area identifiers (dozen/column 1-3, double street 1-11) and the number of areas are ints.
// Nothing is caught except where noted (keep-alive); a host error passes through unchanged and
// chips already clicked stay on the table.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "placement/dummies.hpp"
#include "money.hpp"
#include "placement/placement_rules.hpp"

namespace kelvane::placement {
namespace py = pybind11;

// The session's table, filled once at set-up from the Kelvane_Strategy arguments.
struct TableRef {
  py::object casino, table, currency, version;
};

// How the protocol asks for the placement plan.
enum class PlanAsk : std::uint8_t {
  once,   // one optimize_bet_placement call (double street)
  twice,  // the spin loop's real bet: a plan other than "Old way" is asked for again and the
          // second answer is the one unpacked
};

// The chip placement protocol over the areas `areas`, clicked in order with the host operation
// `click_op` ("click_on_twelve", "click_on_column" or "click_on_six", each called as
// (casino, table, area)). `total` is the amount for all areas together, already rounded to 2.
// balance and initial_balance go to every chip selection; initial_balance to every DOUBLE.
// Calls optimize_bet_placement(casino, table, currency, len(areas), total, version); on "Old way"
// find_best_combination with old_way_amount(total, len(areas)), else runs the (bets, doubles)
// plan, pausing CLICK_PAUSE after each round of clicks and double_pause() before each DOUBLE.
// No check that anything adds up; nothing read back.
void place_spread(const TableRef& t, const char* click_op, std::span<const std::int64_t> areas,
                  Num total, Num balance, Num initial_balance, PlanAsk ask = PlanAsk::once);

// The spin loop's real bet: the protocol over (d1, d2) for round(total_bet, 2), with
// click_on_twelve when family is exactly "dozens" and click_on_column otherwise, plan asked twice.
// `balance` is the balance before this bet is booked. The caller books total_bet afterwards.
void place_real_bet(const TableRef& t, std::string_view family, int d1, int d2, Num total_bet,
                    Num balance, Num initial_balance);

// One amount on one double street (ds_idx one of SIX_DS) with click_on_six. The amount is rounded
// to 2 decimals first; 0 or less after rounding makes no host call at all.
void place_ds_optimized(const TableRef& t, Num total_amount, std::int64_t ds_idx, Num balance,
                        Num initial_balance);

// Whether round(float(stake_per_area), 2) <= max_bets(casino, table)[MAX_INDEX[kind]]. The maxima
// are asked anew at every call. A kind that is not a str raises TypeError naming `kind`; a stake
// that float() refuses raises its error (TypeError for non-numbers); an unknown kind KeyError
// (after max_bets has been asked, as the lookup order has it).
bool table_limit_ok(const TableRef& t, py::handle kind, py::handle stake_per_area);
bool table_limit_ok(const TableRef& t, std::string_view kind, double stake_per_area);

// One min_chip stake on black taken back at once with UNDO; the balance is untouched. A failing
// find_best_combination is replaced by {min_chip: 1}; a failing UNDO is reported on the console
// and the call returns normally. Both traps catch ordinary errors only.
void keepalive_dummy_black(const TableRef& t, double min_chip);

// Places a staying dummy and returns its cost (rounded to 2); the balance is the caller's to
// change. kind "black": the combination for min_chip on black; any other kind: min_chip on each
// of SIX_DS via place_ds_optimized.
double place_wait_dummy_and_cost(const TableRef& t, std::string_view kind, double min_chip,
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
  void place_step(const TableRef& t, Num& balance, Num initial_balance);

  // The staying-dummy settlement step, right after the spin's result r was read and printed:
  // settles and clears a pending dummy, printing the settling line and, on a payout, the new
  // balance. french_table is the session's is_french_table().
  void settle_step(std::int64_t r, bool french_table, Num& balance);

  // Counter 0 and no pending dummy (re-entering the waiting phase after a winning bet).
  void reset() {
    dummy_wait_counter = 0;
    pending_wait_dummy.reset();
  }
};

}  // namespace kelvane::placement
