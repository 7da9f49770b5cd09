// The native lean table: payouts, refusals, the true balance's peak and drawdown, the shown
// results of a stream or a recording, and the chunk's figures of each session.
#include <gtest/gtest.h>

#include <vector>

#include "lab_chunk.hpp"
#include "lab_table.hpp"
#include "session_stream.hpp"

namespace kelvane::lab {
namespace {

// Session 0 of a run seeded 1 shows 31 32 21 7 36 5 5 34 20 30 22 35 33, then spins 28, 26, 22.
LabTable seated(Num balance = Num::of_int(100)) {
  // start_session is given session 0's own stream, so each test that calls this sees the same
  // shown results and the same spins. figures() counts in cents: a balance of 100 reads 10000.
  LabTable table;
  table.start_session(balance, session_stream(1, 0));
  return table;
}

// result_check counts back from the newest result, starting at 1. With 13 results shown, 33 is at
// 1 and 31 at 13, while 0 and 14 fall outside and give nullopt. The spin of 28 then takes place 1
// and moves 33 to 2.
TEST(LabTable, AStreamShowsItsFirstResultsThenSpinsTheRest) {
  LabTable table = seated();
  EXPECT_EQ(table.result_check(1), 33);
  EXPECT_EQ(table.result_check(13), 31);
  EXPECT_EQ(table.result_check(14), std::nullopt);
  EXPECT_EQ(table.result_check(0), std::nullopt);
  table.bet_time_closed();
  EXPECT_EQ(table.result_check(1), 28);
  EXPECT_EQ(table.result_check(2), 33);
}

// Five clicks of 1 and one of 0.5 come to 550 cents, taken from the balance at the click, so it
// reads 9450 before the spin. What 28 pays back includes the stake: 300 + 300 + 600 + 100 = 1300,
// which gives 10750, also the new peak.
TEST(LabTable, EveryKindOfAreaIsPaidAtTheHousesOdds) {
  // 28 is in the third dozen, the first column, double street 9 and black.
  LabTable table = seated();
  table.click_at_base_unit(Num::of_int(1));
  table.click_on_twelve(3);   // 1 -> 3
  table.click_on_twelve(1);   // lost
  table.click_on_column(1);   // 1 -> 3
  table.click_on_six(9);      // 1 -> 6
  table.click_on_six(11);     // lost
  table.click_at_base_unit(Num::of_float(0.5));
  table.click_on_black();     // 0.5 -> 1
  EXPECT_EQ(table.figures().balance, 9450);
  table.bet_time_closed();
  const TableFigures& f = table.figures();
  EXPECT_EQ(f.balance, 9450 + 300 + 300 + 600 + 100);
  EXPECT_EQ(f.staked, 550);
  EXPECT_EQ(f.max_area, 100);
  EXPECT_EQ(f.max_total, 550);
  EXPECT_EQ(f.spins, 1);
  EXPECT_EQ(f.peak, 10750);
}

TEST(LabTable, RefusedClicksLeaveTheLayoutAndAreCounted) {
  // Maxima: double street 6, dozen or column 2, black 1.
  TableSetup setup;
  setup.maxima = {Num::of_int(100), Num::of_int(200), Num::of_int(300), Num::of_int(400),
                  Num::of_int(6),   Num::of_int(2),   Num::of_int(1)};
  LabTable table(setup);
  table.start_session(Num::of_int(3), session_stream(1, 0));
  table.click_on_twelve(1);                   // no chip chosen
  table.click_at_base_unit(Num::of_int(2));
  table.click_on_twelve(1);
  table.click_on_twelve(1);                   // past the balance (1 left)
  table.click_at_double();                    // past the maximum and the balance
  table.click_at_base_unit(Num::of_float(1.0));
  table.click_on_black();
  table.click_on_black();                     // past black's maximum
  EXPECT_EQ(table.figures().refused, 4);
  EXPECT_EQ(table.figures().balance, 0);
  // One undo takes back both the 2 on the dozen and the 1 on black, from 0 to 300 cents, so a
  // second call finds nothing and throws.
  table.click_at_undo();                      // everything back
  EXPECT_EQ(table.figures().balance, 300);
  EXPECT_THROW(table.click_at_undo(), NothingToUndo);
  // 3 is not among the chips. The call that throws leaves the earlier chip of 1 chosen: the last
  // click on black below takes 300 to 200.
  EXPECT_THROW(table.click_at_base_unit(Num::of_int(3)), std::invalid_argument);
  EXPECT_THROW(table.click_on_six(2), std::invalid_argument);
  table.bet_time_closed();
  table.click_on_black();                     // betting closed
  EXPECT_EQ(table.figures().refused, 5);
  table.can_I_bet();
  table.click_on_black();
  EXPECT_EQ(table.figures().balance, 200);
}

TEST(LabTable, DoubleDoublesEveryAreaAndTheDrawdownRunsFromThePeak) {
  LabTable table = seated();
  table.click_at_base_unit(Num::of_int(5));
  table.click_on_twelve(1);
  table.click_on_column(2);
  table.click_at_double();                    // 10 on each
  table.bet_time_closed();                    // 28: both lost
  EXPECT_EQ(table.figures().balance, 8000);
  EXPECT_EQ(table.figures().drawdown, 2000);
  table.can_I_bet();
  // The chip of 5 is still chosen after the spin, and 26 pays back 15: 8000 - 500 + 1500 = 9000.
  // The drawdown is taken from settled balances: with this 5 laid out the balance is 7500, 2500
  // under the peak, yet the figure stays at 2000.
  table.click_on_twelve(3);
  table.bet_time_closed();                    // 26: won 10
  EXPECT_EQ(table.figures().balance, 9000);
  EXPECT_EQ(table.figures().peak, 10000);
  EXPECT_EQ(table.figures().drawdown, 2000);
  EXPECT_EQ(table.figures().max_area, 1000);
}

// The flag is set by max_bets and cleared by the next spin or the next session. In the chunk test
// below, a session that stops right after max_bets is given limit 2.
TEST(LabTable, TheMaximaAskedAndNoSpinSinceTellTheTableMaximum) {
  LabTable table = seated();
  table.max_bets();
  EXPECT_TRUE(table.figures().asked_maxima);
  table.bet_time_closed();
  EXPECT_FALSE(table.figures().asked_maxima);
  table.max_bets();
  table.start_session(Num::of_int(100), session_stream(1, 1));
  EXPECT_FALSE(table.figures().asked_maxima);
}

// The answers are compared by address, so the second question must return the stored plan, with 18
// and 18.0 counting as one amount. bets holds places in get_base_units(), not values: 18 on 2
// areas is 9 each, chip 2 doubled to 4 and then 5.
TEST(LabTable, PlansAreRememberedPerAmount) {
  LabTable table;
  const Plan& plan = table.optimize_bet_placement(2, Num::of_int(18));
  EXPECT_FALSE(plan.old_way);
  EXPECT_EQ(&plan, &table.optimize_bet_placement(2, Num::of_float(18.0)));
  EXPECT_EQ(table.get_base_units()[plan.bets[0]], Num::of_int(2));
  const Combination& c = table.find_best_combination(Num::of_float(1.7));
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(&c, &table.find_best_combination(Num::of_float(1.7)));
}

TEST(LabTable, TheSpinCapStopsASession) {
  TableSetup setup;
  setup.max_spins = 2;
  LabTable table(setup);
  table.start_session(Num::of_int(100), session_stream(1, 0));
  table.bet_time_closed();
  table.can_I_bet();
  table.bet_time_closed();
  table.can_I_bet();
  EXPECT_THROW(table.bet_time_closed(), SessionCapped);
}

// Of the 15 results 13 are shown at the start, so played() is already 13 and two are left to spin.
// The second session does not go back: it shows 14 as the newest, spins 15, and the spin after
// that throws.
TEST(LabTable, ARecordingShowsItsFirstResultsAndCarriesOnAcrossSessions) {
  TableSetup setup;
  setup.recording = std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  LabTable table(setup);
  table.start_session(Num::of_int(100));
  EXPECT_EQ(table.result_check(1), 13);
  EXPECT_EQ(table.played(), 13);
  table.bet_time_closed();
  table.start_session(Num::of_int(100));      // the next session sees the same display
  EXPECT_EQ(table.result_check(1), 14);
  table.can_I_bet();
  table.bet_time_closed();
  table.can_I_bet();
  EXPECT_THROW(table.bet_time_closed(), RecordingEnded);

  setup.recording = std::vector<std::uint8_t>{7, 8};
  LabTable short_one(setup);
  EXPECT_EQ(short_one.result_check(2), 7);
  EXPECT_EQ(short_one.result_check(3), std::nullopt);
}

TEST(LabChunk, EachSessionsFiguresAndWhichLimitStoppedIt) {
  TableSetup setup;
  setup.max_spins = 3;
  LabTable table(setup);
  // Sessions: one bet of 10 on the first dozen then Lost; a stop at the table maximum; a
  // session that never ends.
  int session = 0;
  // The counter picks the script, so play_chunk has to call this once per session and in order.
  // The default branch has no exit of its own: it is left by the SessionCapped that
  // bet_time_closed throws once the three allowed spins are used up.
  auto play = [&](LabTable& t, SessionEnd& end) {
    switch (session++) {
      case 0:
        t.click_at_base_unit(Num::of_int(10));
        t.click_on_twelve(1);
        t.bet_time_closed();
        end = {"Lost", Num::of_float(t.figures().balance / 100.0), {0, 1}, {}};
        break;
      case 1:
        t.max_bets();
        end = {"Table Limit", Num::of_int(100), {0}, {}};
        break;
      default:
        for (;;) {
          t.can_I_bet();
          t.bet_time_closed();
        }
    }
  };
  ChunkSettings settings;
  settings.seed = 1;
  settings.first = 0;
  settings.count = 3;
  settings.sample_paths = 1;
  const ChunkResult r = play_chunk(table, settings, play);
  // The capped third session has no entry in these vectors and shows in capped instead. Lost gives
  // ending 1 and Table Limit ending 2.
  EXPECT_EQ(r.index, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(r.ending, (std::vector<std::int8_t>{1, 2}));
  EXPECT_EQ(r.limit, (std::vector<std::int8_t>{0, 2}));
  EXPECT_EQ(r.result, (std::vector<std::int64_t>{-1000, 0}));
  EXPECT_EQ(r.staked, (std::vector<std::int64_t>{1000, 0}));
  EXPECT_EQ(r.spins, (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(r.drawdown, (std::vector<std::int64_t>{1000, 0}));
  EXPECT_EQ(r.capped, 1);
  EXPECT_EQ(r.mismatches, 0);
  EXPECT_EQ(r.paths.size(), 1u);
}

TEST(LabTable, ARepeatedQuestionGetsTheAnswerAFreshTableGives) {
  // The last two answers are kept: each must serve its own areas and amount (or chip) only, the
  // two asked in turn, a third pushing the older out.
  LabTable table, fresh;
  const auto same = [](const Plan& a, const Plan& b) {
    return a.old_way == b.old_way && a.bets == b.bets && a.doubles == b.doubles;
  };
  // Runs through the cases of a two-answer memory: the same question again, 1 and 2 areas in turn
  // at 0.4, a new amount of 2 pushing one of them out before it is asked again, and 3 followed by
  // 3.0.
  for (const auto& [areas, total] : std::vector<std::pair<std::int64_t, Num>>{
           {2, Num::of_float(0.4)}, {2, Num::of_float(0.4)}, {1, Num::of_float(0.4)},
           {2, Num::of_float(0.4)}, {1, Num::of_float(0.4)}, {2, Num::of_int(2)},
           {1, Num::of_float(0.4)}, {2, Num::of_float(0.4)}, {2, Num::of_int(3)},
           {2, Num::of_float(3.0)}, {1, Num::of_float(0.6)}, {2, Num::of_int(2)}}) {
    LabTable once;
    EXPECT_TRUE(same(table.optimize_bet_placement(areas, total),
                     once.optimize_bet_placement(areas, total)))
        << areas << " areas, " << text_of(total);
  }
  for (const Num amount : {Num::of_float(0.6), Num::of_float(0.6), Num::of_int(7),
                           Num::of_float(0.6), Num::of_int(7), Num::of_float(0.1),
                           Num::of_int(7), Num::of_float(0.6)})
    EXPECT_EQ(table.find_best_combination(amount), fresh.find_best_combination(amount))
        << text_of(amount);
  // Each chip clicked on black stakes its own value, whichever was asked before it (an int and
  // the equal float are the same chip).
  table.start_session(Num::of_int(1000));
  // No spin comes between the clicks, so earlier bets stay on black and the difference in balance
  // is the last click alone.
  for (const auto& [chip, cents] : std::vector<std::pair<Num, std::int64_t>>{
           {Num::of_float(0.1), 10}, {Num::of_int(1), 100}, {Num::of_float(0.1), 10},
           {Num::of_int(1), 100}, {Num::of_float(1.0), 100}, {Num::of_int(5), 500},
           {Num::of_float(0.1), 10}, {Num::of_int(1), 100}}) {
    const std::int64_t before = table.figures().balance;
    table.click_at_base_unit(chip);
    table.click_on_black();
    EXPECT_EQ(before - table.figures().balance, cents) << text_of(chip);
  }
  EXPECT_THROW(table.click_at_base_unit(Num::of_float(0.2)), std::invalid_argument);
}

}  // namespace
}  // namespace kelvane::lab
