/*
 * Defines an entry point taking eleven Python objects; it sets NotImplementedError and throws
 * error_already_set to hand that to pybind11.
 */
#include "entry_points.hpp"

namespace kelvane::entry {

py::object kelvane_strategy(py::object, py::object, py::object, py::object, py::object, py::object,
                            py::object, py::object, py::object, py::object, py::object) {
  PyErr_SetString(PyExc_NotImplementedError, "Kelvane_Strategy");
  throw py::error_already_set();
}

}  // namespace kelvane::entry
