// The native planner makes the plans simhost/planner.py makes (expected values printed by it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lab_table.hpp"
#include "planner.hpp"

namespace kelvane::lab {
namespace {

// The default table's chips in cents: 0.1, 0.5, 1, 2, 5, 10, 25, 100.
const std::vector<std::int64_t> DEFAULT{10, 50, 100, 200, 500, 1000, 2500, 10000};

// Chips are held as places in the chip list and are turned into cents here. An entry ends with a
// space, which the expected strings carry too, and an empty combination gives an empty string.
std::string text(const Combination& c, const std::vector<std::int64_t>& chips) {
  std::string out;
  for (const auto& [chip, n] : c) out += std::to_string(chips[chip]) + "x" + std::to_string(n) + " ";
  return out;
}

// Each entry is chip/doublings in the order of play. The doublings come after that chip is laid,
// so they also double what the earlier chips put down.
std::string text(const Plan& p, const std::vector<std::int64_t>& chips) {
  if (p.old_way) return "Old way";
  std::string out;
  for (std::size_t i = 0; i < p.bets.size(); ++i)
    out += std::to_string(chips[p.bets[i]]) + "/" + std::to_string(p.doubles[i]) + " ";
  return out;
}

TEST(Planner, FewestChipsLargestFirstAndTheLargestReachableBelow) {
  const ChipUnits units = chip_units(DEFAULT);
  struct Case {
    std::int64_t amount;
    const char* want;
  };
  for (const Case& c : {Case{10, "10x1 "}, Case{30, "10x3 "}, Case{170, "100x1 50x1 10x2 "},
                        Case{300, "200x1 100x1 "}, Case{5400, "2500x2 200x2 "},
                        Case{24350, "10000x2 2500x1 1000x1 500x1 200x1 100x1 50x1 "},
                        Case{5, ""}, Case{0, ""}, Case{-300, ""},
                        Case{25000000, "10000x2500 "}})
    EXPECT_EQ(text(find_best_combination(c.amount, units), DEFAULT), c.want) << c.amount;
  // Taking the largest chip first would stop at 500 with 200 left over, while two chips of 300
  // reach 600.
  const std::vector<std::int64_t> odd{300, 500};
  EXPECT_EQ(text(find_best_combination(700, chip_units(odd)), odd), "300x2 ");  // 7 -> 6
  const std::vector<std::int64_t> thirty{30, 70};
  EXPECT_EQ(text(find_best_combination(100, chip_units(thirty)), thirty), "70x1 30x1 ");
}

TEST(Planner, DoublingPlansOnlyWhereTheyTakeFewerClicks) {
  const ChipUnits units = chip_units(DEFAULT);
  struct Case {
    std::int64_t areas, total;
    const char* want;
  };
  // The steps add up to the stake of one area. 1800 on 2 areas is 900 each: 200 doubled to 400,
  // then 500. 480 on one area is 10, then 50, and the 60 doubled three times. Area counts of 0 and
  // 3 get the old way.
  for (const Case& c : {Case{2, 600, "Old way"}, Case{2, 1800, "200/1 500/0 "},
                        Case{2, 5400, "Old way"}, Case{2, 16200, "1000/2 50/1 "},
                        Case{1, 10, "Old way"}, Case{2, 48600, "1000/1 50/0 100/0 10000/1 "},
                        Case{1, 320, "Old way"}, Case{2, 60, "Old way"}, Case{1, 60000, "10000/1 10000/1 "},
                        Case{2, 300, "Old way"}, Case{1, 480, "10/0 50/3 "}, Case{1, 960, "10/0 50/4 "},
                        Case{2, 4000, "1000/1 "}, Case{1, 20000, "Old way"}, Case{0, 100, "Old way"},
                        Case{3, 100, "Old way"}})
    EXPECT_EQ(text(optimize_bet_placement(c.areas, c.total, units), DEFAULT), c.want)
        << c.areas << " " << c.total;
  const std::vector<std::int64_t> odd{300, 500};
  EXPECT_EQ(text(optimize_bet_placement(1, 2400, chip_units(odd)), odd), "300/3 ");
}

TEST(Planner, ChipsOfOneValueCountOnceAndNonPositiveChipsNotAtAll) {
  const std::vector<std::int64_t> chips{100, 0, 100, -50, 200};
  const ChipUnits units = chip_units(chips);
  EXPECT_EQ(units.unit, 100);
  ASSERT_EQ(units.values.size(), 2u);
  // The first number is the chip's size in units of 100, the second its place in the list, largest
  // chip first. Of the two chips of 100, the one at place 0 is kept.
  EXPECT_EQ(units.values[0], (std::pair<std::int64_t, std::size_t>{2, 4}));
  EXPECT_EQ(units.values[1], (std::pair<std::int64_t, std::size_t>{1, 0}));
  EXPECT_TRUE(find_best_combination(300, chip_units(std::vector<std::int64_t>{})).empty());
}

}  // namespace
}  // namespace kelvane::lab
