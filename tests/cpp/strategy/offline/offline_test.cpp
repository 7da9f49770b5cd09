// The basic-form simulator over scripted spins: the host's worked examples, the int/float kinds
// of the money, and the hand-over when an int outgrows 64 bits.
#include "offline/offline.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace kelvane::offline {
namespace {

Num I(std::int64_t v) { return Num::of_int(v); }
Num F(double v) { return Num::of_float(v); }

// Plays one session on `spins`; `used` tells how many were drawn.
struct Played {
  SimEnd end;
  SimProgress progress;
  std::size_t used;
};

Played play(SimMoney money, const std::vector<std::int64_t>& spins) {
  SessionPlan plan(money);
  SimProgress p = start_session(money);
  std::size_t used = 0;
  const SimEnd end = simulate(plan, p, [&] {
    if (used == spins.size()) throw std::out_of_range("ran out of scripted spins");
    return in_first_or_third(spins[used++]);
  });
  return {end, p, used};
}

TEST(InFirstOrThird, DozensOneAndThreeOnly) {
  for (std::int64_t n = -2; n <= 40; ++n)
    EXPECT_EQ(in_first_or_third(n), (n >= 1 && n <= 12) || (n >= 25 && n <= 36)) << n;
}

struct SessionCase {
  const char* what;
  SimMoney money;
  std::vector<std::int64_t> spins;
  SimEnd end;
  std::size_t used;
};

TEST(Simulate, WorkedExamples) {
  const SessionCase cases[] = {
      {"goal already met", {I(1), I(100), I(0), I(50)}, {}, SimEnd::yes, 0},
      {"negative goal, float balance", {I(1), F(100.25), F(-5), I(50)}, {}, SimEnd::yes, 0},
      {"first stake below the floor", {I(1), I(100), I(10), F(1.5)}, {}, SimEnd::no, 0},
      {"first spin wins", {I(1), I(100), I(1), I(100)}, {5}, SimEnd::yes, 1},
      {"zero then thirty", {I(1), I(100), I(1), I(100)}, {0, 30}, SimEnd::yes, 2},
      {"two losses reach the floor", {I(1), I(100), I(10), I(20)}, {0, 0}, SimEnd::no, 2},
      {"middle dozen loses", {I(1), I(100), I(1), I(2)}, {13}, SimEnd::no, 1},
      {"37 loses", {I(1), I(100), I(1), I(2)}, {37}, SimEnd::no, 1},
      {"base unit 0 never spins", {I(0), I(100), I(10), I(50)}, {}, SimEnd::no, 0},
      {"base unit 0, goal met", {F(0.0), I(100), I(0), I(50)}, {}, SimEnd::yes, 0},
      {"negative base unit: a loss raises the balance", {I(-1), I(100), I(1), I(50)}, {0}, SimEnd::yes, 1},
      {"negative base unit: each win costs 1", {I(-1), I(100), I(10), I(5)}, {5, 5, 5, 5, 5, 5, 5, 5},
       SimEnd::no, 8},
  };
  for (const auto& c : cases) {
    const Played r = play(c.money, c.spins);
    EXPECT_EQ(r.end, c.end) << c.what;
    EXPECT_EQ(r.used, c.used) << c.what;
  }
}

// Decimal money decides the stake test and the goal as its amounts say (the floats' sums noted
// where they miss); binary-exact and sub-cent amounts that floats hold exactly decide as before.
TEST(Simulate, DecimalMoneyAtTheFloorAndTheGoal) {
  const SessionCase cases[] = {
      // (100 - 1.6) + 1.2 is 99.60000000000001: the balance 99.6 pays the second stake exactly.
      {"a stake paid onto the floor", {F(0.2), I(100), F(0.2), F(1.6)}, {0, 5}, SimEnd::yes, 2},
      // (10 - 2.6) + 1.8 is 9.200000000000001.
      {"the third stake paid onto the floor", {F(0.1), I(10), F(0.1), F(2.6)}, {0, 0, 5},
       SimEnd::yes, 3},
      {"a cent short of the third stake", {F(0.1), I(10), F(0.1), F(2.59)}, {0, 0, 5},
       SimEnd::no, 2},
      // 17.03 + 0.1 is 17.130000000000003.
      {"the goal reached exactly", {F(0.1), F(17.03), F(0.1), I(5)}, {5, 5}, SimEnd::yes, 1},
      {"the goal at once", {F(0.1), F(17.13), F(0.0), I(5)}, {}, SimEnd::yes, 0},
      // The target 17.135: the balance 17.13 is short of it, 17.23 is past it.
      {"a sub-cent goal", {F(0.1), F(17.13), F(0.005), I(5)}, {5}, SimEnd::yes, 1},
      {"binary-exact, onto the floor", {F(2.5), I(10), I(1), I(5)}, {0}, SimEnd::no, 1},
      {"a sub-cent unit floats hold", {F(0.125), I(100), F(0.25), F(1.0)}, {0, 0}, SimEnd::no, 2},
      {"a sub-cent unit, the goal", {F(0.125), F(99.75), F(0.125), I(1)}, {5}, SimEnd::yes, 1},
      {"not a decimal of 6 places", {F(0.1 + 0.2), I(10), F(0.3), F(0.6)}, {0}, SimEnd::no, 1},
  };
  for (const auto& c : cases) {
    const Played r = play(c.money, c.spins);
    EXPECT_EQ(r.end, c.end) << c.what;
    EXPECT_EQ(r.used, c.used) << c.what;
  }
}

TEST(Simulate, IntBalanceTurnsFloatAtTheFirstWin) {
  // 100 -> 98 (int) -> 92 (int) -> 74 (int), then 27 wins: 74 + 27.0 = 101.0.
  const Played r = play({I(1), I(100), I(1), I(100)}, {0, 0, 27});
  EXPECT_EQ(r.end, SimEnd::yes);
  ASSERT_FALSE(r.progress.balance.is_int());
  EXPECT_EQ(r.progress.balance.as_float(), 101.0);
  const Played lost = play({I(1), I(100), I(10), I(20)}, {0, 0});
  ASSERT_TRUE(lost.progress.balance.is_int());
  EXPECT_EQ(lost.progress.balance.as_int(), 92);
  EXPECT_EQ(lost.progress.loses, 2);
}

TEST(Simulate, FloatMoneyIsRoundedEachStep) {
  // 0.1 * 2 = 0.2 staked: 10.0 -> 9.8, then win 0.30000000000000004 -> 10.1.
  const Played r = play({F(0.1), F(10.0), F(0.1), F(5.0)}, {1});
  EXPECT_EQ(r.end, SimEnd::yes);
  EXPECT_EQ(r.progress.balance.as_float(), 10.1);
}

TEST(Simulate, HandsOverWhenAnIntOutgrows64Bits) {
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  // initial_balance + goal does not fit: nothing is spun here.
  EXPECT_EQ(play({I(1), I(big), I(1), I(2)}, {}).end, SimEnd::too_large);
  // 3 * stake outgrows 64 bits after two losses; the state before that spin is kept.
  const std::int64_t b = 205'000'000'000'000'000;
  const Played r = play({I(b), I(big - (1LL << 40)), I(1LL << 39), I(big - (1LL << 40))}, {0, 0});
  EXPECT_EQ(r.end, SimEnd::too_large);
  EXPECT_EQ(r.used, 2u);
  EXPECT_EQ(r.progress.loses, 2);
  EXPECT_EQ(r.progress.balance.as_int(), big - (1LL << 40) - 8 * b);
}

}  // namespace
}  // namespace kelvane::offline
