// One live session (one Kelvane_Strategy call): its state, shared by the set-up, the spin loop
// and the session end. Everything here lives for the call only; nothing is kept in the module.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "config/config_py.hpp"
#include "money.hpp"
#include "placement/placement_py.hpp"
#include "analysis/results_py.hpp"
#include "session/session_rules.hpp"
#include "session/session_waiting.hpp"

namespace kelvane::session {
namespace py = pybind11;

struct Session {
  // The host's own objects, passed back to it unchanged.
  placement::TableRef t;
  py::object base_unit;  // as the host passed it (the record and the e-mail carry it)
  py::object to_addr;
  py::object live_stats_arg;
  bool live_stats = false;
  py::object graph;  // the LiveGraph object when live_stats

  config_py::SessionOptions opt;
  WaitSettings ws;
  analysis::Family family = analysis::Family::dozens;
  bool french_table = false;
  bool use_recent = false;

  std::string label;
  double start_time = 0.0;
  MoneyFrame money;
  Num balance, last_peak;
  double base_unit_float = 0.0;  // float(base_unit), taken when the loop starts

  std::int64_t spin = 1;
  py::list spins, balances;  // the graph's series; the same lists go to the graph and the records
  Progression prog;
  analysis::CyclePositions cycles;
  std::vector<std::int64_t> recent;  // normalised results, oldest first
  WaitState wait;
  placement::WaitDummies dummies;
};

// The set-up: options, money, light-table wait, graph, smallest chip, seed, starting phase.
void set_up(Session& s, py::object initial_balance, py::object goal, py::object max_loss,
            py::object number);
// Passes until a stop condition (or an escaping error).
void run_spin_loop(Session& s);
// The last graph point, outcome, records and e-mail, then the graph window's run().
void end_session(Session& s);

// Helpers shared by the three stages.
bool truth(py::handle answer);            // the interpreter's truth test of a host answer
std::string result_text(const results::NormalizedResult& r);  // str() of the result
void print_lines(const std::vector<std::string>& lines);

// The history keeps at most this many results.
inline constexpr std::size_t RECENT_CAP = 1000;
// How many results the set-up reads back from the table.
inline constexpr std::int64_t SEED_LEN = 13;

}  // namespace kelvane::session
