// The session's end: last graph point, outcome, duration, records and report (a template over the
// host type, as session_state.hpp tells).
#pragma once
#include <cmath>

#include "session/session_state.hpp"

namespace kelvane::session {

// The last graph point, outcome, records and report, then the graph window's run().
template <class Host>
void end_session(BasicSession<Host>& s) {
  Host& host = s.host;
  host.record_point(s.spin - 1, s.balance);
  if (s.live_stats) host.graph_update(s.label, Num::of_int(0));

  const std::string_view outcome = outcome_of(s.balance, s.money);
  const double end_time = host.now();
  const auto seconds = static_cast<std::int64_t>(std::trunc(end_time - s.start_time));
  host.save_and_report(outcome, seconds, s.money.initial_balance, s.money.goal, s.balance);

  if (s.live_stats) host.graph_run();
}

}  // namespace kelvane::session
