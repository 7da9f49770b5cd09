// Kelvane_Strategy: one live session on the host's table, from the call to its return.
#include "config/config_py.hpp"
#include "entry_points.hpp"
#include "session/session_loop.hpp"
#include "session/session_py.hpp"

namespace kelvane::entry {

py::object kelvane_strategy(py::object casino, py::object table, py::object currency,
                            py::object base_unit, py::object initial_balance, py::object goal,
                            py::object max_loss, py::object number, py::object to_addr,
                            py::object version, py::object liveStats) {
  session::LiveHost host({{std::move(casino), std::move(table), std::move(currency),
                           std::move(version)},
                          std::move(base_unit), std::move(initial_balance), std::move(goal),
                          std::move(max_loss), std::move(to_addr), std::move(liveStats)});
  const session::SessionOptions options = config_py::session_options(std::move(number));
  // A host error leaves the loop as the error_already_set it was raised as; pybind11 restores
  // it for the interpreter unchanged.
  session::play_session(host, options);
  return py::none();
}

}  // namespace kelvane::entry
