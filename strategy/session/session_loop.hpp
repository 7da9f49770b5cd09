// One session from its options to its end, played against a SessionHost: the set-up (money,
// light-table wait, graph, smallest chip, seed, starting phase), the spin loop with the placement
// protocol and the waiting phase, and the session end (outcome, records, report). Plain C++; the
// session's state lives in this call, the table's (and the series) in the host.
#pragma once
#include "session/session_host.hpp"
#include "session/session_options.hpp"

namespace kelvane::session {

// Plays the session until a stop condition; a host error passes through unchanged.
void play_session(SessionHost& host, const SessionOptions& options);

}  // namespace kelvane::session
