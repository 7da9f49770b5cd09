// The whole session as a template over the host type: the set-up, the spin loop and the end.
// session_loop.cpp compiles it for SessionHost (the live host and every host behind that
// interface); a table written in C++ compiles it for its own final class (session_state.hpp).
#pragma once
#include "session/session_end.hpp"
#include "session/session_setup.hpp"
#include "session/session_spin_loop.hpp"

namespace kelvane::session {

// Plays the session until a stop condition; a host error passes through unchanged.
template <class Host>
void play_session_on(Host& host, const SessionOptions& options) {
  BasicSession<Host> s(host, options);
  set_up(s);
  run_spin_loop(s);
  end_session(s);
}

// The same session in `kept`'s storage, given back however the session ends.
template <class Host>
void play_session_on(Host& host, const SessionOptions& options, SessionBuffers& kept) {
  BasicSession<Host> s(host, options);
  kept.lend_to(s);
  struct GiveBack {
    SessionBuffers& kept;
    SessionState& s;
    ~GiveBack() { kept.take_back(s); }
  } give_back{kept, s};
  set_up(s);
  run_spin_loop(s);
  end_session(s);
}

}  // namespace kelvane::session
