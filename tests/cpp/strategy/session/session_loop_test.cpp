// The session loop through a fake table: where it stops before a bet, what a refused click does,
// and how the waiting phase hands over to real betting.
#include "session/session_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "fake_host.hpp"
#include "session/session_log.hpp"
#include "session/session_state.hpp"

namespace kelvane::session {
namespace {

using testing::FakeHost;
using testing::Interrupt;
using testing::OrdinaryError;
using analysis::History;

Num I(std::int64_t v) { return Num::of_int(v); }
Num F(double v) { return Num::of_float(v); }

SessionOptions options(std::string mode, std::int64_t wait_n = 0,
                       std::vector<std::string> ultimate = {}) {
  SessionOptions o;
  o.mode = o.mode_raw = std::move(mode);
  o.wait_n = wait_n;
  o.ultimate_modes = std::move(ultimate);
  o.ultimate_enabled = o.mode == "ultimate" && !o.ultimate_modes.empty();
  return o;
}

std::ptrdiff_t first(const std::vector<std::string>& calls, std::string_view prefix) {
  const auto it = std::find_if(calls.begin(), calls.end(),
                               [&](const std::string& c) { return c.starts_with(prefix); });
  return it == calls.end() ? -1 : it - calls.begin();
}

TEST(SessionLoop, StopsBeforeABetWithoutTouchingTheTable) {
  struct Case {
    const char* why;
    MoneyFrame frame;
    double dozen_maximum;
    const char* outcome;
    bool maxima_asked;
  };
  // A base unit of 1 stakes 1 on each dozen, 2 in all.
  const Case cases[] = {
      {"the goal is already reached", {Num::of_int(100), Num::of_int(0), Num::of_int(50)}, 100,
       "Won", false},
      {"the bet could pass the loss limit", {Num::of_int(100), Num::of_int(5), Num::of_int(1)},
       100, "Tied", false},
      {"the stake is above the table maximum", {Num::of_int(100), Num::of_int(5), Num::of_int(50)},
       0.5, "Tied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeHost host;
    host.frame = c.frame;
    host.dozen_maximum = c.dozen_maximum;
    play_session(host, options("static12"));
    EXPECT_EQ(host.outcome, c.outcome);
    EXPECT_EQ(host.final_balance, c.frame.initial_balance);
    EXPECT_EQ(host.count("max_bets"), c.maxima_asked ? 1u : 0u);
    EXPECT_EQ(host.count("can_I_bet") + host.count("select_chip") + host.count("click"), 0u);
    const auto calls = host.host_calls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"now", "save_and_report"}));
  }
}

// Whole sessions at the loss floor and the goal with decimal money, against the same with ints
// and binary-exact amounts (the floats' sums noted where they miss the decimal amount).
TEST(SessionLoop, DecimalMoneyLandsExactlyOnTheFloorAndTheGoal) {
  struct Case {
    const char* why;
    MoneyFrame frame;
    double unit;
    std::deque<std::int64_t> wheel;
    std::size_t bets;
    double final_balance;
    const char* outcome;
  };
  const Case cases[] = {
      // 49.8 - 0.6 is 49.199999999999996: still the floor 49.2, so the second bet is placed.
      {"a bet that lands on the floor", {F(50.0), I(5), F(0.8)}, 0.1, {0, 0}, 2, 49.2,
       "Table Limit"},
      // 10.07 - 0.2 is 9.870000000000001 above 9.87: a loss to it ends on the floor, not below.
      {"a loss onto the floor", {F(10.07), I(5), F(0.2)}, 0.1, {0}, 1, 9.87, "Table Limit"},
      {"a loss onto the floor, unit 1", {F(10.07), I(5), F(8.0)}, 1.0, {0, 0}, 2, 2.07,
       "Table Limit"},
      // 17.03 + 0.1 is 17.130000000000003: one win of 0.1 reaches the goal.
      {"the goal reached exactly", {F(17.03), F(0.1), I(5)}, 0.1, {5, 5}, 1, 17.13, "Won"},
      {"ints on the floor", {I(100), I(1), I(8)}, 1.0, {0, 0}, 2, 92, "Table Limit"},
      {"ints reach the goal", {I(100), I(1), I(50)}, 1.0, {5}, 1, 101, "Won"},
      {"binary-exact amounts on the floor", {F(10.0), I(1), F(5.0)}, 2.5, {0}, 1, 5.0,
       "Table Limit"},
      {"binary-exact floor and goal", {F(10.25), F(0.25), F(2.0)}, 0.25, {0, 30}, 2, 10.5, "Won"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeHost host;
    host.frame = c.frame;
    host.unit = c.unit;
    host.wheel = c.wheel;
    play_session(host, options("static13"));
    EXPECT_EQ(host.count("click_on_twelve"), 2 * c.bets);
    EXPECT_EQ(host.final_balance, F(c.final_balance));
    EXPECT_EQ(host.outcome, c.outcome);
  }
}

TEST(SessionLoop, ARefusedClickEndsTheSessionWithTheHostsError) {
  FakeHost host;
  host.wheel = {7};
  host.fail_at = "click_on_twelve 2";  // the second area of the first bet
  host.failure = std::make_exception_ptr(OrdinaryError("click refused"));
  try {
    play_session(host, options("static12"));
    FAIL() << "the click's error did not pass through";
  } catch (const OrdinaryError& e) {
    EXPECT_STREQ(e.what(), "click refused");
  }
  // The first chip stays clicked; nothing after the failing click.
  const auto calls = host.host_calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"find_best_combination 1.0", "select_chip 1.0",
                                      "click_on_twelve 1", "click_on_twelve 2"}));
  EXPECT_TRUE(host.outcome.empty());
}

TEST(SessionLoop, ARefusedUndoIsReportedOnlyWhenItIsAnOrdinaryError) {
  for (const bool ordinary : {true, false}) {
    SCOPED_TRACE(ordinary ? "ordinary" : "interrupt");
    FakeHost host;
    host.shown = {5, 17, 30, 31};
    host.wheel = {1, 2, 3, 4};  // two for the seed reads, two waiting spins
    host.fail_at = "click_at_undo";
    host.failure = ordinary ? std::make_exception_ptr(OrdinaryError("nothing to take back"))
                            : std::make_exception_ptr(Interrupt("stop"));
    try {
      play_session(host, options("ftw", 3));  // waits: keep-alive dummies, each taken back
    } catch (const Interrupt& e) {
      EXPECT_STREQ(e.what(), ordinary ? "the wheel is empty" : "stop");
    }
    EXPECT_EQ(host.count("print [KLV] WAIT: keep-alive dummy on black but UNDO failed: "
                         "nothing to take back"),
              ordinary ? 1u : 0u);
    // After an ordinary failure the session plays on to the next waiting spin.
    EXPECT_EQ(host.count("click_at_undo"), ordinary ? 3u : 1u);
  }
}

TEST(SessionLoop, TheWaitingPhaseSwitchesToTheModeThatReachedItsCount) {
  // An ultimate session over ftw and plague waiting for 2: nothing ready on the seed, plague's
  // count reaches 2 at the third waiting spin, and the fourth spin is its first real bet.
  auto play = [](FakeHost& host, bool logging) {
    host.logging = logging;
    host.shown = {5, 17, 30, 31};
    host.wheel = {30, 20, 5, 8, 8};  // two for the seed reads, three waiting spins
    EXPECT_THROW(play_session(host, options("ultimate", 2, {"ftw", "plague"})), Interrupt);
  };
  FakeHost host;
  play(host, true);
  const auto& calls = host.calls;
  const std::ptrdiff_t reached =
      first(calls, "print [KLV] ULTIMATE: mode 'plague' reached wait_n -> start real betting.");
  ASSERT_GE(reached, 0);
  // Waiting spins take keep-alive dummies only, then the real bet on plague's pair.
  EXPECT_EQ(host.count("click_on_black"), 3u);
  EXPECT_GT(first(calls, "click_on_twelve"), reached);
  std::vector<std::string> after;
  for (auto it = calls.begin() + reached + 1; it != calls.end(); ++it) after.push_back(*it);
  ASSERT_GE(after.size(), 3u);
  EXPECT_NE(after[2].find("mode=plague (raw=ultimate), waiting_phase=False, pair=(2,3)"),
            std::string::npos)
      << after[2];
  after.erase(after.begin() + 2);
  EXPECT_EQ(after, (std::vector<std::string>{"max_bets 5", "can_I_bet",
                                             "optimize_bet_placement 2 2.0",
                                             "find_best_combination 1.0", "select_chip 1.0",
                                             "click_on_twelve 2", "click_on_twelve 3",
                                             "bet_time_closed"}));
  // Without a console the same table calls are made and no line is built.
  FakeHost quiet;
  play(quiet, false);
  EXPECT_EQ(quiet.count("print "), 0u);
  EXPECT_EQ(quiet.host_calls(), host.host_calls());
}

TEST(SessionLoop, EachBetTakesThePairOfItsPassesModeOverTheHistory) {
  // Ultimate sessions whose active mode changes from bet to bet (wins send them back to waiting,
  // and another mode may be the first ready then): every real bet's pair, as its spin line shows
  // it, is the pair its mode gives over the history the lines show (the seed, then each result).
  std::mt19937_64 rng(39);
  std::uniform_int_distribution<std::int64_t> number(0, 36);
  const std::vector<std::vector<std::string>> lists{
      {"ftw", "plague"}, {"plague", "rarest", "ftw"}, {"rarest", "plague"}};
  std::set<std::pair<std::string, std::string>> switches;  // (mode bet, the next one bet)
  for (int round = 0; round < 60; ++round) {
    FakeHost host;
    host.frame = {I(100), I(1000), I(1000)};
    for (int k = 0; k < 13; ++k) host.shown.push_back(number(rng));
    for (int k = 0; k < 150; ++k) host.wheel.push_back(number(rng));
    try {
      play_session(host, options("ultimate", 1 + round % 3, lists[round % lists.size()]));
    } catch (const Interrupt&) {
    }
    std::vector<std::int64_t> recent;
    std::string last_bet;
    for (const std::string& c : host.calls) {
      if (c.starts_with("print [KLV] Seed recent (up to 13): [")) {
        std::istringstream in(c.substr(c.find('[', 10) + 1));
        for (std::int64_t v; in >> v; in.ignore(1)) recent.push_back(v);
      } else if (c.starts_with("print [KLV] Result spin ")) {
        recent.push_back(std::stoll(c.substr(c.find("r=") + 2)));
      } else if (c.starts_with("print [KLV] Spin ") && c.find("waiting_phase=False") != c.npos) {
        const std::size_t at = c.find("mode=") + 5;
        const std::string mode = c.substr(at, c.find(' ', at) - at);
        const analysis::Pair want = analysis::pair_for_mode(mode, recent, analysis::Family::dozens,
                                                            true, analysis::CyclePositions{});
        const std::string pair = "pair=(" + std::to_string(want.d1) + "," + std::to_string(want.d2) + ")";
        ASSERT_NE(c.find(pair), c.npos) << c << " round " << round;
        if (!last_bet.empty()) switches.emplace(last_bet, mode);
        last_bet = mode;
      }
    }
  }
  // Bets on ftw after plague and on plague after ftw (the rule read again when the active mode
  // changes), and on rarest.
  EXPECT_TRUE(switches.count({"ftw", "plague"}));
  EXPECT_TRUE(switches.count({"plague", "ftw"}));
  EXPECT_TRUE(switches.count({"rarest", "rarest"}));
}

TEST(SessionLoop, TheFirstRealBetShowsTheDummyCounterBackAtZero) {
  // A static session waiting for 1 with a staying dummy every 3: the one waiting spin counts the
  // keep-alive to 1, the loss that ends the wait sets the counter back, and the first real bet's
  // line shows 0.
  FakeHost host;
  host.shown = {5, 17};
  host.wheel = {30, 5, 30, 5};  // two for the seed reads, a waiting spin that loses, a real bet
  SessionOptions o = options("static12", 1);
  o.dummy_every = 3;
  o.dummy_type = "black";
  EXPECT_THROW(play_session(host, o), Interrupt);
  ASSERT_GE(first(host.calls, "print [KLV] WAIT: keep-alive dummy on black, dummy_wait_counter=1"),
            0);
  std::vector<std::string> spins;
  for (const auto& c : host.calls)
    if (c.starts_with("print [KLV] Spin ")) spins.push_back(c);
  ASSERT_GE(spins.size(), 2u);
  EXPECT_NE(spins[0].find("waiting_phase=True"), std::string::npos) << spins[0];
  EXPECT_NE(spins[1].find("waiting_phase=False, pair=(1,2), wait_loss_count=0, "
                          "dummy_wait_counter=0,"),
            std::string::npos)
      << spins[1];
}

TEST(SessionLoop, TheWaitingCountsFollowTheHistoryPastItsCap) {
  // ftw waiting for 3 over a full history: the seed's 25, the only third dozen, leaves it just
  // after 13 and 25 were virtual losses. The next 1 is a loss too, but counted over the history
  // as it now is 13 no longer was (ftw bet (1, 2) after nothing but 1s): the run is 2, not 3.
  FakeHost host;
  host.shown = {1, 1, 25, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // the seed: 25 and twelve 1s
  host.wheel.assign(988, 1);  // the history reaches its cap of 1000 with 13 and 25
  for (std::int64_t r : {13, 25, 1, 1}) host.wheel.push_back(r);
  EXPECT_THROW(play_session(host, options("ultimate", 3, {"ftw"})), Interrupt);
  std::vector<std::string> updates;
  for (const auto& c : host.calls)
    if (c.starts_with("print [KLV] ULT WAIT UPDATE")) updates.push_back(c);
  ASSERT_GE(updates.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(updates.end() - 4, updates.end()),
            (std::vector<std::string>{"print [KLV] ULT WAIT UPDATE: mode=ftw, prev=0, new=1",
                                      "print [KLV] ULT WAIT UPDATE: mode=ftw, prev=1, new=2",
                                      "print [KLV] ULT WAIT UPDATE: mode=ftw, prev=2, new=2",
                                      "print [KLV] ULT WAIT UPDATE: mode=ftw, prev=2, new=0"}));
  EXPECT_EQ(first(host.calls, "print [KLV] ULTIMATE: mode 'ftw' reached wait_n"), -1);
}

TEST(SessionLoop, EachPassBetsThePairOfTheWholeHistorySoFar) {
  // Every result moves the history rules' pair at once. The seed is seven -1s, then 5, 17, 30,
  // 31, 30, 20 (dozens 1 2 3 3 3 2); the spins draw 25, 1, 13, 25, ... Under ftw the newest
  // dozen leads, the newest other one follows; rarest bets the two seen longest ago.
  struct Case {
    std::string mode;
    std::vector<std::string> pairs;  // of the spins in order
  };
  const Case cases[] = {
      {"ftw", {"pair=(2,3)", "pair=(3,2)", "pair=(1,3)", "pair=(2,1)"}},
      {"rarest", {"pair=(1,3)", "pair=(1,2)", "pair=(2,3)", "pair=(3,1)", "pair=(1,2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FakeHost host;
    host.logging = true;
    host.shown = {5, 17, 30, 31};
    host.wheel = {30, 20, 25, 1, 13, 25};  // two for the seed reads, then the spins
    try {
      play_session(host, options(c.mode));  // ends at a stop or when the wheel runs out
    } catch (const Interrupt&) {
    }
    std::vector<std::string> pairs;
    for (const auto& call : host.calls) {
      const auto at = call.find("pair=(");
      if (call.starts_with("print [KLV] Spin ") && at != std::string::npos)
        pairs.push_back(call.substr(at, 10));
    }
    EXPECT_EQ(pairs, c.pairs);
  }
}

TEST(SessionLoop, EachPassBetsThePairOfItsHistoryPastTheCap) {
  // The history rules' pair of every pass against the rule applied to the history itself, over
  // a session that waits (never reaching its count) well past the history's cap of 1000, with
  // zeros among the results and a stretch without the third dozen that the cap then drops.
  std::vector<std::int64_t> wheel;
  std::uint32_t x = 12345;
  for (int i = 0; i < 1150; ++i) {
    x = x * 1103515245U + 12345U;
    wheel.push_back(static_cast<std::int64_t>((x >> 16) % 37));
  }
  for (int i = 0; i < 1010; ++i)  // 1-24 and zeros only from here: the 25-36 age out of the cap
    if (wheel[static_cast<std::size_t>(i)] > 24) wheel[static_cast<std::size_t>(i)] -= 24;
  const std::vector<std::int64_t> seed{-1, 3, 0, 14, 15, 27, 2, 0, 33, 1, 20, 5, 6};
  for (const std::string mode : {"ftw", "rarest", "plague"}) {
    SCOPED_TRACE(mode);
    FakeHost host;
    host.shown = seed;
    host.wheel.assign(wheel.begin(), wheel.end());
    EXPECT_THROW(play_session(host, options(mode, 1'000'000)), Interrupt);
    // The loop's history at each pass: the 13 shown after the set-up's two draws, then a result
    // more each pass, the newest 1000 kept.
    const History all(host.shown);
    std::vector<std::string> want;
    for (std::size_t end = seed.size() + 2; end < all.size(); ++end) {
      const std::size_t passes = end - (seed.size() + 2);
      const std::size_t size = std::min<std::size_t>(SEED_LEN + passes, RECENT_CAP);
      const History h = all.subspan(end - size, size);
      const analysis::Pair p =
          mode == "ftw" ? analysis::last_two_winners(h, analysis::Family::dozens)
          : mode == "rarest"
              ? analysis::rarest_pair(h, analysis::Family::dozens)
              : analysis::plague_pair(analysis::last_nonzero_category(h, analysis::Family::dozens));
      want.push_back("pair=(" + std::to_string(p.d1) + "," + std::to_string(p.d2) + ")");
    }
    std::vector<std::string> pairs;
    for (const auto& call : host.calls) {
      const auto at = call.find("pair=(");
      if (call.starts_with("print [KLV] Spin ") && at != std::string::npos)
        pairs.push_back(call.substr(at, 10));
    }
    ASSERT_EQ(pairs.size(), want.size() + 1);  // the last pass's result never came
    pairs.pop_back();
    EXPECT_EQ(pairs, want);
  }
}

TEST(SessionLoop, AWinCountsTheWaitsAgainOverTheHistoryWithIt) {
  // Ultimate waiting for 2 with three history modes, betting and winning many times: each win's
  // new counts against the counts made over the history as it stands, the win included.
  std::vector<std::int64_t> wheel;
  std::uint32_t x = 777;
  for (int i = 0; i < 600; ++i) {
    x = x * 1103515245U + 12345U;
    wheel.push_back(static_cast<std::int64_t>((x >> 16) % 37));
  }
  FakeHost host;
  host.frame = {I(100000), I(100000), I(99000)};  // no stop within the wheel
  host.shown = {-1, 3, 0, 14, 15, 27, 2, 0, 33, 1, 20, 5, 6};
  host.wheel.assign(wheel.begin(), wheel.end());
  const std::vector<std::string> modes{"ftw", "plague", "rarest"};
  SessionOptions o = options("ultimate", 2, modes);
  o.reset_after_losses = 3;
  EXPECT_THROW(play_session(host, o), Interrupt);
  const std::vector<std::int64_t> shown = host.shown;
  std::vector<std::int64_t> history(shown.begin() + 2, shown.begin() + 15);  // the seed
  std::size_t next = 15, wins = 0;
  const std::string win = "print [KLV] WIN: Ultimate reset; new wait counts = ";
  for (const auto& call : host.calls) {
    if (call.starts_with("print [KLV] Result spin ")) history.push_back(shown[next++]);
    if (!call.starts_with(win)) continue;
    std::vector<std::pair<std::string, std::int64_t>> counts;
    for (const auto& m : modes)
      counts.emplace_back(m, analysis::compute_initial_wait_count(history, m, 2, analysis::Family::dozens));
    EXPECT_EQ(call, win + session_log::counts_text(counts)) << "after " << history.size() << " results";
    ++wins;
  }
  EXPECT_GT(wins, 20u);
}

}  // namespace
}  // namespace kelvane::session
