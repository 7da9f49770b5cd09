// The live host's operations of the spin loop: the betting window, the results, the pauses, the
// console, the series and the graph, and the error traps' questions.
#include <cstdint>

#include "analysis/results_py.hpp"
#include "host/host.hpp"
#include "session/session_py.hpp"

namespace kelvane::session {

bool LiveHost::can_I_bet() {
  return truth(host::orvanta("can_I_bet")(a_.table.casino, a_.table.table));
}

bool LiveHost::bet_time_closed() {
  return truth(host::orvanta("bet_time_closed")(a_.table.casino, a_.table.table));
}

Result LiveHost::result_check(std::int64_t k) {
  const auto r = results::normalize_result_full(
      host::orvanta("result_check")(a_.table.casino, a_.table.table, k));
  Result out{r.value, {}};
  // A big int's stand-in: the text is the real number's.
  constexpr std::int64_t lo = INT64_MIN + 2, hi = INT64_MAX - 2;
  if (!(r.value > lo && r.value < hi)) out.big_text = std::string(py::str(r.number));
  return out;
}

void LiveHost::sleep(Num seconds) { host::op("time", "sleep")(host::to_py(seconds)); }

void LiveHost::check_interrupt() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

void LiveHost::print_line(std::string_view line) { host::print_line(line); }

void LiveHost::record_point(std::int64_t spin, Num balance) {
  spins_.append(spin);
  balances_.append(host::to_py(balance));
}

void LiveHost::graph_update(std::string_view label, Num stake) {
  graph_.attr("update_graph")(py::str(label.data(), label.size()), spins_, balances_,
                              host::to_py(stake));
  graph_.attr("keep_alive")();
}

bool LiveHost::is_ordinary_error(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const py::error_already_set& e) {
    return host::is_ordinary_error(e);
  } catch (...) {
    return false;
  }
}

std::string LiveHost::error_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const py::error_already_set& e) {
    return host::error_text(e);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

}  // namespace kelvane::session
