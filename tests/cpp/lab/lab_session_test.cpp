// The strategy's session loop compiled for the lab's host (play_lab_session): the basic form
// against its step-by-step computation, and every kind of session against the same loop played
// through the SessionHost interface (the live host's instantiation), figure for figure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lab_chunk.hpp"
#include "lab_host.hpp"
#include "py_random.hpp"
#include "session/session_loop.hpp"
#include "session/session_state.hpp"

namespace kelvane::lab {
namespace {

session::SessionOptions options(std::string family, std::string mode, std::int64_t reset,
                                std::int64_t wait_n, std::int64_t dummy_every,
                                std::optional<std::string> dummy_type,
                                std::vector<std::string> ultimate = {}) {
  session::SessionOptions o;
  o.family = std::move(family);
  o.mode = o.mode_raw = std::move(mode);
  o.reset_after_losses = reset;
  o.wait_n = wait_n;
  o.dummy_every = dummy_every;
  o.dummy_type = std::move(dummy_type);
  o.ultimate_modes = std::move(ultimate);
  o.ultimate_enabled = o.mode == "ultimate" && !o.ultimate_modes.empty();
  return o;
}

// A wheel of `n` results from a Mersenne Twister, as a recording.
std::vector<std::uint8_t> wheel(std::size_t n, std::uint64_t seed) {
  PyRandom random(seed);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(random.random() * 37));
  return out;
}

const session::MoneyFrame MONEY{Num::of_int(100), Num::of_int(10), Num::of_int(50)};

// Plays a recording's sessions with `play` as the session (the lab's instantiation or the
// interface's), everything else alike.
template <class Play>
ChunkResult played(const session::SessionOptions& o, const std::vector<std::uint8_t>& results,
                   double base_unit, Play play) {
  TableSetup setup;
  setup.recording = results;
  setup.max_spins = 400;
  LabTable table(setup);
  ChunkSettings settings;
  settings.count = 1'000'000;  // as many as the recording holds
  settings.sample_paths = 3;
  return play_chunk(table, settings, [&](LabTable& t, SessionEnd& end) {
    LabHost host(t, MONEY, base_unit, end);
    play(host, o);
  });
}

ChunkResult lab_played(const session::SessionOptions& o, const std::vector<std::uint8_t>& results,
                       double base_unit = 1.0) {
  return played(o, results, base_unit, [](LabHost& host, const session::SessionOptions& opt) {
    play_lab_session(host, opt);
  });
}

TEST(LabSession, TheBasicFormIsItsStepByStepComputation) {
  // static 1&3 on the dozens, base unit 1, balance 100, goal 10, loss limit 50: each pass stakes
  // 3**step on dozens 1 and 3 (the bet stops the session when it could take the balance below
  // 50), a win pays 3 for 1 and goes back to step 0, a loss climbs a step; the session ends at
  // 110 or below 50, or before a bet that could pass the floor.
  const std::vector<std::uint8_t> results = wheel(20'000, 2026);
  const ChunkResult r = lab_played(options("dozens", "static13", 0, 0, 0, std::nullopt), results);

  std::vector<std::int64_t> final_cents, spins, staked;
  std::vector<std::int8_t> endings;
  std::size_t at = SHOWN_AT_START;  // the recording's first results are shown before it
  while (true) {
    std::int64_t balance = 100, step = 0, spun = 0, stake_total = 0;
    bool whole = true;
    for (;;) {
      std::int64_t each = 1;
      for (std::int64_t k = 0; k < step; ++k) each *= 3;
      if (balance - 2 * each < 50 || balance >= 110) break;
      if (at == results.size()) {
        whole = false;
        break;
      }
      const int n = results[at++];
      ++spun;
      stake_total += 2 * each;
      const bool won = n >= 1 && (n <= 12 || n >= 25);
      balance += won ? each : -2 * each;
      step = won ? 0 : step + 1;
      if (balance < 50 || balance >= 110) break;
    }
    if (!whole) break;
    final_cents.push_back(balance * 100);
    spins.push_back(spun);
    staked.push_back(stake_total * 100);
    endings.push_back(balance >= 110 ? 0 : balance < 50 ? 1 : balance == 100 ? 3 : 2);
  }
  ASSERT_GT(final_cents.size(), 1000u);
  EXPECT_EQ(r.final_balance, final_cents);
  EXPECT_EQ(r.spins, spins);
  EXPECT_EQ(r.staked, staked);
  EXPECT_EQ(r.ending, endings);
  EXPECT_EQ(r.mismatches, 0);
  EXPECT_EQ(r.refused, 0);
}

// Waiting with keep-alives, both kinds of staying dummy, the ultimate switching, resets, the
// columns, a base unit the chips make only in part (refused clicks), and sessions cut at the
// spin cap.
struct Case {
  session::SessionOptions o;
  double base_unit;
};
const std::vector<Case>& varied_cases() {
  static const std::vector<Case> cases = {
      {options("dozens", "static13", 0, 0, 0, std::nullopt), 1.0},
      {options("dozens", "ftw", 3, 0, 0, std::nullopt), 1.0},
      {options("dozens", "ultimate", 0, 2, 0, std::nullopt, {"ftw", "plague"}), 1.0},
      {options("dozens", "ultimate", 0, 2, 0, std::nullopt, {"plague", "ftw"}), 1.0},
      {options("columns", "ultimate", 0, 2, 3, "six_ds", {"ftw", "plague", "slut"}), 1.0},
      {options("dozens", "plague", 2, 3, 2, "black"), 0.5},
      {options("columns", "rarest", 0, 1, 1, "black"), 0.3},
      {options("dozens", "reverse_slut", 0, 4, 0, std::nullopt), 2.5},
      {options("columns", "ftw", 0, 99, 0, std::nullopt), 1.0},  // every session at the cap
  };
  return cases;
}

void expect_same_figures(const ChunkResult& a, const ChunkResult& b) {
  EXPECT_GT(a.index.size() + static_cast<std::size_t>(a.capped), 10u);
  EXPECT_EQ(a.index, b.index);
  EXPECT_EQ(a.ending, b.ending);
  EXPECT_EQ(a.limit, b.limit);
  EXPECT_EQ(a.final_balance, b.final_balance);
  EXPECT_EQ(a.staked, b.staked);
  EXPECT_EQ(a.spins, b.spins);
  EXPECT_EQ(a.largest_stake, b.largest_stake);
  EXPECT_EQ(a.drawdown, b.drawdown);
  EXPECT_EQ(a.max_total, b.max_total);
  EXPECT_EQ(a.capped, b.capped);
  EXPECT_EQ(a.refused, b.refused);
  EXPECT_EQ(a.used_spins, b.used_spins);
  EXPECT_EQ(a.mismatches, 0);
  ASSERT_EQ(a.paths.size(), b.paths.size());
  for (std::size_t k = 0; k < a.paths.size(); ++k) {
    EXPECT_EQ(a.paths[k].xs, b.paths[k].xs);
    EXPECT_EQ(a.paths[k].ys, b.paths[k].ys);
  }
}

TEST(LabSession, TheLabsInstantiationPlaysAsTheInterfacesDoes) {
  // Each figure as the loop played through SessionHost's virtual calls gives it.
  const std::vector<std::uint8_t> results = wheel(30'000, 7);
  for (const Case& c : varied_cases()) {
    SCOPED_TRACE(c.o.family + " " + c.o.mode);
    const ChunkResult lab = lab_played(c.o, results, c.base_unit);
    const ChunkResult interface = played(
        c.o, results, c.base_unit, [](LabHost& host, const session::SessionOptions& opt) {
          session::play_session(static_cast<session::SessionHost&>(host), opt);
        });
    expect_same_figures(lab, interface);
  }
}

TEST(LabSession, SessionsInKeptStoragePlayAsFreshOnes) {
  // One storage for every session of every configuration in turn (a long history, lists and
  // counts left by the ones before, sessions cut at the cap in between): each figure as the
  // sessions played each in a state of its own give it.
  const std::vector<std::uint8_t> results = wheel(30'000, 11);
  session::SessionBuffers kept;
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : varied_cases()) {
      SCOPED_TRACE(c.o.family + " " + c.o.mode + " pass " + std::to_string(pass));
      const ChunkResult in_kept = played(
          c.o, results, c.base_unit, [&](LabHost& host, const session::SessionOptions& opt) {
            play_lab_session(host, opt, kept);
          });
      expect_same_figures(in_kept, lab_played(c.o, results, c.base_unit));
    }
}

}  // namespace
}  // namespace kelvane::lab
