// The six public functions, each defined in the *_py.cpp file of the area that owns it.
// module.cpp registers them with their exact parameter names and calling rules.
#pragma once
#include <pybind11/pybind11.h>

namespace kelvane::entry {
namespace py = pybind11;

// config/config_py.cpp
py::object read_data_from_file(py::object file_path);
py::object process_kelvane_data(py::object data);

// session/session_py.cpp
py::object kelvane_strategy(py::object casino, py::object table, py::object currency,
                            py::object base_unit, py::object initial_balance, py::object goal,
                            py::object max_loss, py::object number, py::object to_addr,
                            py::object version, py::object liveStats);

// offline/offline_py.cpp
py::object kelvane_simulator(py::object base_unit, py::object initial_balance, py::object goal,
                             py::object max_loss);
py::object kelvane_percentage(py::object base_unit, py::object initial_balance, py::object goal,
                              py::object max_loss, py::object username, py::object already_checked);
py::object kelvane_optimal_base_unit(py::object casino, py::object table, py::object currency,
                                     py::object initial_balance, py::object goal,
                                     py::object max_loss, py::object username);

}  // namespace kelvane::entry
