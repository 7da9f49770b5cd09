// The fixed rules of putting chips on the table: the six double streets, the positions of the
// table maxima, the pauses that pace the host's clicks, and the per-area amount of the plain
// chip combination. Plain C++; the clicking itself is in placement_py.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "money.hpp"

namespace kelvane::placement {

// The six double streets covering 1-36, each named by its first street (what click_on_six takes).
inline constexpr std::array<std::int64_t, 6> SIX_DS{1, 3, 5, 7, 9, 11};

// The double street of n (1-36): ((n - 1) // 6) * 2 + 1; 0 for any n outside 1-36.
std::int64_t ds_of(std::int64_t n);
// True when 1 <= n <= 36 and n lies in double street ds_idx.
bool in_ds(std::int64_t n, std::int64_t ds_idx);

// The bet kinds in the order of the maxima max_bets returns.
inline constexpr std::array<std::string_view, 7> MAX_KINDS{
    "straight_up", "split", "street", "corner", "double_street", "dozen_or_column", "even_chance"};
// The place of `kind` in MAX_KINDS, -1 for any other name (a kind the code names is found while
// it compiles).
constexpr int max_position(std::string_view kind) {
  for (std::size_t i = 0; i < MAX_KINDS.size(); ++i)
    if (MAX_KINDS[i] == kind) return static_cast<int>(i);
  return -1;
}

// Position of a bet kind's maximum in the list max_bets returns:
// "straight_up" 0, "split" 1, "street" 2, "corner" 3, "double_street" 4, "dozen_or_column" 5,
// "even_chance" 6. Any other name throws kelvane::KeyError with the name as its text.
int max_index(std::string_view kind);

// Pause after each round of area clicks.
inline constexpr double CLICK_PAUSE = 0.05;
// Pause before each DOUBLE press: the "Stake_us" table reacts slower.
inline constexpr double DOUBLE_PAUSE = 0.2;
inline constexpr double DOUBLE_PAUSE_STAKE_US = 0.5;
inline constexpr std::string_view STAKE_US = "Stake_us";
double double_pause(bool casino_is_stake_us);

// Amount per area handed to find_best_combination when the host declines a plan ("Old way"):
// the total itself for one area (unchanged, int stays int), else round(total / n_areas, 2).
Num old_way_amount(Num total, std::int64_t n_areas);

}  // namespace kelvane::placement
