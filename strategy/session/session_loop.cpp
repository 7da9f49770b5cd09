// The session played through the SessionHost interface.
#include "session/session_loop.hpp"

#include "session/session_play.hpp"

namespace kelvane::session {

void play_session(SessionHost& host, const SessionOptions& options) {
  play_session_on(host, options);
}

}  // namespace kelvane::session
