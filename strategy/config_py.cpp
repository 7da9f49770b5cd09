/*
 * Both entry points raise NotImplementedError carrying their own name; the error must be set
 * before error_already_set is constructed, which captures it.
 */
#include "entry_points.hpp"

namespace kelvane::entry {

py::object read_data_from_file(py::object) {
  PyErr_SetString(PyExc_NotImplementedError, "read_data_from_file");
  throw py::error_already_set();
}
py::object process_kelvane_data(py::object) {
  PyErr_SetString(PyExc_NotImplementedError, "process_kelvane_data");
  throw py::error_already_set();
}

}  // namespace kelvane::entry
