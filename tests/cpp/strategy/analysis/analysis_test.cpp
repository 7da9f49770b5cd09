// Spin history analysis: categories, pair rules, cycles and virtual-loss counts, as tables of
// examples, plus a comparison with a literal step-by-step version over random histories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"

namespace kelvane::analysis {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in Pair's own
// namespace and not in the unnamed one below. Failed comparisons then show pairs as (1, 2).
void PrintTo(const Pair& p, std::ostream* os) { *os << '(' << p.d1 << ", " << p.d2 << ')'; }

namespace {

using Hist = std::vector<std::int64_t>;
constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();

// ---------------------------------------------------------------------------------------------
// Categories

TEST(Categories, DozenAndColumnOfEdgeValues) {
  struct Case { std::int64_t n; int dozen; int column; };
  // dozen_of gives 0 outside 1 to 36. column_of goes by the floor remainder of 3, with column 3
  // for remainder 0: -1 gives 2, -5 gives 1, -3 gives 3 and 37 gives 1. The number 0 itself has no
  // column. C++'s own % would give -1 for -1 and -2 for -5.
  const Case cases[] = {
      {0, 0, 0},   {1, 1, 1},   {2, 1, 2},   {3, 1, 3},    {12, 1, 3},  {13, 2, 1},
      {24, 2, 3},  {25, 3, 1},  {34, 3, 1},  {35, 3, 2},   {36, 3, 3},  {37, 0, 1},
      {39, 0, 3},  {99, 0, 3},  {-1, 0, 2},  {-5, 0, 1},   {-3, 0, 3},
      {I64_MAX, 0, 1}, {I64_MIN, 0, 1},  // 2^63 − 1 ≡ 1 and −2^63 ≡ 1 (mod 3)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dozen_of(c.n), c.dozen) << c.n;
    EXPECT_EQ(column_of(c.n), c.column) << c.n;
  }
}

// -1 and 37 have no dozen but do have a column, 2 and 1, so the result shows which family a name
// was read as. A different capital or a trailing space is enough to get columns.
TEST(Categories, FamilyIsExactlyDozensOrElseColumns) {
  struct Case { const char* family; int cat_of_minus1; int cat_of_37; };
  const Case cases[] = {
      {"dozens", 0, 0}, {"columns", 2, 1}, {"Dozens", 2, 1}, {"", 2, 1}, {"dozens ", 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cat_of(-1, c.family), c.cat_of_minus1) << '"' << c.family << '"';
    EXPECT_EQ(cat_of(37, c.family), c.cat_of_37) << '"' << c.family << '"';
  }
  EXPECT_EQ(family_from("dozens"), Family::dozens);
  EXPECT_EQ(family_from("DOZENS"), Family::columns);
}

// The representative keeps two facts about the number, its sign and its remainder r, and must
// differ from NOT_A_RESULT. Remainder 0 means column 3, as it does for ordinary numbers.
TEST(Categories, BigIntegerRepresentativeClassifiesLikeTheNumber) {
  // e.g. 10**30 ≡ 1, -(10**30) ≡ 2 (mod 3, floor form): never a dozen, column from the remainder.
  for (bool negative : {false, true}) {
    for (int r = 0; r < 3; ++r) {
      const std::int64_t v = big_result_representative(negative, r);
      EXPECT_EQ(v < 0, negative);
      EXPECT_EQ(dozen_of(v), 0);
      EXPECT_EQ(column_of(v), r == 0 ? 3 : r) << negative << ' ' << r;
      EXPECT_NE(v, NOT_A_RESULT);
    }
  }
}

TEST(Categories, FrenchTablesByExactName) {
  EXPECT_TRUE(is_french_table("French Roulette Gold"));
  EXPECT_TRUE(is_french_table("French Roulette La Partage"));
  EXPECT_FALSE(is_french_table("french roulette gold"));
  EXPECT_FALSE(is_french_table("French Roulette Gold "));
  EXPECT_FALSE(is_french_table("European Roulette"));
  EXPECT_FALSE(is_french_table(""));
}

// ---------------------------------------------------------------------------------------------
// Pair rules

struct RuleCase {
  // Oldest result first: the last entry is the newest.
  Hist history;
  Family family;
  Pair ftw;
  Pair plague;
  Pair rarest;
};

TEST(PairRules, ExampleHistories) {
  const Family D = Family::dozens, C = Family::columns;
  // {5, 17, 30} is dozens 1, 2, 3. ftw takes the two latest different winners, newest first: (3,
  // 2). plague takes the two that did not win last: (1, 2). rarest takes the two longest unseen,
  // longest first: (1, 2). {14, 0, 20} has a single winner, dozen 2, so ftw fills up with the
  // lowest other one, (2, 1), and the unseen dozens 1 and 3 make up rarest.
  const RuleCase cases[] = {
      {{}, D, {1, 2}, {1, 2}, {1, 2}},
      {{}, C, {1, 2}, {1, 2}, {1, 2}},
      {{5, 17, 30}, D, {3, 2}, {1, 2}, {1, 2}},
      {{14, 0, 20}, D, {2, 1}, {1, 3}, {1, 3}},
      {{30, 33, 26}, D, {3, 1}, {1, 2}, {1, 2}},
      {{4, 9, 11}, D, {1, 2}, {2, 3}, {2, 3}},
      {{7, 8, 9}, D, {1, 2}, {2, 3}, {2, 3}},  // 9 is dozen 1 but column 3
      {{7, 8, 9}, C, {3, 2}, {1, 2}, {1, 2}},
      {{25, 13, 2}, D, {1, 2}, {2, 3}, {3, 2}},
      {{5, 0}, D, {1, 2}, {2, 3}, {2, 3}},
      {{0, 0, 0}, D, {1, 2}, {1, 2}, {1, 2}},
      {{0, 0, 0}, C, {1, 2}, {1, 2}, {1, 2}},
      // unreadable entries: no dozen, but column 2
      {{-1, -1}, D, {1, 2}, {1, 2}, {1, 2}},
      {{-1, -1}, C, {2, 1}, {1, 3}, {1, 3}},
      {{3, 37, 40}, D, {1, 2}, {2, 3}, {2, 3}},
      {{3, 37, 40}, C, {1, 3}, {2, 3}, {2, 3}},
      // the second winner is found far back past repeats and zeros
      {{20, 1, 0, 1, 1, 0, 1}, D, {1, 2}, {2, 3}, {3, 2}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.history) +
                 (c.family == Family::dozens ? " dozens" : " columns"));
    const Pair ftw = last_two_winners(c.history, c.family);
    const Pair plague = plague_pair(last_nonzero_category(c.history, c.family));
    const Pair rarest = rarest_pair(c.history, c.family);
    EXPECT_EQ(ftw, c.ftw);
    EXPECT_EQ(plague, c.plague);
    EXPECT_EQ(rarest, c.rarest);
  }
}

TEST(PairRules, LastNonzeroCategoryAndPlaguePair) {
  EXPECT_EQ(last_nonzero_category(Hist{}, Family::dozens), std::nullopt);
  EXPECT_EQ(last_nonzero_category(Hist{0, 0}, Family::dozens), std::nullopt);
  EXPECT_EQ(last_nonzero_category(Hist{0, -1}, Family::dozens), std::nullopt);
  EXPECT_EQ(last_nonzero_category(Hist{0, -1}, Family::columns), 2);
  EXPECT_EQ(last_nonzero_category(Hist{30, 0, 0}, Family::dozens), 3);
  // The pair is the two categories other than the last winner, in rising order. No winner at all,
  // or category 0, falls back to (1, 2).
  EXPECT_EQ(plague_pair(1), (Pair{2, 3}));
  EXPECT_EQ(plague_pair(2), (Pair{1, 3}));
  EXPECT_EQ(plague_pair(3), (Pair{1, 2}));
  EXPECT_EQ(plague_pair(std::nullopt), (Pair{1, 2}));
  EXPECT_EQ(plague_pair(0), (Pair{1, 2}));
}

// With use_recent false, the rules that read the history (plague, rarest, ftw and ultimate) give
// (1, 2), while static13 keeps its pair and the cycles still answer from their positions.
TEST(PairForMode, NamesMatchExactlyAndUseRecentGatesTheHistoryRules) {
  const Hist h{25, 13, 2};  // ftw (1, 2), plague (2, 3), rarest (3, 2)
  // Position 1 of slut is (1, 3) and position 2 of reverse_slut is (1, 2), the pairs the two cycle
  // rows expect.
  const CyclePositions at1{1, 2};
  struct Case { const char* mode; bool use_recent; Pair pair; };
  const Case cases[] = {
      {"static12", true, {1, 2}},         {"First and second", true, {1, 2}},
      {"static13", true, {1, 3}},         {"First and Third", true, {1, 3}},
      {"static23", true, {2, 3}},         {"Second and third", true, {2, 3}},
      {"static13", false, {1, 3}},        {"slut", false, {1, 3}},
      {"reverse_slut", false, {1, 2}},    {"plague", true, {2, 3}},
      {"plague", false, {1, 2}},          {"rarest", true, {3, 2}},
      {"rarest", false, {1, 2}},          {"ftw", true, {1, 2}},
      {"ultimate", true, {1, 2}},         {"ftw", false, {1, 2}},
      // other capitals match no row: the ftw rule, not the static pair
      {"Static13", true, {1, 2}},         {"First and third", true, {1, 2}},
      {"FTW", true, {1, 2}},              {"Plague", true, {1, 2}},
      {"SLUT", true, {1, 2}},             {"", true, {1, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pair_for_mode(c.mode, h, Family::dozens, c.use_recent, at1), c.pair)
        << c.mode << " use_recent=" << c.use_recent;
  }
  const Hist h2{30, 20};  // ftw (2, 3): distinguishes the ftw fallback from the fixed (1, 2)
  EXPECT_EQ(pair_for_mode("Static13", h2, Family::dozens, true, at1), (Pair{2, 3}));
  EXPECT_EQ(pair_for_mode("ultimate", h2, Family::dozens, true, at1), (Pair{2, 3}));
  EXPECT_EQ(pair_for_mode("ultimate", h2, Family::dozens, false, at1), (Pair{1, 2}));
}

// ---------------------------------------------------------------------------------------------
// Cycles

TEST(Cycles, PositionsPickTheSequenceAndAdvanceWrapsAfterThree) {
  const Pair slut[] = {{1, 2}, {1, 3}, {2, 3}};
  const Pair rev[] = {{2, 3}, {1, 3}, {1, 2}};
  CyclePositions cyc;
  // Six steps are two full rounds, so the wrap from 2 to 0 is passed twice and both positions end
  // at 0. The pair is read before the advance, since position 0 has to give the first pair of the
  // sequence.
  for (int step = 0; step < 6; ++step) {
    EXPECT_EQ(pair_for_mode("slut", {}, Family::dozens, false, cyc), slut[step % 3]);
    EXPECT_EQ(pair_for_mode("reverse_slut", {}, Family::dozens, false, cyc), rev[step % 3]);
    advance_cycles(cyc, "slut");
    advance_cycles(cyc, "reverse_slut");
  }
  EXPECT_EQ(cyc.slut_idx, 0);
  EXPECT_EQ(cyc.rev_slut_idx, 0);

  // Only the exact cycle name moves its own position.
  CyclePositions other{1, 2};
  // None of these names matches a cycle exactly, so both positions must stay where they are.
  for (const char* mode : {"ftw", "ultimate", "Slut", "reverse slut", "static12"}) {
    advance_cycles(other, mode);
  }
  EXPECT_EQ(other.slut_idx, 1);
  EXPECT_EQ(other.rev_slut_idx, 2);
  advance_cycles(other, "slut");
  EXPECT_EQ(other.slut_idx, 2);
  EXPECT_EQ(other.rev_slut_idx, 2);
}

TEST(Cycles, AdvanceByTheModesRuleIsAdvanceByItsName) {
  // Three times from every position, for the cycle names, names near them and the others.
  for (const char* mode : {"slut", "reverse_slut", "Slut", "reverse slut", "REVERSE_SLUT", "ftw",
                           "plague", "rarest", "ultimate", "static12", "First and second", ""}) {
    const detail::ModeRule rule = spin_rule_of(mode);
    // One number holds both positions: 7 is slut 1 and reverse_slut 2. The nine starts cover the 3
    // x 3 combinations.
    for (int start = 0; start < 9; ++start) {
      CyclePositions by_name{start % 3, start / 3}, by_rule = by_name;
      for (int k = 0; k < 3; ++k) {
        advance_cycles(by_name, mode);
        advance_cycles(by_rule, rule);
        EXPECT_EQ(by_rule.slut_idx, by_name.slut_idx) << mode;
        EXPECT_EQ(by_rule.rev_slut_idx, by_name.rev_slut_idx) << mode;
      }
    }
  }
}

TEST(Cycles, RealignmentLinesOfAllOccasions) {
  struct Case { RealignOccasion occasion; const char* slut; const char* reverse; };
  const Case cases[] = {
      {RealignOccasion::initial_seed, "[KLV] SLUT idx reset on initial seed to 2 (wait_n=5)",
       "[KLV] REVERSE_SLUT idx reset on initial seed to 2 (wait_n=5)"},
      {RealignOccasion::seed_non_ultimate,
       "[KLV] SLUT idx reset on seed (non-ultimate) to 2 (wait_n=5)",
       "[KLV] REVERSE_SLUT idx reset on seed (non-ultimate) to 2 (wait_n=5)"},
      {RealignOccasion::ultimate_reaches_wait_n,
       "[KLV] SLUT idx reset when ultimate reaches wait_n to 2 (wait_n=5)",
       "[KLV] REVERSE_SLUT idx reset when ultimate reaches wait_n to 2 (wait_n=5)"},
      {RealignOccasion::non_ultimate_reaches_wait_n,
       "[KLV] SLUT idx reset when non-ultimate reaches wait_n to 2 (wait_n=5)",
       "[KLV] REVERSE_SLUT idx reset when non-ultimate reaches wait_n to 2 (wait_n=5)"},
      {RealignOccasion::win_immediate_trigger,
       "[KLV] SLUT idx reset on WIN immediate trigger to 2 (wait_n=5)",
       "[KLV] REVERSE_SLUT idx reset on WIN immediate trigger to 2 (wait_n=5)"},
  };
  for (const Case& c : cases) {
    // Both positions start at 1, so the move to 5 mod 3 = 2 shows, and so does the other cycle
    // staying at 1 until it is realigned itself.
    CyclePositions cyc{1, 1};
    EXPECT_EQ(realign_cycle(cyc, "slut", 5, c.occasion), std::optional<std::string>(c.slut));
    EXPECT_EQ(cyc.slut_idx, 2);
    EXPECT_EQ(cyc.rev_slut_idx, 1);
    EXPECT_EQ(realign_cycle(cyc, "reverse_slut", 5, c.occasion),
              std::optional<std::string>(c.reverse));
    EXPECT_EQ(cyc.rev_slut_idx, 2);
  }
}

TEST(Cycles, RealignmentPositionIsWaitNModThreeAndOnlyForCycleModes) {
  struct Case { std::int64_t wait_n; int position; };
  // The new position depends on wait_n alone and not on where the cycle stood: from the same 1, a
  // wait_n of 3 gives 0, 10 gives 1 and 1000000007 gives 2.
  for (const Case c : {Case{5, 2}, Case{3, 0}, Case{1, 1}, Case{10, 1}, Case{1000000007, 2}}) {
    CyclePositions cyc{1, 1};
    const auto line = realign_cycle(cyc, "slut", c.wait_n, RealignOccasion::seed_non_ultimate);
    EXPECT_EQ(cyc.slut_idx, c.position) << c.wait_n;
    EXPECT_EQ(*line, "[KLV] SLUT idx reset on seed (non-ultimate) to " +
                         std::to_string(c.position) + " (wait_n=" + std::to_string(c.wait_n) + ")");
  }
  // A name that is not exactly a cycle's gets no line and moves nothing, ultimate included.
  for (const char* mode : {"ftw", "ultimate", "SLUT", "Reverse_slut", "static12", ""}) {
    CyclePositions cyc{1, 1};
    EXPECT_EQ(realign_cycle(cyc, mode, 5, RealignOccasion::win_immediate_trigger), std::nullopt)
        << mode;
    EXPECT_EQ(cyc.slut_idx, 1);
    EXPECT_EQ(cyc.rev_slut_idx, 1);
  }
}

TEST(Cycles, RealignThenAdvanceInTheSameSpin) {
  // A slut session whose waiting ends on this spin: realigned to 5 mod 3 = 2, then advanced to 0.
  CyclePositions cyc;
  // The order matters: realigning sets 2 and advancing then wraps to 0. Advancing first would go
  // to 1 and be overwritten with 2.
  realign_cycle(cyc, "slut", 5, RealignOccasion::non_ultimate_reaches_wait_n);
  advance_cycles(cyc, "slut");
  EXPECT_EQ(cyc.slut_idx, 0);
  // An ultimate spin whose effective mode was "ultimate" keeps the realigned position.
  CyclePositions ult;
  realign_cycle(ult, "reverse_slut", 4, RealignOccasion::ultimate_reaches_wait_n);
  advance_cycles(ult, "ultimate");
  EXPECT_EQ(ult.rev_slut_idx, 1);
}

// ---------------------------------------------------------------------------------------------
// Virtual losses

TEST(VirtualLoss, JudgedAgainstThePairTheModeWouldHaveBet) {
  struct Case { const char* mode; Hist before; int cat; bool loss; };
  // The pair comes from the results before the spin. For a cycle the position is their number mod
  // 3, so four earlier results mean position 1. Category 0 loses against whatever pair is bet.
  // {30, 20} is where the names part: ftw bets (2, 3) and wins with 3, while FTW and ultimate are
  // judged with (1, 2) and lose.
  const Case cases[] = {
      {"slut", {1, 2, 3, 4}, 2, true},   // position 1: (1, 3)
      {"slut", {1, 2, 3, 4}, 3, false},
      {"slut", {}, 3, true},             // position 0: (1, 2)
      {"reverse_slut", {1, 2, 3, 4}, 2, true},
      {"reverse_slut", {1, 2}, 1, false},  // position 2: (1, 2)
      {"static13", {}, 3, false},        {"static13", {}, 2, true},
      {"First and Third", {}, 3, false}, {"First and Third", {}, 2, true},
      {"static12", {}, 0, true},         {"static23", {30}, 1, true},
      {"unknown", {}, 3, true},          {"unknown", {}, 2, false},
      {"ultimate", {30, 20}, 3, true},   // no row: (1, 2), not the ftw rule
      {"FTW", {30, 20}, 3, true},        {"ftw", {30, 20}, 3, false},
      {"ftw", {}, 2, false},             {"ftw", {5, 17, 30}, 1, true},
      {"plague", {5, 14}, 2, true},      {"plague", {5, 14}, 3, false},
      {"rarest", {25, 13, 2}, 1, true},  {"rarest", {25, 13, 2}, 2, false},
      {"ftw", {5, 17, 30}, 0, true},     {"unknown", {}, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(virtual_loss_for_mode(c.mode, c.before, c.cat, Family::dozens), c.loss)
        << c.mode << ' ' << ::testing::PrintToString(c.before) << " cat " << c.cat;
  }
}

TEST(WaitCount, ExampleHistories) {
  const Family D = Family::dozens, C = Family::columns;
  struct Case { const char* mode; Hist history; std::int64_t wait_n; Family family; std::int64_t count; };
  // Outside the cycles the count runs from the newest result back to the first that would have
  // won. ftw on {30, 20, 5}: dozen 1 against (2, 3), 2 against (3, 1), 3 against (1, 2), so 3
  // losses. static12 on {5, 14, 0, 30, 31} counts 31 and 30, passes over the zero and stops at 14.
  // "First and second" does not start with "static", so its zeros count as losses. slut with
  // wait_n 2 looks at {20, 5}: 2 meets (1, 2) and 1 meets (1, 3), hence 0.
  const Case cases[] = {
      {"ftw", {0, 0, 0}, 0, D, 0},
      {"ftw", {0, 0, 0}, -2, D, 0},
      {"slut", {0, 0, 0}, 0, D, 0},
      {"static12", {5, 14, 0, 30, 31}, 3, D, 2},
      {"static12", {0, 0, 0}, 3, D, 0},
      {"First and second", {0, 0, 0}, 3, D, 3},
      {"ftw", {30, 20, 5}, 5, D, 3},
      {"ftw", {5, 17, 30, 31}, 5, D, 0},
      {"ftw", {0, 0}, 5, D, 2},
      {"ftw", Hist(10, 0), 4, D, 4},
      {"plague", {5, 14, 30}, 5, D, 0},
      {"slut", {30, 20, 5}, 3, D, 3},
      {"slut", {30, 20, 5}, 2, D, 0},
      {"slut", {5, 17, 30}, 3, D, 0},
      {"reverse_slut", {30, 20, 5}, 3, D, 0},
      {"slut", {0, 0, 0}, 3, D, 3},
      {"slut", {}, 3, D, 0},
      {"ftw", {}, 3, D, 0},
      // the count lower-cases to find the cycles, but judges other names unchanged
      {"SLUT", {30, 20, 5}, 3, D, 3},
      {"Reverse_Slut", {5, 17, 30}, 3, D, 3},  // 1, 2, 3 against (2,3), (1,3), (1,2)
      {"FTW", {30, 20, 5}, 5, D, 0},            // judged with (1, 2): 5 wins at once
      {"ftw", {30, 20, 5}, 5, D, 3},
      {"Static12", {5, 0, 0}, 3, D, 0},         // "static..." once lowered: zeros passed over
      {"", {30, 20, 5}, 5, D, 0},               // a missing name: (1, 2)
      {"", {5, 20, 30}, 5, D, 1},
      // the cycle looks only at the last wait_n entries, its cycle starting at the oldest
      {"slut", {1, 1, 1, 30, 20, 5}, 3, D, 3},
      {"slut", {30, 20, 5, 4}, 4, D, 0},        // three losses, then 4 meets (1, 2) again
      // columns: −1 is column 2, so it can win where a dozen result could not
      {"static12", {-1, -1}, 5, C, 0},
      {"static12", {-1, -1}, 5, D, 0},          // no dozen: passed over like zeros
      {"ftw", {-1, -1}, 5, D, 2},
      {"ftw", {-1, -1}, 5, C, 0},               // column 2 after column 2: a win
      {"static13", {-1, -1}, 5, C, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + ::testing::PrintToString(c.history) + " wait_n " +
                 std::to_string(c.wait_n));
    EXPECT_EQ(compute_initial_wait_count(c.history, c.mode, c.wait_n, c.family), c.count);
  }
}

// ---------------------------------------------------------------------------------------------
// The same rules written out step by step, with copies and full scans, to check the fast
// versions over random histories.

namespace ref {

// Categories come from the same cat_of the fast versions are tested with, so their own correctness
// rests on the Categories tables above.
int cat(std::int64_t n, Family f) { return cat_of(n, f); }

// Walks from the newest result back and returns at the second different category. The counting
// after the loop is reached with one winner or none.
Pair last_two_winners(const Hist& h, Family f) {
  std::vector<int> seen;
  for (auto it = h.rbegin(); it != h.rend(); ++it) {
    const int c = cat(*it, f);
    if (c >= 1 && std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    if (seen.size() == 2) return {seen[0], seen[1]};
  }
  std::map<int, int> counts{{1, 0}, {2, 0}, {3, 0}};
  for (auto n : h) {
    const int c = cat(n, f);
    if (c >= 1) ++counts[c];
  }
  // Ties must keep the order 1, 2, 3, hence the stable sort. With just dozen 2 seen, 1 and 3 both
  // count 0 and the pair is (2, 1); with nothing seen it is (1, 2).
  std::vector<int> ranking{1, 2, 3};
  std::stable_sort(ranking.begin(), ranking.end(),
                   [&](int a, int b) { return counts[a] > counts[b]; });
  if (seen.size() == 1) {
    for (int c : ranking) {
      if (c != seen[0]) return {seen[0], c};
    }
  }
  return {ranking[0], ranking[1]};
}

// Category 0 (a zero, or a number with no dozen) is passed over, and nullopt means the history
// holds no winner.
std::optional<int> last_nonzero(const Hist& h, Family f) {
  for (auto it = h.rbegin(); it != h.rend(); ++it) {
    if (cat(*it, f) >= 1) return cat(*it, f);
  }
  return std::nullopt;
}

// Ranks the categories by how far back each was last seen, the newest result being at distance 1,
// and takes the two furthest.
Pair rarest(const Hist& h, Family f) {
  const std::int64_t INF = 1000000000;
  std::map<int, std::int64_t> last_seen{{1, INF}, {2, INF}, {3, INF}};
  std::int64_t dist = 0;
  for (auto it = h.rbegin(); it != h.rend(); ++it) {
    ++dist;
    const int c = cat(*it, f);
    // The first meeting on the way back is the latest appearance, so older ones must not overwrite
    // it.
    if (c >= 1 && last_seen[c] == INF) last_seen[c] = dist;
    if (last_seen[1] != INF && last_seen[2] != INF && last_seen[3] != INF) break;
  }
  // An unseen category gets one more than the longest distance possible, so it outranks the seen
  // ones. In {20, 1, 0, 1, 1, 0, 1} dozen 3 gets 8 and dozen 2 has 7, which gives (3, 2).
  for (auto& [c, v] : last_seen) {
    if (v == INF) v = static_cast<std::int64_t>(h.size()) + 1;
  }
  // Seen categories have different distances, so ties arise among unseen ones alone, and the
  // stable sort keeps those in rising order.
  std::vector<int> ranking{1, 2, 3};
  std::stable_sort(ranking.begin(), ranking.end(),
                   [&](int a, int b) { return last_seen[a] > last_seen[b]; });
  return {ranking[0], ranking[1]};
}

// Names are matched exactly. One without a row, ultimate included, is judged with (1, 2), where
// pair_for_mode would take the ftw rule.
Pair pair_for_judging(const std::string& m, const Hist& before, Family f) {
  if (m == "First and second" || m == "static12") return {1, 2};
  if (m == "First and Third" || m == "static13") return {1, 3};
  if (m == "Second and third" || m == "static23") return {2, 3};
  // The cycle is taken to have begun with the history's first result: its position is the number
  // of results before this spin, mod 3, and not the CyclePositions a session keeps.
  if (m == "slut") return SLUT_SEQ[before.size() % 3];
  if (m == "reverse_slut") return REVERSE_SLUT_SEQ[before.size() % 3];
  if (m == "ftw") return before.empty() ? Pair{1, 2} : last_two_winners(before, f);
  if (m == "plague") return plague_pair(last_nonzero(before, f));
  if (m == "rarest") return rarest(before, f);
  return {1, 2};
}

std::int64_t wait_count(const Hist& h, const std::string& mode, std::int64_t wait_n, Family f) {
  if (wait_n <= 0) return 0;
  // The lowered name decides whether the mode is a cycle or static, but the judging further down
  // gets the name as given. So SLUT is walked as a cycle, while FTW finds no row and is judged
  // with (1, 2).
  std::string low = mode;
  // tolower is undefined for negative values other than EOF, which a plain char may hold, hence
  // the cast.
  for (char& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (low == "slut" || low == "reverse_slut") {
    if (h.empty()) return 0;
    // A cycle looks at the last wait_n results, or at the whole history if that is shorter.
    const auto tail_len = std::min<std::int64_t>(wait_n, static_cast<std::int64_t>(h.size()));
    const Hist tail(h.end() - tail_len, h.end());
    const auto& seq = low == "slut" ? SLUT_SEQ : REVERSE_SLUT_SEQ;
    std::int64_t count = 0;
    // Runs from oldest to newest, the sequence's first pair falling on the oldest entry of the
    // tail. A win sets the count back to 0 and the walk goes on, so the value returned is the run
    // of losses at the end. {30, 20, 5, 4} with slut and wait_n 4 counts 3 losses, then 4 meets
    // (1, 2) again and leaves 0.
    for (std::int64_t i = 0; i < tail_len; ++i) {
      const int c = cat(tail[static_cast<std::size_t>(i)], f);
      const Pair p = seq[static_cast<std::size_t>(i % 3)];
      if (c == 0) ++count;
      else if (c == p.d1 || c == p.d2) count = 0;
      else ++count;
      if (count >= wait_n) break;
    }
    return count;
  }
  std::int64_t count = 0;
  std::int64_t i = static_cast<std::int64_t>(h.size()) - 1;
  const bool is_static = low.rfind("static", 0) == 0;
  while (i >= 0 && count < wait_n) {
    const int c = cat(h[static_cast<std::size_t>(i)], f);
    // A static mode passes over a result without a category: it is neither a loss nor the end of
    // the run.
    if (c == 0 && is_static) { --i; continue; }
    // Leaves entry i itself out, since the bet is judged with what was known before that spin.
    const Hist before(h.begin(), h.begin() + i);
    if (c == 0) {
      ++count;
    } else {
      const Pair p = pair_for_judging(mode, before, f);
      if (c != p.d1 && c != p.d2) ++count;
      else break;
    }
    --i;
  }
  return count;
}

}  // namespace ref

// Random histories mixing ordinary results with junk: unreadable (−1), out-of-range values and
// big-integer representatives; some drawn from only one or two categories so the long walks run.
Hist random_history(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> len(0, 60), kind(0, 19), number(0, 36);
  // 1 to 3 confine the ordinary results to that dozen: 3 gives 25 plus 0 to 11, so 25 to 36.
  const int pool = std::uniform_int_distribution<int>(0, 3)(rng);  // 0: anything, else narrowed
  Hist h(static_cast<std::size_t>(len(rng)));
  for (auto& v : h) {
    // Kinds 0 to 3 of the twenty bring in unreadable, zero, wide-range and big-integer values; the
    // other sixteen are ordinary results.
    const int k = kind(rng);
    if (k == 0) v = -1;
    else if (k == 1) v = 0;
    else if (k == 2) v = std::uniform_int_distribution<std::int64_t>(-50, 120)(rng);
    else if (k == 3) v = big_result_representative(rng() & 1, static_cast<int>(rng() % 3));
    else if (pool == 0) v = number(rng);
    else v = (pool - 1) * 12 + 1 + number(rng) % 12;  // a single dozen
  }
  return h;
}

TEST(AgainstStepByStep, RandomHistoriesAgreeAndStayInRange) {
  std::mt19937_64 rng(20261222);
  const char* modes[] = {"ftw",      "plague",   "rarest",   "slut",  "reverse_slut", "static12",
                         "static13", "static23", "First and second", "First and Third",
                         "Second and third", "ultimate", "SLUT", "FTW", "Static23", ""};
  const CyclePositions cycles{2, 1};
  for (int round = 0; round < 3000; ++round) {
    const Hist h = random_history(rng);
    const Family f = (round & 1) ? Family::dozens : Family::columns;
    SCOPED_TRACE(::testing::PrintToString(h) + ((round & 1) ? " dozens" : " columns"));
    ASSERT_EQ(last_two_winners(h, f), ref::last_two_winners(h, f));
    ASSERT_EQ(last_nonzero_category(h, f), ref::last_nonzero(h, f));
    ASSERT_EQ(rarest_pair(h, f), ref::rarest(h, f));
    // -1 and 0 are drawn too, for the rule that without a positive wait_n the count is 0.
    const std::int64_t wait_n = std::uniform_int_distribution<std::int64_t>(-1, 12)(rng);
    for (const char* m : modes) {
      for (bool use_recent : {true, false}) {
        const Pair p = pair_for_mode(m, h, f, use_recent, cycles);
        // Whatever the name and however much junk the history holds, a bet is two different
        // categories from 1 to 3.
        ASSERT_TRUE(p.d1 >= 1 && p.d1 <= 3 && p.d2 >= 1 && p.d2 <= 3 && p.d1 != p.d2) << m;
      }
      // the history walked once beforehand gives the same pair
      ASSERT_EQ(pair_for_mode(spin_rule_of(m), detail::LastSeen(h, f, h.size()), cycles),
                pair_for_mode(m, h, f, true, cycles))
          << m;
      const std::int64_t count = compute_initial_wait_count(h, m, wait_n, f);
      ASSERT_EQ(count, ref::wait_count(h, m, wait_n, f)) << m << " wait_n " << wait_n;
      ASSERT_TRUE(count >= 0 && count <= std::max<std::int64_t>(wait_n, 0)) << m;
      for (int cat = 0; cat <= 3; ++cat) {
        ASSERT_EQ(virtual_loss_for_mode(m, h, cat, f),
                  [&] { const Pair q = ref::pair_for_judging(m, h, f); return cat != q.d1 && cat != q.d2; }())
            << m << " cat " << cat;
      }
    }
  }
}

// A waiting session extends each count by the new result instead of counting the history again:
// grown one result at a time, the extended count must stay the recomputed one for every mode
// but the cycles (which must refuse), zeros, junk and long single-dozen stretches included.
TEST(ExtendWaitCount, FollowsTheRecountAsTheHistoryGrows) {
  std::mt19937_64 rng(20261226);
  const char* modes[] = {"ftw",      "plague",   "rarest",           "static12",
                         "static13", "static23", "First and second", "First and Third",
                         "Second and third", "ultimate", "FTW", "Static23", "", "slut",
                         "reverse_slut", "SLUT"};
  for (int round = 0; round < 400; ++round) {
    const Hist grown = random_history(rng);
    const Family f = (round & 1) ? Family::dozens : Family::columns;
    const std::int64_t wait_n = std::uniform_int_distribution<std::int64_t>(1, 6)(rng);
    SCOPED_TRACE(::testing::PrintToString(grown) + " wait_n " + std::to_string(wait_n));
    for (const char* m : modes) {
      const WaitJudge judge = wait_judge_of(m);
      std::int64_t count = compute_initial_wait_count(History{}, judge, wait_n, f);
      // At the top of each round count belongs to the first n results, and grown[n] is the one
      // being added.
      for (std::size_t n = 0; n < grown.size(); ++n) {
        const History before = History(grown).first(n);
        const auto next = extend_wait_count(count, before, cat_of(grown[n], f), judge, wait_n, f);
        const std::int64_t recount = compute_initial_wait_count(History(grown).first(n + 1), m, wait_n, f);
        const auto walked =
            extend_wait_count(count, detail::LastSeen(before, f, n), cat_of(grown[n], f), judge, wait_n);
        // A cycle's sequence starts at the oldest entry of its window, so a new result can move
        // the older ones to other pairs. slut with wait_n 3 has 3 losses on {30, 20, 5}; once 4 is
        // added the window is {20, 5, 4} and the count 1, which cannot be worked out from the old
        // count.
        if (judge.cycle != nullptr) {
          ASSERT_FALSE(next.has_value()) << m;
          ASSERT_FALSE(walked.has_value()) << m;
        } else {
          ASSERT_EQ(next, recount) << m << " after " << n + 1 << " results";
          ASSERT_EQ(walked, recount) << m << " after " << n + 1 << " results (walked once)";
        }
        // Keeps count true to the history for the next round, also for the cycles, which have no
        // extended value to carry on with.
        count = recount;
      }
    }
  }
}

// The positions a loop keeps as its history grows and loses its oldest entries: at every step
// those a walk of the history finds, a window dropping the oldest entries one or several at a
// time (categories leaving it with them), and the rules' answers and the waiting counts made
// from them.
TEST(LastPositions, FollowTheWalkAsTheHistoryGrowsAndDropsItsOldest) {
  std::mt19937_64 rng(20261227);
  for (int round = 0; round < 200; ++round) {
    const Hist grown = random_history(rng);
    const Family f = (round & 1) ? Family::dozens : Family::columns;
    // A small window, so that results fall out early and often; with cap 1 the newest alone can be
    // left.
    const std::size_t cap = std::uniform_int_distribution<std::size_t>(1, 8)(rng);
    const std::size_t seed = std::min(grown.size(), std::uniform_int_distribution<std::size_t>(0, 4)(rng));
    SCOPED_TRACE(::testing::PrintToString(grown) + " cap " + std::to_string(cap));
    Hist h(grown.begin(), grown.begin() + static_cast<std::ptrdiff_t>(seed));
    detail::LastPositions kept;
    kept.reset(h, f);
    // Runs one step past the last result, so the checks also cover the state after the final
    // append and drop. The break in the middle keeps grown[n] in range.
    for (std::size_t n = seed; n <= grown.size(); ++n) {
      const detail::LastSeen walked(h, f, h.size()), from_kept = kept.seen(h);
      for (int c = 1; c <= 3; ++c) ASSERT_EQ(from_kept.pos(c), walked.pos(c)) << "category " << c;
      ASSERT_EQ(from_kept.ftw_pair(), last_two_winners(h, f));
      ASSERT_EQ(from_kept.rarest(), rarest_pair(h, f));
      ASSERT_EQ(from_kept.last_category(), last_nonzero_category(h, f));
      // 60 is the longest history random_history makes, so with that wait_n the count can run back
      // through the whole window, while 1 and 3 cut it short.
      for (const char* m : {"ftw", "plague", "rarest", "static13", "slut", "FTW"})
        for (const std::int64_t wait_n : {1, 3, 60})
          ASSERT_EQ(compute_initial_wait_count(h, wait_judge_of(m), wait_n, f, &from_kept),
                    compute_initial_wait_count(h, m, wait_n, f))
              << m << " wait_n " << wait_n;
      if (n == grown.size()) break;
      h.push_back(grown[n]);
      // The size passed already counts the new result, so the push_back has to come first.
      kept.appended(grown[n], h.size());
      // past the cap, now and then down to a third of it at once
      const std::size_t keep = n % 5 == 0 ? std::max<std::size_t>(1, cap / 3) : cap;
      if (h.size() > cap) {
        // With cap 8, nine results and n a multiple of 5, keep is 2 and seven results go at once.
        // kept must be told the same number that was erased from h, or its positions would no
        // longer match a walk of what is left.
        const std::size_t dropped = h.size() - keep;
        h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(dropped));
        kept.dropped_oldest(dropped);
      }
    }
  }
}

}  // namespace
}  // namespace kelvane::analysis
