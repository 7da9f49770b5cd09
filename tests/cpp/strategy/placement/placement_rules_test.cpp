// Double streets, table-maximum positions, pauses and the "Old way" per-area amount.
#include <gtest/gtest.h>

#include "errors.hpp"
#include "placement/placement_rules.hpp"

namespace kelvane::placement {
namespace {

TEST(SixDoubleStreets, EveryNumberLiesInExactlyOneAndZeroInNone) {
  EXPECT_EQ(SIX_DS, (std::array<std::int64_t, 6>{1, 3, 5, 7, 9, 11}));
  for (std::int64_t n = 1; n <= 36; ++n) {
    int hits = 0;
    for (std::int64_t d : SIX_DS) hits += in_ds(n, d) ? 1 : 0;
    EXPECT_EQ(hits, 1) << n;
    // Street s holds 3s-2..3s; the double street is named by its first street.
    const std::int64_t street = (n + 2) / 3;
    EXPECT_EQ(ds_of(n), street % 2 == 1 ? street : street - 1) << n;
  }
  for (std::int64_t n : {0LL, -1LL, 37LL, 38LL, -6LL})
    for (std::int64_t d : SIX_DS) EXPECT_FALSE(in_ds(n, d)) << n;
  EXPECT_FALSE(in_ds(3, 2));  // not an identifier
}

TEST(MaxIndex, KnownKindsAndUnknownKindKeyError) {
  const std::pair<const char*, int> table[] = {
      {"straight_up", 0}, {"split", 1},           {"street", 2},      {"corner", 3},
      {"double_street", 4}, {"dozen_or_column", 5}, {"even_chance", 6},
  };
  for (auto [kind, index] : table) EXPECT_EQ(max_index(kind), index) << kind;
  for (const char* bad : {"dozen", "", "Straight_up", "dozen_or_column "}) {
    try {
      max_index(bad);
      ADD_FAILURE() << bad;
    } catch (const KeyError& e) {
      EXPECT_STREQ(e.what(), bad);  // KeyError carries the key itself
    }
  }
}

TEST(Pauses, DoublePressWaitsLongerOnStakeUs) {
  EXPECT_EQ(CLICK_PAUSE, 0.05);
  EXPECT_EQ(double_pause(false), 0.2);
  EXPECT_EQ(double_pause(true), 0.5);
  EXPECT_EQ(STAKE_US, "Stake_us");
}

TEST(OldWayAmount, OneAreaUnchangedOtherwiseRoundedShare) {
  struct Case {
    Num total;
    std::int64_t n;
    Num want;
  };
  const Case cases[] = {
      {Num::of_int(5), 1, Num::of_int(5)},            // one area: the total itself, int kept
      {Num::of_float(0.01), 1, Num::of_float(0.01)},
      {Num::of_float(2.0), 2, Num::of_float(1.0)},
      {Num::of_int(2), 2, Num::of_float(1.0)},        // division makes a float
      {Num::of_float(0.05), 2, Num::of_float(0.03)},  // 0.025 is a hair above the tie
      {Num::of_float(5.4), 2, Num::of_float(2.7)},
      {Num::of_float(0.01), 2, Num::of_float(0.01)},  // 0.005 lies a hair above the tie
  };
  for (const Case& c : cases) {
    const Num got = old_way_amount(c.total, c.n);
    EXPECT_EQ(got.is_int(), c.want.is_int()) << text_of(c.total) << "/" << c.n;
    EXPECT_EQ(got.as_float(), c.want.as_float()) << text_of(c.total) << "/" << c.n;
  }
}

}  // namespace
}  // namespace kelvane::placement
