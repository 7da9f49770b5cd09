// The waiting phase and the ultimate mode's switching, over short dozens histories.
#include "session/session_waiting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kelvane::session {
namespace {

using analysis::CyclePositions;
using analysis::Family;

// Builds settings for the dozens family. The flag ultimate_enabled needs both the mode "ultimate"
// and a non-empty list, and it is worked out from the members because both parameters have been
// moved from by then.
WaitSettings settings(std::string mode, std::int64_t wait_n, std::vector<std::string> ult = {}) {
  WaitSettings s;
  s.mode = std::move(mode);
  s.ultimate_modes = std::move(ult);
  s.ultimate_enabled = s.mode == "ultimate" && !s.ultimate_modes.empty();
  s.wait_n = wait_n;
  s.family = Family::dozens;
  return s;
}

// Sets up a phase partway through, so a case can begin with losses already counted: state(true, 2)
// is waiting with two behind it. The list of per-mode counts matters to the ultimate cases; the
// others leave it empty.
WaitState state(bool waiting, std::int64_t count = 0,
                std::vector<std::pair<std::string, std::int64_t>> counts = {},
                std::optional<std::string> active = std::nullopt) {
  WaitState w;
  w.waiting_phase = waiting;
  w.wait_loss_count = count;
  w.ultimate_wait_counts = std::move(counts);
  w.ultimate_active_mode = std::move(active);
  return w;
}

int dozen(std::int64_t r) { return analysis::cat_of(r, Family::dozens); }

// Feeds waiting results one by one, as the loop does: judge, then extend the history.
Lines feed(const WaitSettings& s, WaitState& w, CyclePositions& c, std::vector<std::int64_t>& recent,
           std::initializer_list<std::int64_t> results) {
  Lines all;
  for (std::int64_t r : results) {
    // Taken afresh for each result, since the update before may have changed the state the mode is
    // derived from. The std::string is a copy of its own, so it stays valid while waiting_update
    // changes w.
    const std::string eff(effective_mode(s, w));
    for (auto& l : waiting_update(s, w, c, recent, r, std::to_string(r), dozen(r), eff)) all.push_back(l);
    // Must follow the update: a result is judged against the bets that the earlier history gives,
    // so pushing it first would let it influence its own verdict.
    recent.push_back(r);
  }
  return all;
}

// With wait_n 3 the count climbs 0, 1, 2, 3 and the third loss ends the phase. The log line still
// shows 3, while the stored count is back at 0 by the time the call returns.
TEST(WaitingUpdate, FtwThreeVirtualLossesStartBetting) {
  auto s = settings("ftw", 3);
  WaitState w = state(true);
  CyclePositions c;
  std::vector<std::int64_t> recent;
  EXPECT_EQ(feed(s, w, c, recent, {30, 20, 5}),
            (Lines{"[KLV] WAIT UPDATE: mode=ftw, prev_wait_loss=0, new_wait_loss=1, r=30",
                   "[KLV] WAIT UPDATE: mode=ftw, prev_wait_loss=1, new_wait_loss=2, r=20",
                   "[KLV] WAIT UPDATE: mode=ftw, prev_wait_loss=2, new_wait_loss=3, r=5",
                   "[KLV] WAIT DONE: reached wait_n consecutive virtual losses -> start real betting."}));
  EXPECT_FALSE(w.waiting_phase);
  EXPECT_EQ(w.wait_loss_count, 0);
}

// A win drops the count to 0 whatever it was. A zero depends on the mode: ftw counts it as a loss
// (0 to 1), while static12 leaves the count where it stood (2 stays 2).
TEST(WaitingUpdate, VirtualWinResetsAndZerosDependOnTheMode) {
  auto s = settings("ftw", 5);
  WaitState w = state(true);
  CyclePositions c;
  std::vector<std::int64_t> recent;
  feed(s, w, c, recent, {30, 20});  // two losses
  // ftw now bets (2, 3): 25 is a virtual win
  EXPECT_EQ(feed(s, w, c, recent, {25}),
            Lines{"[KLV] WAIT UPDATE: mode=ftw, prev_wait_loss=2, new_wait_loss=0, r=25"});
  EXPECT_EQ(feed(s, w, c, recent, {0}),
            Lines{"[KLV] WAIT UPDATE: mode=ftw, prev_wait_loss=0, new_wait_loss=1, r=0"});

  auto st = settings("static12", 5);
  // Starts at two losses so that an untouched count can be told from a reset one; from 0 both
  // would print the same line.
  WaitState ws = state(true, 2);
  std::vector<std::int64_t> r2;
  EXPECT_EQ(feed(st, ws, c, r2, {0}),
            Lines{"[KLV] WAIT UPDATE: mode=static12, prev_wait_loss=2, new_wait_loss=2, r=0"});
}

// The realignment line comes between the count and WAIT DONE, so betting starts from the new
// position. The positions expected here for wait_n 2, 3 and 4 are 2, 0 and 1, which is wait_n
// modulo three.
TEST(WaitingUpdate, SlutRealignsBeforeWaitDone) {
  auto s = settings("slut", 2);
  WaitState w = state(true, 1);
  // Begins at 1, so the 2 expected at the end shows that the index really moved.
  CyclePositions c{.slut_idx = 1};
  std::vector<std::int64_t> recent{5};
  // slut with one entry before: position 1, (1, 3): 20 is a loss
  EXPECT_EQ(feed(s, w, c, recent, {20}),
            (Lines{"[KLV] WAIT UPDATE: mode=slut, prev_wait_loss=1, new_wait_loss=2, r=20",
                   "[KLV] SLUT idx reset when non-ultimate reaches wait_n to 2 (wait_n=2)",
                   "[KLV] WAIT DONE: reached wait_n consecutive virtual losses -> start real betting."}));
  EXPECT_EQ(c.slut_idx, 2);
}

// With wait_n 1 a single loss makes both modes ready on the same spin. Both counts are updated and
// logged before a mode is picked, and the first in the list wins, so reordering ultimate_modes
// changes the outcome.
TEST(WaitingUpdate, UltimateTieGoesToListOrder) {
  auto s = settings("ultimate", 1, {"ftw", "plague"});
  WaitState w = state(true, 0, {{"ftw", 0}, {"plague", 0}});
  CyclePositions c;
  std::vector<std::int64_t> recent;
  EXPECT_EQ(feed(s, w, c, recent, {30}),
            (Lines{"[KLV] ULT WAIT UPDATE: mode=ftw, prev=0, new=1",
                   "[KLV] ULT WAIT UPDATE: mode=plague, prev=0, new=1",
                   "[KLV] ULTIMATE: mode 'ftw' reached wait_n -> start real betting."}));
  // Comparing an optional with a plain value is true only when it holds something, so this also
  // checks that a mode has been set.
  EXPECT_EQ(w.ultimate_active_mode, "ftw");
  EXPECT_FALSE(w.waiting_phase);
  EXPECT_EQ(recent, (std::vector<std::int64_t>{30}));  // the update itself left the history alone
}

// All three numbers lie in the second dozen, which leaves ftw at 0 and gives plague the 2 losses
// that wait_n asks for. The active mode therefore moves from ftw to plague with no waiting in
// between.
TEST(ReentryAfterWin, UltimateImmediateTrigger) {
  auto s = settings("ultimate", 2, {"ftw", "plague"});
  WaitState w = state(false, 0, {}, "ftw");
  CyclePositions c;
  const std::vector<std::int64_t> recent{13, 17, 20};
  EXPECT_EQ(reenter_after_win(s, w, c, recent),
            (Lines{"[KLV] WIN: Ultimate reset; new wait counts = {'ftw': 0, 'plague': 2}",
                   "[KLV] Ultimate: history already triggers mode='plague' -> start real betting immediately."}));
  EXPECT_EQ(w.ultimate_active_mode, "plague");
  EXPECT_FALSE(w.waiting_phase);
  EXPECT_EQ(w.wait_loss_count, 0);
}

TEST(ReentryAfterWin, ImmediateTriggerRealignsACycleModeOnThisOccasion) {
  // Each history ends in four virtual losses for its cycle mode, judged from the oldest of them.
  struct Case { const char* mode; std::vector<std::int64_t> recent; Lines lines; };
  // Traced for slut: the dozens are 3, 2, 1, 3. Position 0 misses the third, position 1 the
  // second, position 2 the first, then position 0 misses the third again. Four steps through a
  // cycle of three leave the index at 1. The reverse_slut row does the same with dozens 1, 2, 3,
  // 1.
  const Case cases[] = {
      {"slut", {30, 20, 5, 30},
       {"[KLV] WIN: Ultimate reset; new wait counts = {'slut': 4}",
        "[KLV] SLUT idx reset on WIN immediate trigger to 1 (wait_n=4)",
        "[KLV] Ultimate: history already triggers mode='slut' -> start real betting immediately."}},
      {"reverse_slut", {5, 20, 30, 5},
       {"[KLV] WIN: Ultimate reset; new wait counts = {'reverse_slut': 4}",
        "[KLV] REVERSE_SLUT idx reset on WIN immediate trigger to 1 (wait_n=4)",
        "[KLV] Ultimate: history already triggers mode='reverse_slut' -> start real betting immediately."}},
  };
  for (const Case& k : cases) {
    auto s = settings("ultimate", 4, {k.mode});
    WaitState w = state(false, 0, {}, k.mode);
    CyclePositions c;
    EXPECT_EQ(reenter_after_win(s, w, c, k.recent), k.lines) << k.mode;
    // Picks the index that belongs to the mode under check. The name is wrapped in std::string
    // because comparing two char pointers would compare addresses, not text.
    EXPECT_EQ(std::string(k.mode) == "slut" ? c.slut_idx : c.rev_slut_idx, 1) << k.mode;
    EXPECT_FALSE(w.waiting_phase) << k.mode;
  }
}

// Unlike the ultimate mode, a single mode goes back to waiting after a win even with its count at
// wait_n. The count also stops there: {30, 20, 5} gives 2 with wait_n 2, but 3 in the starting
// case with wait_n 3.
TEST(ReentryAfterWin, NonUltimateWaitsEvenWhenTheCountIsReached) {
  auto s = settings("ftw", 2);
  WaitState w = state(false);
  CyclePositions c;
  const std::vector<std::int64_t> recent{30, 20, 5};
  EXPECT_EQ(reenter_after_win(s, w, c, recent),
            Lines{"[KLV] WIN: recomputed wait_loss_count=2 for mode=ftw from history tail."});
  EXPECT_TRUE(w.waiting_phase);
  EXPECT_EQ(w.wait_loss_count, 2);
}

// Each block has its own WaitState, and the two where a slut index is reset have their own
// CyclePositions too, so no block depends on what an earlier one left behind.
TEST(StartingPhase, TheFiveStates) {
  CyclePositions c;
  {  // wait_n 0: bets at once, nothing printed
    WaitState w;
    EXPECT_TRUE(decide_starting_phase(settings("ftw", 0), w, c, {}, true).empty());
    EXPECT_FALSE(w.waiting_phase);
  }
  {  // other mode, seed short of wait_n
    WaitState w;
    const std::vector<std::int64_t> seed{30, 20};
    EXPECT_EQ(decide_starting_phase(settings("ftw", 3), w, c, seed, true),
              Lines{"[KLV] Initial wait_loss_count from seed = 2 (wait_n=3)"});
    EXPECT_TRUE(w.waiting_phase);
    EXPECT_EQ(w.wait_loss_count, 2);
  }
  {  // slut, seed already holds three virtual losses
    // At the start a single mode may bet at once when the seed meets wait_n, which
    // reenter_after_win does not allow. The printed count is 3, but the stored one ends at 0.
    WaitState w;
    CyclePositions cs;
    const std::vector<std::int64_t> seed{30, 20, 5};
    EXPECT_EQ(decide_starting_phase(settings("slut", 3), w, cs, seed, true),
              (Lines{"[KLV] Initial wait_loss_count from seed = 3 (wait_n=3)",
                     "[KLV] SLUT idx reset on seed (non-ultimate) to 0 (wait_n=3)",
                     "[KLV] Seed history already meets wait_n -> starting betting immediately (no waiting dummies)."}));
    EXPECT_FALSE(w.waiting_phase);
    EXPECT_EQ(w.wait_loss_count, 0);
  }
  {  // ultimate, a listed mode already ready
    WaitState w;
    // An index of 2 beforehand makes the expected 0 evidence of a reset and not of a starting
    // value.
    CyclePositions cs{.slut_idx = 2};
    const std::vector<std::int64_t> seed{30, 20, 5};
    EXPECT_EQ(decide_starting_phase(settings("ultimate", 3, {"slut", "rarest"}), w, cs, seed, true),
              (Lines{"[KLV] Ultimate initial wait counts: {'slut': 3, 'rarest': 0}",
                     "[KLV] SLUT idx reset on initial seed to 0 (wait_n=3)",
                     "[KLV] Ultimate: seed already picked mode='slut', start betting."}));
    EXPECT_EQ(w.ultimate_active_mode, "slut");
    EXPECT_FALSE(w.waiting_phase);
    EXPECT_EQ(cs.slut_idx, 0);
  }
  {  // ultimate, nothing ready: waits with its per-mode counts
    WaitState w;
    // The count runs back from the end of the history, so the final 31, a virtual win for ftw,
    // brings it to 0 whatever came before.
    const std::vector<std::int64_t> seed{5, 17, 30, 31};
    EXPECT_EQ(decide_starting_phase(settings("ultimate", 3, {"ftw"}), w, c, seed, true),
              Lines{"[KLV] Ultimate initial wait counts: {'ftw': 0}"});
    EXPECT_TRUE(w.waiting_phase);
    EXPECT_FALSE(w.ultimate_active_mode);
  }
}

// A waiting session's counts, result by result, against the counts made over the history itself:
// listed modes (some seeds starting the betting at once), each spin's update extending them, the
// entries read by position once a recount has put them in list order. The same updates with
// the entries looked up by name must give the same lines and counts.
TEST(WaitingUpdate, UltimateCountsFollowTheRecountAsTheHistoryGrows) {
  // A fixed seed makes a failing round repeatable. The shuffle and the distributions may draw
  // differently under another standard library, so the rounds are not the same everywhere.
  std::mt19937_64 rng(20261226);
  const std::vector<std::string> pool{"ftw", "plague", "rarest", "slut", "static12",
                                      "Second and third", "reverse_slut", "FTW"};
  std::uniform_int_distribution<std::int64_t> number(0, 36), wait(1, 4);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> modes = pool;
    std::shuffle(modes.begin(), modes.end(), rng);
    // Lists of one, two or three modes in turn. Cutting down a shuffled pool keeps the names
    // distinct, which the assertion on distinct_modes relies on; "ftw" and "FTW" count as
    // different names.
    modes.resize(static_cast<std::size_t>(1 + round % 3));
    auto s = settings("ultimate", wait(rng), modes);
    resolve_judges(s);
    ASSERT_TRUE(s.distinct_modes);
    // Copied after resolve_judges, so the two settings differ in the one flag and any difference
    // in the results comes from the way entries are found.
    auto by_name = s;
    by_name.distinct_modes = false;  // the entries looked up by name
    std::vector<std::int64_t> recent;
    // Five numbers against a wait_n of at most 4, so a seed can be long enough to start the
    // betting; the spin loop below then does not run at all.
    for (int k = 0; k < 5; ++k) recent.push_back(number(rng));
    SCOPED_TRACE(::testing::PrintToString(modes) + " wait_n " + std::to_string(s.wait_n) +
                 " seed " + ::testing::PrintToString(recent));
    WaitState w, w2;
    CyclePositions c, c2;
    decide_starting_phase(s, w, c, recent, true);
    decide_starting_phase(by_name, w2, c2, recent, true);
    for (int spin = 0; spin < 40 && w.waiting_phase; ++spin) {
      const std::int64_t r = number(rng);
      // The recount needs the history with the new result in it, while waiting_update must get it
      // without. Keeping grown apart lets both be used in the same spin.
      std::vector<std::int64_t> grown = recent;
      grown.push_back(r);
      const std::vector<std::int64_t> before = recent;
      const analysis::detail::LastSeen seen(recent, Family::dozens, recent.size());
      // The LastSeen built over the same history is passed on even spins and left null on odd
      // ones. Both ways must give the counts of the full recount.
      const Lines lines = waiting_update(s, w, c, recent, r, std::to_string(r), dozen(r), "ultimate",
                                         true, spin % 2 == 0 ? &seen : nullptr);
      ASSERT_EQ(recent, before);  // handed back unchanged
      ASSERT_EQ(w.ultimate_wait_counts.size(), modes.size());
      std::optional<std::string> ready;
      for (std::size_t i = 0; i < modes.size(); ++i) {
        const std::int64_t want =
            analysis::compute_initial_wait_count(grown, modes[i], s.wait_n, Family::dozens);
        ASSERT_EQ(w.ultimate_wait_counts[i], std::make_pair(modes[i], want)) << "spin " << spin;
        // Keeps the first ready mode in list order, the same tie rule the session follows. The
        // entries are compared on the spin that ends the waiting too, so they must still hold
        // their final counts then.
        if (!ready && want >= s.wait_n) ready = modes[i];
      }
      ASSERT_EQ(w.waiting_phase, !ready);
      if (ready) {
        ASSERT_EQ(w.ultimate_active_mode, ready);
      }
      // Has to run before the result is pushed, as both sessions judge r against the same earlier
      // history.
      ASSERT_EQ(waiting_update(by_name, w2, c2, recent, r, std::to_string(r), dozen(r), "ultimate"),
                lines);
      ASSERT_EQ(w2.ultimate_wait_counts, w.ultimate_wait_counts);
      recent.push_back(r);
    }
  }
}

// A session's recounts after its wins, result by result, against the counts made over the
// history itself: waiting spins update the counts, each betting spin is taken as a win and
// recounts them. The entries a recount finds already listed take the counts in place; the same
// recount from entries of other names (rebuilt) must give the same lines and state.
TEST(ReentryAfterWin, UltimateRecountsFollowTheHistory) {
  std::mt19937_64 rng(20261227);
  const std::vector<std::string> pool{"ftw", "plague", "rarest", "slut", "static12",
                                      "Second and third", "reverse_slut", "FTW"};
  std::uniform_int_distribution<std::int64_t> number(0, 36), wait(1, 4);
  int wins = 0;  // over all rounds
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> modes = pool;
    std::shuffle(modes.begin(), modes.end(), rng);
    modes.resize(static_cast<std::size_t>(1 + round % 3));
    auto s = settings("ultimate", wait(rng), modes);
    resolve_judges(s);
    std::vector<std::int64_t> recent;
    for (int k = 0; k < 4; ++k) recent.push_back(number(rng));
    SCOPED_TRACE(::testing::PrintToString(modes) + " wait_n " + std::to_string(s.wait_n) +
                 " seed " + ::testing::PrintToString(recent));
    WaitState w;
    CyclePositions c;
    decide_starting_phase(s, w, c, recent, true);
    for (int spin = 0; spin < 60; ++spin) {
      const std::int64_t r = number(rng);
      if (w.waiting_phase) {
        waiting_update(s, w, c, recent, r, std::to_string(r), dozen(r), "ultimate");
        recent.push_back(r);
        continue;
      }
      // Here the result goes in before the call, the reverse of the waiting branch:
      // reenter_after_win counts over a history that already includes the winning spin.
      recent.push_back(r);  // a winning real bet
      ++wins;
      WaitState rebuilt = w;
      // Keeps the number of entries but gives them a wrong name and a stale count of 7, so a
      // recount that trusted the size alone, or kept old values, would show up in the comparisons
      // below.
      rebuilt.ultimate_wait_counts.assign(modes.size(), {"other", 7});
      // Copied before the first call, which may move a cycle index; the second recount has to
      // start from the same positions.
      CyclePositions c2 = c;
      const analysis::detail::LastSeen seen(recent, Family::dozens, recent.size());
      const Lines lines = reenter_after_win(s, w, c, recent, true, spin % 2 == 0 ? &seen : nullptr);
      ASSERT_EQ(reenter_after_win(s, rebuilt, c2, recent), lines) << "spin " << spin;
      ASSERT_EQ(w.ultimate_wait_counts, rebuilt.ultimate_wait_counts);
      ASSERT_EQ(w.ultimate_active_mode, rebuilt.ultimate_active_mode);
      // counts_over must equal the history length after a recount, and counts_listed must be set,
      // marking the entries as matching the list for the updates that follow.
      ASSERT_EQ(w.counts_over, recent.size());
      ASSERT_TRUE(w.counts_listed);
      std::optional<std::string> ready;
      for (std::size_t i = 0; i < modes.size(); ++i) {
        const std::int64_t want =
            analysis::compute_initial_wait_count(recent, modes[i], s.wait_n, Family::dozens);
        ASSERT_EQ(w.ultimate_wait_counts[i], std::make_pair(modes[i], want)) << "spin " << spin;
        if (!ready && want >= s.wait_n) ready = modes[i];
      }
      ASSERT_EQ(w.waiting_phase, !ready);
      ASSERT_EQ(c.slut_idx, c2.slut_idx);
      ASSERT_EQ(c.rev_slut_idx, c2.rev_slut_idx);
    }
  }
  // Makes sure the random rounds really reached the recount often enough; without it, sessions
  // that stayed in the waiting phase would pass having compared nothing.
  EXPECT_GT(wins, 2000);
}

TEST(WaitingUpdate, ARepeatedNameReadsTheEntryOfItsName) {
  // (The set-up never lists a mode twice.) The second "ftw" finds the first entry, already
  // updated, as every lookup by name would.
  auto s = settings("ultimate", 3, {"ftw", "ftw"});
  resolve_judges(s);
  WaitState w;
  CyclePositions c;
  std::vector<std::int64_t> recent;
  decide_starting_phase(s, w, c, recent, true);
  // The first pass takes the entry from 0 to 1. The second reads that 1 as prev, not the 0 in its
  // own entry, and its new count is still 1, so one result is not counted twice.
  EXPECT_EQ(feed(s, w, c, recent, {30}),
            (Lines{"[KLV] ULT WAIT UPDATE: mode=ftw, prev=0, new=1",
                   "[KLV] ULT WAIT UPDATE: mode=ftw, prev=1, new=1"}));
}

}  // namespace
}  // namespace kelvane::session
