// kelvane_lab._native: plays a lab chunk on the native table with the strategy's own session
// loop, no interpreter in between. The binding turns the chunk's settings into C++ values once
// (the options resolved as Kelvane_Strategy resolves them, the money rounded by the interpreter's
// round()), and the chunk's columns back into bytes the lab reads as arrays.
#include <pybind11/pybind11.h>

#include <optional>
#include <vector>

#include "config/config_py.hpp"
#include "host/host.hpp"
#include "lab_chunk.hpp"
#include "lab_host.hpp"
#include "session/session_state.hpp"
#include "session_stream.hpp"

namespace py = pybind11;
using namespace kelvane;

namespace {

// round(x, 2) by the interpreter, as the session's set-up rounds its money.
Num rounded_money(py::handle x) {
  return host::to_num(py::module_::import("builtins").attr("round")(x, 2));
}

std::vector<Num> numbers(py::handle values) {
  std::vector<Num> out;
  for (py::handle v : values) out.push_back(host::to_num(v));
  return out;
}

template <class T>
py::bytes column(const std::vector<T>& values) {
  return py::bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

py::list path_list(const lab::SessionPath& path) {
  py::list xs, ys;
  for (std::int64_t x : path.xs) xs.append(x);
  for (const Num& y : path.ys) ys.append(host::to_py(y));
  return py::make_tuple(xs, ys);
}

py::dict play_chunk(py::object options, py::object base_unit, py::object initial_balance,
                    py::object goal, py::object max_loss, py::object chips, py::object maxima,
                    std::int64_t max_spins, py::object recording, std::int64_t seed,
                    const std::string& stream, std::int64_t first, std::int64_t count, std::int64_t sample_paths) {
  const session::SessionOptions resolved = config_py::session_options(options);
  const session::MoneyFrame money{rounded_money(initial_balance), rounded_money(goal),
                                  rounded_money(max_loss)};
  const double base_unit_float = py::float_(base_unit);

  lab::TableSetup setup;
  setup.chips = numbers(chips);
  setup.maxima = numbers(maxima);
  setup.max_spins = max_spins;
  if (!recording.is_none()) {
    const std::string bytes = py::bytes(recording);
    setup.recording = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  lab::LabTable table(std::move(setup));

  lab::ChunkSettings settings;
  settings.initial_balance = host::to_num(initial_balance);
  settings.seed = seed;
  settings.stream = stream;
  settings.first = first;
  settings.count = count;
  settings.sample_paths = sample_paths;
  // The chunk plays without the interpreter lock (every value it reads is C++ by now), so other
  // threads (a cluster worker's own, another chunk's) run meanwhile; the Ctrl+C check takes the
  // lock back for its moment in the interpreter.
  void (*interrupt)() = [] {
    py::gil_scoped_acquire interpreter;
    if (PyErr_CheckSignals() != 0) throw lab::Interrupted{};
  };
  session::SessionBuffers kept;  // the sessions' storage, allocated once a chunk
  const auto play = [&](lab::LabTable& t, lab::SessionEnd& end) {
    lab::LabHost host(t, money, base_unit_float, end, interrupt);
    lab::play_lab_session(host, resolved, kept);
  };
  // Before each session too (a short session never reaches a pass's check), every
  // SESSIONS_BETWEEN_CHECKS-th.
  constexpr unsigned SESSIONS_BETWEEN_CHECKS = 8;
  unsigned sessions_started = 0;
  const auto between = [&] {
    if (sessions_started++ % SESSIONS_BETWEEN_CHECKS == 0) interrupt();
  };
  lab::ChunkResult r;
  try {
    py::gil_scoped_release others_run;
    r = lab::play_chunk(table, settings, play, between);
  } catch (const lab::Interrupted&) {
    throw py::error_already_set();  // the KeyboardInterrupt the signal handler raised
  }

  py::dict out;
  out["index"] = column(r.index);
  out["ending"] = column(r.ending);
  out["limit"] = column(r.limit);
  out["result"] = column(r.result);
  out["final"] = column(r.final_balance);
  out["staked"] = column(r.staked);
  out["spins"] = column(r.spins);
  out["largest_stake"] = column(r.largest_stake);
  out["drawdown"] = column(r.drawdown);
  py::list paths;
  for (const auto& path : r.paths) paths.append(path_list(path));
  out["paths"] = paths;
  out["max_total"] = r.max_total;
  out["capped"] = r.capped;
  out["mismatches"] = r.mismatches;
  out["refused"] = r.refused;
  out["used_spins"] = r.used_spins;
  return out;
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The strategy lab's native table (private to kelvane_lab).";
  m.def("play_chunk", &play_chunk, py::arg("options"), py::arg("base_unit"),
        py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("chips"),
        py::arg("maxima"), py::arg("max_spins"), py::arg("recording"), py::arg("seed"),
        py::arg("stream"), py::arg("first"), py::arg("count"), py::arg("sample_paths"),
        "Plays sessions first .. first+count-1 of a run (a replay: the recording's sessions) "
        "and returns their figures as columns of native-endian int64 (ending and limit: int8).");
  m.def("session_stream",
        py::overload_cast<std::int64_t, std::int64_t, std::string_view>(&lab::session_stream),
        py::arg("seed"), py::arg("index"),
        py::arg("stream") = "", "The seed of session `index`'s wheel in a run seeded `seed` (as chunks.session_stream).");
}
