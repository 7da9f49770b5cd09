// The planner's searches, step for step as simhost/planner.py makes them (ties go the same way,
// so the same plans come out).
#include "planner.hpp"

#include <algorithm>
#include <numeric>

namespace kelvane::lab {

namespace {

// Fewest chips (unit values, largest first) reaching exactly `target` units, as counts per value;
// falls back to the largest reachable amount below target.
std::vector<std::int64_t> fewest_chips(std::int64_t target, const ChipUnits& chips) {
  const auto& values = chips.values;
  std::vector<std::int64_t> counts(values.size(), 0);
  if (values.empty() || target <= 0) return counts;
  // The values run largest first, so index 0 is the largest chip.
  const std::int64_t big = values[0].first;
  // Just enough of the largest chip is taken to bring the rest within SEARCH_LIMIT, and never more
  // than fits. With a largest chip of 100 units and a target of 20250, min(202, 250 / 100 + 1) = 3
  // chips go first and 19950 units are left to search.
  if (target > SEARCH_LIMIT) {
    // The largest chip carries the bulk; the search settles the rest.
    counts[0] = std::min(target / big, (target - SEARCH_LIMIT) / big + 1);
    target -= counts[0] * big;
  }
  // Every chip is worth at least one unit, so no real count exceeds target; target + 1 therefore
  // marks an amount as unreachable, and the strict comparison below never builds on it.
  const std::int64_t inf = target + 1;
  const auto size = static_cast<std::size_t>(target) + 1;
  std::vector<std::int64_t> best(size, inf);
  std::vector<int> last(size, -1);
  best[0] = 0;
  for (std::int64_t x = 1; x <= target; ++x) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::int64_t v = values[i].first;
      // A tie keeps the earlier, larger chip: with units 5, 4, 3 and 2, an amount of 7 is recorded
      // as ending in 5, not 4.
      if (v <= x && best[x - v] + 1 < best[x]) {
        best[x] = best[x - v] + 1;
        last[x] = static_cast<int>(i);
      }
    }
  }
  // Steps down to the nearest reachable amount, at worst 0: units 5 and 3 cannot make 4, so 3 is
  // paid.
  std::int64_t x = target;
  while (x > 0 && best[x] == inf) --x;
  while (x > 0) {
    counts[last[x]] += 1;
    x -= values[last[x]].first;
  }
  return counts;
}

Combination named(const std::vector<std::int64_t>& counts, const ChipUnits& chips) {
  Combination combination;
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] != 0) combination.emplace_back(chips.values[i].second, counts[i]);
  return combination;
}

// Floor division, as the planner divides (its amounts may be negative).
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // C++ division truncates toward zero, so an inexact quotient of mixed signs goes one lower: -7 /
  // 2 gives -3 here, then -4.
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Negative, so it cannot clash with a value index.
constexpr int DOUBLE = -1;

// Cheapest Horner-style sequence of chip steps (value indexes) and DOUBLE presses reaching
// target units; cost -1 when none does.
std::pair<std::int64_t, std::vector<int>> cheapest_plan(std::int64_t target, const ChipUnits& chips,
                                                        std::int64_t areas) {
  const std::int64_t add = 1 + areas;
  const auto size = static_cast<std::size_t>(target) + 1;
  std::vector<std::int64_t> cost(size, -1);
  std::vector<int> prev(size, 0);
  cost[0] = 0;
  for (std::int64_t x = 1; x <= target; ++x) {
    std::int64_t best = -1;
    int how = 0;
    // The doubling is tried first and a chip must be strictly cheaper to replace it, so ties go to
    // DOUBLE, then to the larger chip.
    if (x % 2 == 0 && cost[x / 2] >= 0) {
      best = cost[x / 2] + 1;
      how = DOUBLE;
    }
    for (std::size_t i = 0; i < chips.values.size(); ++i) {
      const std::int64_t v = chips.values[i].first;
      if (v <= x && cost[x - v] >= 0 && (best < 0 || cost[x - v] + add < best)) {
        best = cost[x - v] + add;
        how = static_cast<int>(i);
      }
    }
    cost[x] = best;
    prev[x] = how;
  }
  if (cost[target] < 0) return {-1, {}};
  std::vector<int> ops;
  // Walks back from the target, so the steps come out last first and are reversed afterwards.
  for (std::int64_t x = target; x > 0;) {
    const int how = prev[x];
    ops.push_back(how);
    x = how == DOUBLE ? x / 2 : x - chips.values[how].first;
  }
  std::reverse(ops.begin(), ops.end());
  return {cost[target], ops};
}

}  // namespace

ChipUnits chip_units(std::span<const std::int64_t> chip_cents) {
  ChipUnits chips;
  std::vector<std::pair<std::int64_t, std::size_t>> by_cents;  // first chip listed per value
  for (std::size_t i = 0; i < chip_cents.size(); ++i) {
    const std::int64_t c = chip_cents[i];
    if (c <= 0) continue;
    if (std::none_of(by_cents.begin(), by_cents.end(), [c](const auto& e) { return e.first == c; }))
      by_cents.emplace_back(c, i);
  }
  // Without a positive chip the unit stays 1, which keeps later divisions by it valid.
  if (by_cents.empty()) return chips;
  std::int64_t unit = 0;
  // gcd(0, c) is c, so starting from 0 is neutral. Chips of 50, 100 and 250 cents give unit 50 and
  // values 5, 2, 1.
  for (const auto& [c, i] : by_cents) unit = std::gcd(unit, c);
  chips.unit = unit;
  for (const auto& [c, i] : by_cents) chips.values.emplace_back(c / unit, i);
  std::stable_sort(chips.values.begin(), chips.values.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  return chips;
}

Combination find_best_combination(std::int64_t amount, const ChipUnits& chips) {
  return named(fewest_chips(floor_div(amount, chips.unit), chips), chips);
}

Plan optimize_bet_placement(std::int64_t areas, std::int64_t total, const ChipUnits& chips) {
  Plan plan;
  if (areas <= 0 || total <= 0 || total % areas != 0 || (total / areas) % chips.unit != 0)
    return plan;
  const std::int64_t target = total / areas / chips.unit;
  if (target > SEARCH_LIMIT) return plan;
  const auto old = fewest_chips(target, chips);
  std::int64_t old_cost = 0;
  // Each distinct chip costs one click to pick, plus one per chip on each area.
  for (std::int64_t n : old) old_cost += n != 0 ? 1 + areas * n : 0;
  const auto [cost, ops] = cheapest_plan(target, chips, areas);
  if (cost < 0 || std::find(ops.begin(), ops.end(), DOUBLE) == ops.end() || cost >= old_cost)
    return plan;
  plan.old_way = false;
  for (int op : ops) {
    if (op == DOUBLE) {
      // A bet is already there: doubling cannot leave 0, so the first step is a chip. One unit
      // chip on 3 areas for target 4 becomes chip, DOUBLE, DOUBLE, at cost 6 against 13.
      plan.doubles.back() += 1;
    } else {
      plan.bets.push_back(chips.values[op].second);
      plan.doubles.push_back(0);
    }
  }
  return plan;
}

}  // namespace kelvane::lab
