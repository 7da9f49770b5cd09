// The live session's set-up: from the host's call to the first pass of the spin loop.
#include <pybind11/stl.h>

#include <algorithm>
#include <set>

#include "host/host.hpp"
#include "config/mode_labels.hpp"
#include "session/session_log.hpp"
#include "session/session_py.hpp"

namespace kelvane::session {

namespace {

// round(x, 2) with the interpreter's own round(): an int stays an int.
Num rounded_money(py::handle x) {
  return host::to_num(py::module_::import("builtins").attr("round")(x, 2));
}

void check_signals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// While the host reports the table as light: mute once, speak twice 7 s apart once, then ask
// again without pause until the answer changes.
void wait_while_light(const Session& s) {
  bool mute_called = false;
  bool message_told = false;
  while (truth(host::orvanta("is_light")(s.t.casino, s.t.table))) {
    if (!mute_called) {
      host::orvanta("mute")(s.t.casino, s.t.table);
      mute_called = true;
    }
    if (!message_told) {
      host::orvanta("speak_message")();
      host::binding("time").attr("sleep")(7);
      host::orvanta("speak_message")();
      message_told = true;
    }
    check_signals();
  }
}

void open_live_graph(Session& s) {
  s.live_stats = truth(s.live_stats_arg);
  if (!s.live_stats) return;
  const py::object initial = host::to_py(s.money.initial_balance);
  s.graph = host::binding("Graphory").attr("LiveGraph")("Live Stats", s.label,
                                                        "assets/Orvanta_logo.ico", initial);
  py::list xs, ys;
  xs.append(0);
  ys.append(initial);
  s.graph.attr("update_graph")(s.label, xs, ys, 0);
  s.graph.attr("keep_alive")();
}

// The smallest positive chip the table offers; float(base_unit) when the list is unusable.
double smallest_chip(const Session& s) {
  try {
    py::object units = host::orvanta("get_base_units")(s.t.casino, s.t.table, s.t.currency);
    std::set<double> positive;
    for (py::handle u : units) {
      const double v = py::float_(py::reinterpret_borrow<py::object>(u));
      if (v > 0) positive.insert(v);
    }
    if (!positive.empty()) return *positive.begin();
  } catch (py::error_already_set& e) {
    if (!host::is_ordinary_error(e)) throw;
  }
  return py::float_(s.base_unit);
}

// One seed read when betting has closed and is open again: the results at `from` down to 1.
void seed_reads(Session& s, py::list& shown, std::int64_t from) {
  if (!truth(host::orvanta("bet_time_closed")(s.t.casino, s.t.table))) return;
  host::sleep(0.2);
  if (!truth(host::orvanta("can_I_bet")(s.t.casino, s.t.table))) return;
  for (std::int64_t k = from; k >= 1; --k) {
    auto r = results::normalize_result_full(host::orvanta("result_check")(s.t.casino, s.t.table, k));
    s.recent.push_back(r.value);
    shown.append(r.number);
  }
}

void read_seed(Session& s) {
  py::list shown;  // the same results as the interpreter's ints, for the seed line
  if (s.use_recent) {
    seed_reads(s, shown, SEED_LEN);
    seed_reads(s, shown, 1);  // r_last
  }
  if (s.recent.size() > static_cast<std::size_t>(SEED_LEN)) {
    const auto drop = static_cast<std::ptrdiff_t>(s.recent.size()) - SEED_LEN;
    s.recent.erase(s.recent.begin(), s.recent.begin() + drop);
    shown = py::list(shown[py::slice(drop, py::len(shown), 1)]);
  }
  host::print_line(session_log::seed_recent(std::string(py::str(shown))));
}

}  // namespace

bool truth(py::handle answer) {
  const int t = PyObject_IsTrue(answer.ptr());
  if (t < 0) throw py::error_already_set();
  return t != 0;
}

std::string result_text(const results::NormalizedResult& r) {
  constexpr std::int64_t lo = INT64_MIN + 2, hi = INT64_MAX - 2;
  if (r.value > lo && r.value < hi) return std::to_string(r.value);
  return std::string(py::str(r.number));  // a big int's stand-in: print the real number
}

void print_lines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) host::print_line(line);
}

void set_up(Session& s, py::object initial_balance, py::object goal, py::object max_loss,
            py::object number) {
  // Options, from the call or the form-data file.
  s.opt = config_py::session_options(std::move(number));
  host::print_line(session_log::params(
      s.opt.family, s.opt.mode, std::to_string(s.opt.reset_after_losses),
      std::to_string(s.opt.wait_n), std::to_string(s.opt.dummy_every),
      config_py::optional_text(s.opt.dummy_type), names_text(s.opt.ultimate_modes)));
  s.family = analysis::family_from(s.opt.family);
  s.ws.mode = s.opt.mode;
  s.ws.ultimate_modes = s.opt.ultimate_modes;
  s.ws.ultimate_enabled = s.opt.ultimate_enabled;
  s.ws.wait_n = s.opt.wait_n;
  s.ws.family = s.family;
  s.french_table = s.t.table.equal(py::str("French Roulette Gold")) ||
                   s.t.table.equal(py::str("French Roulette La Partage"));

  s.start_time = py::float_(host::binding("time").attr("time")());
  s.label = "Kelvane (" + s.opt.family + ")";

  // Money, rounded as the interpreter rounds it.
  s.money.initial_balance = rounded_money(initial_balance);
  s.balance = s.last_peak = s.money.initial_balance;
  s.money.max_loss = rounded_money(max_loss);
  s.money.goal = rounded_money(goal);

  wait_while_light(s);
  open_live_graph(s);

  const double min_chip = smallest_chip(s);
  host::print_line(session_log::min_chip(text_of(min_chip)));

  s.use_recent = uses_recent(s.ws.mode, s.ws.wait_n);
  read_seed(s);

  print_lines(decide_starting_phase(s.ws, s.wait, s.cycles, s.recent, s.use_recent));

  s.dummies.dummy_every = s.opt.dummy_every;
  s.dummies.dummy_type = s.opt.dummy_type;
  s.dummies.min_chip = min_chip;
}

}  // namespace kelvane::session
