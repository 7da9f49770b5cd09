/*
 * Stateless arithmetic and lookups that turn numbers into double streets, bet kinds into maxima
 * positions and totals into per-area amounts.
 */
#include "placement/placement_rules.hpp"

#include <string>

#include "errors.hpp"

namespace kelvane::placement {

std::int64_t ds_of(std::int64_t n) {
  if (n < 1 || n > 36) return 0;
  // Integer division groups by six: 14 gives 13 / 6 = 2, then 2 * 2 + 1 = 5.
  return (n - 1) / 6 * 2 + 1;
}

// The zero test keeps ds_idx 0 from matching numbers outside 1-36.
bool in_ds(std::int64_t n, std::int64_t ds_idx) { return ds_of(n) != 0 && ds_of(n) == ds_idx; }

int max_index(std::string_view kind) {
  const int position = max_position(kind);
  if (position < 0) throw KeyError(std::string(kind));
  return position;
}

double double_pause(bool casino_is_stake_us) {
  return casino_is_stake_us ? DOUBLE_PAUSE_STAKE_US : DOUBLE_PAUSE;
}

Num old_way_amount(Num total, std::int64_t n_areas) {
  if (n_areas == 1) return total;
  return round2(true_div(total, Num::of_int(n_areas)));
}

}  // namespace kelvane::placement
