// The stand-in host's placement planner (simhost/planner.py) in whole cents: the fewest chips
// for an amount, and the cheapest plan of chip steps and DOUBLE presses when it beats the plain
// combination in clicks. Chips are named by their place in the table's list, so the plan hands
// back the chip values exactly as the table lists them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kelvane::lab {

// Beyond this many chip units (of the chips' common divisor) the planners stop searching
// exhaustively.
inline constexpr std::int64_t SEARCH_LIMIT = 20000;

// The positive chips in units of their common divisor, largest first; a value the list holds
// twice is the first chip listed with it.
struct ChipUnits {
  std::int64_t unit = 1;                                     // cents
  std::vector<std::pair<std::int64_t, std::size_t>> values;  // (units, place in the list)
};
ChipUnits chip_units(std::span<const std::int64_t> chip_cents);

// (place in the chip list, count), largest chip first, zero counts left out.
using Combination = std::vector<std::pair<std::size_t, std::int64_t>>;

// The fewest chips adding up to `amount` cents; an amount the chips cannot reach exactly gets
// the largest reachable amount below it.
Combination find_best_combination(std::int64_t amount, const ChipUnits& chips);

// "Old way", or the chips of each step (places in the list) and the DOUBLE presses after each.
struct Plan {
  bool old_way = true;
  std::vector<std::size_t> bets;
  std::vector<std::int64_t> doubles;
};
// The plan for `total` cents spread over `areas` areas.
Plan optimize_bet_placement(std::int64_t areas, std::int64_t total, const ChipUnits& chips);

}  // namespace kelvane::lab
