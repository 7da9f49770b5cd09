// The live host's operations of the set-up: the session's frame, the light table, the chip list
// and the live graph.
#include <set>

#include "host/host.hpp"
#include "session/session_py.hpp"

namespace kelvane::session {

namespace {

// round(x, 2) with the interpreter's own round(): an int stays an int.
Num rounded_money(py::handle x) {
  return host::to_num(py::module_::import("builtins").attr("round")(x, 2));
}

}  // namespace

// PyObject_IsTrue gives 1, 0 or -1, and -1 means the truth test itself raised. That pending Python
// error is rethrown here, as a plain nonzero test would take it for true.
bool truth(py::handle answer) {
  const int t = PyObject_IsTrue(answer.ptr());
  if (t < 0) throw py::error_already_set();
  return t != 0;
}

// Only these two exact names count, so a different case or spacing gives false. set_up asks once
// and keeps the answer for settling dummy bets.
bool LiveHost::is_french_table() {
  const py::object& table = a_.table.table;
  return table.equal(py::str("French Roulette Gold")) ||
         table.equal(py::str("French Roulette La Partage"));
}

double LiveHost::now() { return py::float_(host::binding("time").attr("time")()); }

// The limits and the starting balance are built from these rounded values, so 99.996 enters the
// session as 100.0.
MoneyFrame LiveHost::money() {
  MoneyFrame m;
  m.initial_balance = rounded_money(a_.initial_balance);
  m.max_loss = rounded_money(a_.max_loss);
  m.goal = rounded_money(a_.goal);
  return m;
}

double LiveHost::base_unit() { return py::float_(a_.base_unit); }

bool LiveHost::is_light() { return truth(host::orvanta("is_light")(a_.table.casino, a_.table.table)); }

void LiveHost::mute() { host::orvanta("mute")(a_.table.casino, a_.table.table); }

void LiveHost::speak_message() { host::orvanta("speak_message")(); }

std::vector<double> LiveHost::base_units() {
  const py::object units =
      host::orvanta("get_base_units")(a_.table.casino, a_.table.table, a_.table.currency);
  std::vector<double> values;
  // An entry that float() rejects throws out of the whole read, and smallest_chip then falls back
  // to base_unit() if the host calls the error ordinary.
  for (py::handle u : units) values.push_back(py::float_(py::reinterpret_borrow<py::object>(u)));
  return values;
}

bool LiveHost::live_stats() { return truth(a_.live_stats); }

void LiveHost::graph_open(std::string_view label, Num initial_balance) {
  const py::object initial = host::to_py(initial_balance);
  // A string_view need not end in a null, so the length is passed too.
  const py::str label_text(label.data(), label.size());
  graph_ = host::binding("Graphory").attr("LiveGraph")("Live Stats", label_text,
                                                       "assets/Orvanta_logo.ico", initial);
  // The curve starts with one point, the opening balance at x = 0.
  py::list xs, ys;
  xs.append(0);
  ys.append(initial);
  graph_.attr("update_graph")(label_text, xs, ys, 0);
  graph_.attr("keep_alive")();
}

}  // namespace kelvane::session
