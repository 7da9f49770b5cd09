// Kelvane_Strategy: one live session on the host's table, from the call to its return.
#include "entry_points.hpp"
#include "session/session_py.hpp"

namespace kelvane::entry {

py::object kelvane_strategy(py::object casino, py::object table, py::object currency,
                            py::object base_unit, py::object initial_balance, py::object goal,
                            py::object max_loss, py::object number, py::object to_addr,
                            py::object version, py::object liveStats) {
  session::Session s;
  s.t = {std::move(casino), std::move(table), std::move(currency), std::move(version)};
  s.base_unit = std::move(base_unit);
  s.to_addr = std::move(to_addr);
  s.live_stats_arg = std::move(liveStats);

  session::set_up(s, std::move(initial_balance), std::move(goal), std::move(max_loss),
                  std::move(number));
  session::run_spin_loop(s);
  session::end_session(s);
  return py::none();
}

}  // namespace kelvane::entry
