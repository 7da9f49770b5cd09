// The waiting phase's dummy bets, decided in plain C++: when a waiting spin carries a staying
// dummy or only a keep-alive, what a staying dummy costs and pays back, and the console lines
// that report them. The clicks are in placement_py.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "money.hpp"

namespace kelvane::dummies {

// The staying dummy on the table and not yet settled (the session's pending_wait_dummy).
struct PendingDummy {
  std::string type;  // "type": the dummy kind
  double stake;      // "stake": the cost charged, rounded to 2 decimals
  friend bool operator==(const PendingDummy&, const PendingDummy&) = default;
};

// What the waiting-dummy placement step does at one waiting spin.
enum class WaitStep : std::uint8_t {
  staying_dummy,        // place a staying dummy (counter reached dummy_every)
  keep_alive_counting,  // keep-alive; the counter moved towards the next staying dummy
  keep_alive_only,      // keep-alive; no staying dummies configured
};

// Decides one waiting spin and moves dummy_wait_counter on. Staying dummies need dummy_every > 0
// and a dummy_type of exactly "black" or "six_ds" (nullopt stands for None). The counter is NOT
// reset here for staying_dummy: the caller resets it once the dummy has been placed, so a failed
// placement leaves it as the host error found it.
WaitStep next_wait_step(std::int64_t dummy_every, const std::optional<std::string>& dummy_type,
                        std::int64_t& dummy_wait_counter);

// The 18 black numbers.
bool is_black(std::int64_t n);

// One chip value of a combination and how many of it were clicked.
struct ChipCount {
  Num chip;
  std::int64_t count;
};
// Cost of a black staying dummy: 0.0 plus chip * count for each item, in order, rounded to 2.
double black_dummy_cost(std::span<const ChipCount> combination);
// Cost of a six-double-streets dummy: 0.0 plus min_chip six times, rounded to 2 (counted whether
// or not anything was clicked).
double six_ds_cost(Num min_chip);

// Payout of a staying dummy for result r, stake included; 0.0 when nothing comes back.
// "black": 2 x stake on a black number, stake / 2 on zero at a French table, else 0.0.
// Every other kind is the six-double-streets dummy: the stake back on 1-36, 0.0 on zero or above.
// r < 0 (unreadable) pays 0.0 for both. Results are rounded to 2 decimals.
double settle_wait_dummy(std::int64_t r, std::string_view kind, double stake, bool french_table);

// The console lines, exactly as the operator sees them.
inline constexpr std::string_view KEEPALIVE_UNDO_OK = "[KLV] WAIT: keep-alive dummy on black (UNDO called)";
inline constexpr std::string_view KEEPALIVE_NO_STAYING =
    "[KLV] WAIT: keep-alive dummy on black (no staying dummy)";
std::string keepalive_undo_failed_line(std::string_view error_text);
std::string keepalive_counting_line(std::int64_t dummy_wait_counter);
std::string staying_placed_line(std::string_view dummy_type, double cost, Num balance);
std::string settling_line(const PendingDummy& dummy, double pay);
std::string payout_balance_line(Num balance);

}  // namespace kelvane::dummies
