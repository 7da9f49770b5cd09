// One session's state, shared by the loop's three stages (session_setup.cpp, session_loop.cpp,
// session_end.cpp). It lives for one play_session call; the table's own state is the host's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "money.hpp"
#include "placement/placement.hpp"
#include "session/session_host.hpp"
#include "session/session_options.hpp"
#include "session/session_rules.hpp"
#include "session/session_waiting.hpp"

namespace kelvane::session {

struct Session {
  Session(SessionHost& h, const SessionOptions& o) : host(h), opt(o) {}

  SessionHost& host;
  const SessionOptions& opt;
  WaitSettings ws;
  analysis::Family family = analysis::Family::dozens;
  bool french_table = false;
  bool use_recent = false;
  bool live_stats = false;

  std::string label;
  double start_time = 0.0;
  MoneyFrame money;
  MoneyLimits limits;  // money's floor and goal in cents, for the tests of every pass
  Num balance;
  double base_unit = 0.0;  // float(base_unit), taken when the loop starts
  // The stakes of progression step stake_step (none made yet: -1), for the base unit above.
  std::int64_t stake_step = -1;
  double stake_each = 0.0, total_bet = 0.0;

  std::int64_t spin = 1;
  Progression prog;
  analysis::CyclePositions cycles;
  std::vector<std::int64_t> recent;  // normalised results, oldest first
  analysis::detail::LastPositions recent_pos;  // recent's newest entry of each category
  WaitState wait;
  placement::WaitDummies dummies;
  // The pair rule of the last pass's effective mode, read again only when the mode changes.
  std::string rule_mode;
  analysis::detail::ModeRule rule = analysis::spin_rule_of("");
};

// The set-up: options line, money, light-table wait, graph, smallest chip, seed, starting phase.
void set_up(Session& s);
// Passes until a stop condition (or an escaping error).
void run_spin_loop(Session& s);
// The last graph point, outcome, records and report, then the graph window's run().
void end_session(Session& s);

// The text of a result as the interpreter prints it.
std::string result_text(const Result& r);
void print_lines(SessionHost& host, const std::vector<std::string>& lines);

// The history keeps at most this many results.
inline constexpr std::size_t RECENT_CAP = 1000;
// How many results the set-up reads back from the table.
inline constexpr std::int64_t SEED_LEN = 13;

}  // namespace kelvane::session
