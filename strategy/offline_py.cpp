/*
 * Defines the three entry points as stubs that set NotImplementedError with the entry point's name
 * and then throw error_already_set, which picks up that pending error, so the order matters.
 * offline/offline_py.cpp defines the same functions, so link only one.
 */
#include "entry_points.hpp"

namespace kelvane::entry {

py::object kelvane_simulator(py::object, py::object, py::object, py::object) {
  PyErr_SetString(PyExc_NotImplementedError, "Kelvane_Simulator");
  throw py::error_already_set();
}
py::object kelvane_percentage(py::object, py::object, py::object, py::object, py::object, py::object) {
  PyErr_SetString(PyExc_NotImplementedError, "Kelvane_Percentage");
  throw py::error_already_set();
}
py::object kelvane_optimal_base_unit(py::object, py::object, py::object, py::object, py::object,
                                     py::object, py::object) {
  PyErr_SetString(PyExc_NotImplementedError, "Kelvane_Optimal_Base_Unit");
  throw py::error_already_set();
}

}  // namespace kelvane::entry
