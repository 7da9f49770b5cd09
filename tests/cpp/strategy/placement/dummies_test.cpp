// The waiting dummies' decisions: which step a waiting spin takes, costs, payouts, log lines.
#include <gtest/gtest.h>

#include <vector>

#include "placement/dummies.hpp"

namespace kelvane::dummies {
namespace {

// The steps of consecutive waiting spins and the counter after each.
std::vector<std::pair<WaitStep, std::int64_t>> run_spins(std::int64_t every,
                                                        std::optional<std::string> type, int n) {
  // Each entry pairs a step with the counter as the next spin will find it, so the expected tables
  // can check both together.
  std::vector<std::pair<WaitStep, std::int64_t>> out;
  std::int64_t counter = 0;
  for (int i = 0; i < n; ++i) {
    // The counter goes in by reference and carries over from spin to spin; starting afresh each
    // time would never reach a spacing above 1.
    const WaitStep step = next_wait_step(every, type, counter);
    // The reset must come before the pair is stored: a staying step is then listed with 0, and the
    // next counting spin shows 1 again.
    if (step == WaitStep::staying_dummy) counter = 0;  // the caller's reset after placing
    out.emplace_back(step, counter);
  }
  return out;
}

// In the tables below K comes with the counter raised by one, while N must leave it as it was.
constexpr auto S = WaitStep::staying_dummy;
constexpr auto K = WaitStep::keep_alive_counting;
constexpr auto N = WaitStep::keep_alive_only;

TEST(WaitStep, SpacingOfStayingDummies) {
  using Steps = std::vector<std::pair<WaitStep, std::int64_t>>;
  // With a spacing of 3, two spins count 1 and 2 and the third places the staying dummy, so the
  // pattern repeats every three spins.
  EXPECT_EQ(run_spins(3, "black", 6), (Steps{{K, 1}, {K, 2}, {S, 0}, {K, 1}, {K, 2}, {S, 0}}));
  EXPECT_EQ(run_spins(2, "six_ds", 3), (Steps{{K, 1}, {S, 0}, {K, 1}}));
  // A spacing of 1 makes every spin a staying one, with no counting step between.
  EXPECT_EQ(run_spins(1, "black", 3), (Steps{{S, 0}, {S, 0}, {S, 0}}));
}

TEST(WaitStep, NoStayingDummiesLeavesTheCounterAlone) {
  // Either the spacing is not positive or the type is missing or not spelled exactly "black" or
  // "six_ds"; the match is case-sensitive.
  const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
      {0, "black"}, {-2, "six_ds"}, {3, std::nullopt}, {3, "red"}, {3, "Black"}, {3, ""},
  };
  for (const auto& [every, type] : cases) {
    // Starting at 5, already past the spacing of 3, shows up a stray increment or reset as well as
    // a staying dummy placed by mistake.
    std::int64_t counter = 5;
    EXPECT_EQ(next_wait_step(every, type, counter), N) << every << " " << type.value_or("None");
    EXPECT_EQ(counter, 5);
  }
}

TEST(Black, TheEighteenBlackNumbers) {
  // Kept in ascending order because the vectors are compared element by element and the search
  // below runs upwards.
  const std::vector<std::int64_t> black{2,  4,  6,  8,  10, 11, 13, 15, 17,
                                        20, 22, 24, 26, 28, 29, 31, 33, 35};
  std::vector<std::int64_t> found;
  // The range runs past both ends of the wheel, so zero, negatives and 37 to 40 must be refused
  // too.
  for (std::int64_t n = -2; n <= 40; ++n)
    if (is_black(n)) found.push_back(n);
  EXPECT_EQ(found, black);
}

TEST(Settle, PayoutsByKindAndResult) {
  struct Case {
    std::int64_t r;
    const char* kind;
    double stake;
    bool french;
    double pay;
  };
  // The payout includes the stake: a win on black returns 1.0 * 2 = 2.0. For six_ds the stake is
  // spread over six double streets, so 3.0 is 0.5 on each, and the one that wins returns 6 * 0.5 =
  // 3.0, just the stake. Zero gives half back only for black on a French table.
  const Case cases[] = {
      {11, "black", 1.0, false, 2.0},  {12, "black", 1.0, false, 0.0},
      {0, "black", 1.0, true, 0.5},    {0, "black", 1.0, false, 0.0},
      {-1, "black", 1.0, true, 0.0},   {37, "black", 1.0, false, 0.0},
      {35, "black", 0.15, false, 0.3}, {0, "black", 0.05, true, 0.03},  // 0.025 rounds up
      {36, "six_ds", 3.0, false, 3.0}, {1, "six_ds", 3.0, false, 3.0},
      {0, "six_ds", 3.0, true, 0.0},   {37, "six_ds", 3.0, false, 0.0},
      {-1, "six_ds", 3.0, false, 0.0}, {17, "red", 0.6, false, 0.6},  // other kinds: six_ds rule
      {0, "red", 0.6, true, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settle_wait_dummy(c.r, c.kind, c.stake, c.french), c.pay)
        << c.r << " " << c.kind << " " << c.stake;
}

TEST(Cost, BlackCombinationAndSixDoubleStreets) {
  // The cost is the sum of chip value times count, here 5 * 2 plus 0.1 * 3.
  const ChipCount combo[] = {{Num::of_int(5), 2}, {Num::of_float(0.1), 3}};
  EXPECT_EQ(black_dummy_cost(combo), 10.3);  // 10.0 + 0.30000000000000004, rounded
  EXPECT_EQ(black_dummy_cost({}), 0.0);
  const ChipCount negative[] = {{Num::of_int(1), -1}};
  EXPECT_EQ(black_dummy_cost(negative), -1.0);  // no clicks, but booked as the host said
  // One chip goes on each of the six double streets, so 0.5 costs 6 * 0.5 = 3.0.
  EXPECT_EQ(six_ds_cost(Num::of_float(0.5)), 3.0);
  EXPECT_EQ(six_ds_cost(Num::of_float(0.01)), 0.06);  // 0.060000000000000005 before rounding
  EXPECT_EQ(six_ds_cost(Num::of_float(1.0)), 6.0);
}

TEST(Lines, ExactTexts) {
  EXPECT_EQ(KEEPALIVE_UNDO_OK, "[KLV] WAIT: keep-alive dummy on black (UNDO called)");
  EXPECT_EQ(KEEPALIVE_NO_STAYING, "[KLV] WAIT: keep-alive dummy on black (no staying dummy)");
  EXPECT_EQ(keepalive_undo_failed_line("no chips"),
            "[KLV] WAIT: keep-alive dummy on black but UNDO failed: no chips");
  EXPECT_EQ(keepalive_counting_line(1), "[KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1");
  // The stake is a double and prints as 6.0, while the balance is a Num and prints by its own
  // kind: 1234.5 here, but a plain 99 for the int below.
  EXPECT_EQ(staying_placed_line("six_ds", 6.0, Num::of_float(1234.5)),
            "[KLV] WAIT: staying dummy placed on six_ds, stake=6.0, new balance=1234.5");
  EXPECT_EQ(staying_placed_line("black", 1.0, Num::of_int(99)),
            "[KLV] WAIT: staying dummy placed on black, stake=1.0, new balance=99");
  EXPECT_EQ(settling_line({"black", 1.0}, 0.0),
            "[KLV] Settling staying dummy type=black stake=1.0 -> payout=0.0");
  EXPECT_EQ(payout_balance_line(Num::of_float(101.0)), "[KLV] Balance after dummy payout: 101.0");
}

}  // namespace
}  // namespace kelvane::dummies
