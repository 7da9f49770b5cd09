// The live session's end: last graph point, outcome, duration, records and e-mail report.
//
// Deployment setting: the report's sender address is read from the environment variable
// KELVANE_FROM_ADDR (through the module's `os`, when the report is sent); when it is unset or
// empty the built-in default DEFAULT_FROM_ADDR is used.
#include <cmath>

#include "host/host.hpp"
#include "session/session_py.hpp"

namespace kelvane::session {

namespace {

constexpr const char* FROM_ADDR_VARIABLE = "KELVANE_FROM_ADDR";
constexpr const char* DEFAULT_FROM_ADDR = "noreply@localhost";
constexpr const char* STRATEGY_NAME = "Kelvane";

py::object sender_address() {
  py::object value = host::binding("os").attr("environ").attr("get")(FROM_ADDR_VARIABLE);
  if (value.is_none() || !truth(value)) return py::str(DEFAULT_FROM_ADDR);
  return value;
}

}  // namespace

void end_session(Session& s) {
  s.spins.append(s.spin - 1);
  s.balances.append(host::to_py(s.balance));
  if (s.live_stats) {
    s.graph.attr("update_graph")(s.label, s.spins, s.balances, 0);
    s.graph.attr("keep_alive")();
  }

  const py::str outcome(std::string(outcome_of(s.balance, s.money)));

  const double end_time = py::float_(host::binding("time").attr("time")());
  const py::object seconds = py::int_(static_cast<long long>(std::trunc(end_time - s.start_time)));
  const py::object duration = host::orvanta("format_time")(seconds);

  const py::object date = host::binding("datetime").attr("now")().attr("strftime")("%d/%m/%Y");

  host::orvanta("save_balance")(s.spins);
  host::orvanta("save_balance")(s.balances);

  const py::object initial = host::to_py(s.money.initial_balance);
  const py::object goal = host::to_py(s.money.goal);
  const py::object balance = host::to_py(s.balance);
  py::list record;
  for (const py::object& v : {date, s.t.casino, py::object(py::str(STRATEGY_NAME)), s.base_unit,
                              initial, goal, balance, py::object(outcome), duration})
    record.append(v);
  host::orvanta("save_data")(record);

  using namespace pybind11::literals;
  host::orvanta("send_email")(s.t.casino, s.t.table, s.to_addr, outcome, s.t.currency, s.base_unit,
                              initial, balance, goal, duration, STRATEGY_NAME,
                              "from_addr"_a = sender_address());

  if (s.live_stats) s.graph.attr("run")();
}

}  // namespace kelvane::session
