// The live host's operations of the session end: the records, the e-mail report and the graph
// window's run().
//
// Deployment setting: the report's sender address is read from the environment variable
// KELVANE_FROM_ADDR (through the module's `os`, when the report is sent); when it is unset or
// empty the built-in default DEFAULT_FROM_ADDR is used.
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

void LiveHost::save_and_report(std::string_view outcome_text, std::int64_t seconds,
                               Num initial_balance, Num goal_value, Num balance_value) {
  const py::str outcome(outcome_text.data(), outcome_text.size());
  const py::object duration = host::orvanta("format_time")(py::int_(seconds));

  const py::object date = host::binding("datetime").attr("now")().attr("strftime")("%d/%m/%Y");

  host::orvanta("save_balance")(spins_);
  host::orvanta("save_balance")(balances_);

  const py::object initial = host::to_py(initial_balance);
  const py::object goal = host::to_py(goal_value);
  const py::object balance = host::to_py(balance_value);
  const placement::TableRef& t = a_.table;
  py::list record;
  for (const py::object& v : {date, t.casino, py::object(py::str(STRATEGY_NAME)), a_.base_unit,
                              initial, goal, balance, py::object(outcome), duration})
    record.append(v);
  host::orvanta("save_data")(record);

  using namespace pybind11::literals;
  host::orvanta("send_email")(t.casino, t.table, a_.to_addr, outcome, t.currency, a_.base_unit,
                              initial, balance, goal, duration, STRATEGY_NAME,
                              "from_addr"_a = sender_address());
}

void LiveHost::graph_run() { graph_.attr("run")(); }

}  // namespace kelvane::session
