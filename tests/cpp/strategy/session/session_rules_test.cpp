// The live session's money and progression rules, and its console lines.
#include "session/session_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "session/session_log.hpp"

namespace kelvane::session {
namespace {

Num I(std::int64_t v) { return Num::of_int(v); }
Num F(double v) { return Num::of_float(v); }

TEST(SessionStakes, BaseUnitTimesThreeToTheStep) {
  struct Row { double base; std::int64_t step; double each; double total; };
  for (const Row& r : {Row{1, 0, 1.0, 2.0}, Row{1, 1, 3.0, 6.0}, Row{1, 2, 9.0, 18.0},
                       Row{0.1, 3, 2.7, 5.4},  // 0.1 * 27 is 2.7000000000000006 before rounding
                       Row{2.5, 0, 2.5, 5.0}, Row{0.0, 4, 0.0, 0.0}, Row{0.01, 1, 0.03, 0.06}}) {
    EXPECT_EQ(stake_each_for(r.base, r.step), r.each) << r.base << " step " << r.step;
    EXPECT_EQ(total_bet_for(stake_each_for(r.base, r.step)), r.total) << r.base << " step " << r.step;
  }
  EXPECT_EQ(win_return_for(1.0), 3.0);
  EXPECT_EQ(win_return_for(2.7), 8.1);
}

// float(3**k) is the exact power rounded once. Where the power has more than 64 bits, a pow() in
// a wider float type rounds it twice (80-bit long double: wrong at 631) or, where long double is
// double, once but not always to the nearest (libm pow(3.0, 61.0)).
TEST(SessionStakes, LargeStepsAreTheExactPowerRoundedOnce) {
  struct Row { std::int64_t step; double each; };
  const Row rows[] = {
      {39, 0x1.c1ec8b85c2ffcp+61},  // the last power that fits an int64
      {40, 0x1.517168a4523fdp+63},
      {41, 0x1.fa2a1cf67b5fcp+64},  // the first power past 64 bits
      {61, 0x1.9aeb6ecc6cc8fp+96},
      {631, 0x1.1489ecf0691a5p+1000},
      {646, 0x1.d906a378b5987p+1023},  // the largest finite one
  };
  for (const Row& r : rows) EXPECT_EQ(stake_each_for(1.0, r.step), r.each) << "step " << r.step;
  EXPECT_EQ(stake_each_for(0.5, 631), 0x1.1489ecf0691a5p+999);
}

TEST(SessionStakes, HugeStepOverflowsLikeTheInterpreter) {
  for (const std::int64_t step : {std::int64_t{647}, std::int64_t{700}, INT64_MAX})
    EXPECT_THROW(stake_each_for(1.0, step), std::overflow_error) << "step " << step;
  EXPECT_THROW(stake_each_for(0.0, 647), std::overflow_error);  // the int converts before the product
}

TEST(SessionLimits, LossLimitBeforeBetting) {
  const MoneyFrame m{I(100), I(10), I(95)};  // loss limit at 5
  EXPECT_TRUE(bet_could_pass_loss_limit(F(10.0), 6.0, m));   // 10 - 6 = 4 < 5
  EXPECT_FALSE(bet_could_pass_loss_limit(F(10.0), 5.0, m));  // 10 - 5 = 5 is not below
  EXPECT_FALSE(below_loss_limit(F(5.0), m));
  EXPECT_TRUE(below_loss_limit(F(4.99), m));
}

TEST(SessionLimits, StopAfterPassAndOutcome) {
  const MoneyFrame m{I(100), I(10), I(50)};
  struct Row { Num balance; bool stop; std::string_view outcome; };
  for (const Row& r : {Row{F(110.0), true, "Won"}, Row{F(49.99), true, "Lost"},
                       Row{F(50.0), false, "Table Limit"}, Row{F(100.0), false, "Tied"},
                       Row{I(100), false, "Tied"}, Row{F(109.99), false, "Table Limit"},
                       Row{F(120.5), true, "Won"}}) {
    EXPECT_EQ(stop_after_pass(r.balance, m), r.stop) << text_of(r.balance);
    EXPECT_EQ(outcome_of(r.balance, m), r.outcome) << text_of(r.balance);
  }
}

// Decimal amounts decide at the floor and the goal, not the floats' sums: 50.0 - 0.8 is 49.2 but
// 49.8 - 0.6 is 49.199999999999996; 100 - 72.8 is 27.200000000000003; 20.0 + 2.24 is
// 22.240000000000002. Ints and binary-exact amounts decide as before; nan, inf and ints past
// 2**50 cents keep the numbers' own arithmetic.
TEST(SessionLimits, DecimalAmountsDecideAtTheFloorAndTheGoal) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Row {
    const char* what;
    MoneyFrame m;
    Num balance;
    double total_bet;
    bool could_pass;  // bet_could_pass_loss_limit(balance, total_bet)
    bool stop;        // stop_after_pass(balance)
    std::string_view outcome;
  };
  constexpr std::string_view TL = "Table Limit";
  const std::int64_t big = std::int64_t{1} << 60;
  const Row rows[] = {
      {"a bet landing on the floor", {F(50.0), I(5), F(0.8)}, F(49.8), 0.6, false, false, TL},
      {"one cent more passes it", {F(50.0), I(5), F(0.8)}, F(49.8), 0.61, true, false, TL},
      {"an end on the floor", {F(100.0), I(1), F(72.8)}, F(27.2), 0.2, true, false, TL},
      {"a cent below the floor", {F(100.0), I(1), F(72.8)}, F(27.19), 0.2, true, true, "Lost"},
      {"the goal reached exactly", {F(20.0), F(2.24), I(5)}, F(22.24), 0.2, false, true, "Won"},
      {"a cent short of the goal", {F(20.0), F(2.24), I(5)}, F(22.23), 0.2, false, false, TL},
      {"ints", {I(100), I(10), I(95)}, I(10), 5.0, false, false, TL},
      {"ints, a bet past the floor", {I(100), I(10), I(95)}, I(10), 6.0, true, false, TL},
      {"binary-exact amounts", {F(10.0), F(2.5), F(5.0)}, F(5.0), 0.5, true, false, TL},
      {"binary-exact goal", {F(10.25), F(2.5), F(5.0)}, F(12.75), 0.25, false, true, "Won"},
      {"nan balance", {I(100), I(10), I(50)}, F(nan), 2.0, false, false, TL},
      {"inf balance", {I(100), I(10), I(50)}, F(inf), 2.0, false, true, "Won"},
      {"no loss limit", {I(100), I(10), F(inf)}, F(-1e300), 2.0, false, false, TL},
      // (big - 1) - 1.0 is the float 2**60, not below the int big - 1.
      {"ints past 2**50 cents", {I(big), I(1), I(1)}, I(big - 1), 1.0, false, false, TL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(bet_could_pass_loss_limit(r.balance, r.total_bet, r.m), r.could_pass);
    EXPECT_EQ(stop_after_pass(r.balance, r.m), r.stop);
    EXPECT_EQ(outcome_of(r.balance, r.m), r.outcome);
  }
}

// A session asks one frame's limits at every pass, its balance and stake mostly unchanged: each
// answer must be a fresh frame's, whatever was asked before.
TEST(SessionLimits, OneFrameAskedPassAfterPassAnswersAsAFreshOne) {
  const MoneyFrame m{F(50.0), I(5), F(0.8)};  // the floor at 49.2, the goal at 55
  const MoneyLimits limits(m);
  struct Ask { Num balance; double total_bet; };
  const double nan = std::nan("");
  const Ask asks[] = {{F(49.8), 0.6},  {F(49.8), 0.61}, {F(49.8), 0.6},  {F(49.2), 0.6},
                      {F(49.19), 0.6}, {F(49.2), 0.6},  {I(55), 0.6},    {I(50), 0.6},
                      {F(54.99), 0.6}, {F(55.0), 0.6},  {F(nan), 0.6},   {F(nan), 0.6},
                      {F(49.19), 0.61}, {I(49), 0.2},   {F(49.0), 0.2},  {F(-0.0), 0.2},
                      {F(0.0), 0.2}};
  for (const Ask& a : asks) {
    SCOPED_TRACE(text_of(a.balance) + " " + text_of(a.total_bet));
    EXPECT_EQ(limits.bet_could_pass_loss_limit(a.balance, a.total_bet),
              bet_could_pass_loss_limit(a.balance, a.total_bet, m));
    EXPECT_EQ(limits.stop_after_pass(a.balance), stop_after_pass(a.balance, m));
    EXPECT_EQ(limits.goal_reached(a.balance), goal_reached(a.balance, m));
    EXPECT_EQ(limits.below_loss_limit(a.balance), below_loss_limit(a.balance, m));
  }
  EXPECT_TRUE(limits.stop_after_pass(F(49.19)));
  EXPECT_FALSE(limits.stop_after_pass(F(49.2)));
}

TEST(SessionProgression, ThreeLossesWithResetThree) {
  Progression p;
  for (int i = 1; i <= 3; ++i) {
    p.loss();
    EXPECT_EQ(p.step_idx, i);
    EXPECT_EQ(p.consec_losses, i);
    EXPECT_EQ(p.restart_after_losses(3), i == 3);
  }
  EXPECT_EQ(p.step_idx, 0);
  EXPECT_EQ(p.consec_losses, 0);
}

TEST(SessionProgression, NoResetWhenZeroAndWinRestarts) {
  Progression p;
  for (int i = 0; i < 5; ++i) {
    p.loss();
    EXPECT_FALSE(p.restart_after_losses(0));
  }
  EXPECT_EQ(p.step_idx, 5);
  p.win();
  EXPECT_EQ(p.step_idx, 0);
  EXPECT_EQ(p.consec_losses, 0);
}

TEST(SessionRecent, HistoryModesOrWaiting) {
  for (std::string_view m : {"ftw", "plague", "rarest", "ultimate"}) EXPECT_TRUE(uses_recent(m, 0)) << m;
  for (std::string_view m : {"static12", "slut", "reverse_slut", "First and Third"}) {
    EXPECT_FALSE(uses_recent(m, 0)) << m;
    EXPECT_TRUE(uses_recent(m, 1)) << m;
  }
}

TEST(SessionLog, SpinLineOfTheTypicalSpin) {
  EXPECT_EQ(session_log::spin({5, "ftw", "ftw", false, 3, 1, 0, 0, "100.0", 0, "1.0"}),
            "[KLV] Spin 5 | mode=ftw (raw=ftw), waiting_phase=False, pair=(3,1), wait_loss_count=0, "
            "dummy_wait_counter=0, balance=100.0, step_idx=0, stake_each=1.0");
}

TEST(SessionLog, ParamsAndCounts) {
  EXPECT_EQ(session_log::params("columns", "ftw", "0", "0", "0", "None", "[]"),
            "[KLV] Params -> family=columns, mode=ftw, reset_after_losses=0, wait_n=0, "
            "dummy_every=0, dummy_type=None, ultimate_modes=[]");
  const std::vector<std::pair<std::string, std::int64_t>> counts{{"ftw", 2}, {"plague", 0}};
  EXPECT_EQ(session_log::counts_text(counts), "{'ftw': 2, 'plague': 0}");
  EXPECT_EQ(session_log::counts_text({}), "{}");
}

}  // namespace
}  // namespace kelvane::session
