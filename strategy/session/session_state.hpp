// One session's state, shared by the loop's three stages (session_setup.hpp, session_spin_loop.hpp,
// session_end.hpp). It lives for one play_session call; the table's own state is the host's.
// The stages are templates over the host type: the live host plays them through SessionHost's
// virtual calls, and a table written in C++ (the lab's) gets them compiled for its own final
// class, its calls direct and inlined.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.hpp"
#include "money.hpp"
#include "placement/placement.hpp"
#include "session/session_host.hpp"
#include "session/session_options.hpp"
#include "session/session_rules.hpp"
#include "session/session_waiting.hpp"

namespace kelvane::session {

// Everything but the host.
struct SessionState {
  explicit SessionState(const SessionOptions& o) : opt(o) {}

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
  // The pair rules of the passes' effective modes: the session's own mode's (found at the first
  // pass that reads it) and the last active ultimate mode's (that mode; none yet: no rule).
  std::optional<analysis::detail::ModeRule> mode_rule;
  std::optional<std::string> active_mode;
  analysis::detail::ModeRule active_rule{};
};

template <class Host>
struct BasicSession : SessionState {
  BasicSession(Host& h, const SessionOptions& o) : SessionState(o), host(h) {}
  Host& host;
};

// The storage a session's state allocates, kept from one session to the next of a run that plays
// many (the lab's chunk): lent to a fresh state emptied, so the session plays as from nothing
// but finds its history, its counts and its label already allocated, and its wait settings'
// list resolved (the set-up resolves a list again when it differs); taken back at its end.
class SessionBuffers {
 public:
  void lend_to(SessionState& s) {
    s.recent = std::move(recent_);
    s.recent.clear();
    s.ws = std::exchange(ws_, WaitSettings{});  // its list and judges kept with it
    s.wait.ultimate_wait_counts = std::move(ultimate_wait_counts_);
    s.wait.ultimate_wait_counts.clear();
    s.label = std::move(label_);
    s.label.clear();
  }
  void take_back(SessionState& s) {
    recent_ = std::move(s.recent);
    ws_ = std::move(s.ws);
    ultimate_wait_counts_ = std::move(s.wait.ultimate_wait_counts);
    label_ = std::move(s.label);
  }

 private:
  std::vector<std::int64_t> recent_;
  WaitSettings ws_;
  std::vector<std::pair<std::string, std::int64_t>> ultimate_wait_counts_;
  std::string label_;
};

// The text of a result as the interpreter prints it.
std::string result_text(const Result& r);
template <class Host>
void print_lines(Host& host, const std::vector<std::string>& lines) {
  for (const auto& line : lines) host.print_line(line);
}

// The history keeps at most this many results.
inline constexpr std::size_t RECENT_CAP = 1000;
// How many results the set-up reads back from the table.
inline constexpr std::int64_t SEED_LEN = 13;

}  // namespace kelvane::session
