// Results and table categories: the dozen or column of a normalised result, the family switch
// and the French-table test.
#include <cstdint>
#include <limits>

#include "analysis/analysis.hpp"

namespace kelvane::analysis {

Family family_from(std::string_view family) {
  return family == "dozens" ? Family::dozens : Family::columns;
}

namespace {
// n mod 3 in floor form (0, 1 or 2 also for negative n); defined for every int64, INT64_MIN included.
int floor_mod3(std::int64_t n) {
  const int r = static_cast<int>(n % 3);
  return r < 0 ? r + 3 : r;
}
}  // namespace

std::int64_t big_result_representative(bool negative, int floor_mod3_of_n) {
  const int want = ((floor_mod3_of_n % 3) + 3) % 3;
  if (negative) {
    std::int64_t v = std::numeric_limits<std::int64_t>::min();
    while (floor_mod3(v) != want) ++v;  // at most two steps
    return v;
  }
  std::int64_t v = std::numeric_limits<std::int64_t>::max();
  while (floor_mod3(v) != want) --v;
  return v;
}

int cat_of(std::int64_t n, std::string_view family) { return cat_of(n, family_from(family)); }

bool is_french_table(std::string_view table) {
  return table == "French Roulette Gold" || table == "French Roulette La Partage";
}

}  // namespace kelvane::analysis
