// normalize_result: a host value to a result integer with the interpreter's own int().
#include "analysis/results_py.hpp"

#include "analysis/analysis.hpp"

namespace kelvane::results {

namespace {
NormalizedResult not_a_result() {
  return {analysis::NOT_A_RESULT, py::int_(analysis::NOT_A_RESULT)};
}

// The int's value for the analysis rules; one beyond 64 bits becomes its representative,
// built from the interpreter's own sign and floor remainder.
std::int64_t value_of(py::handle as_int) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (overflow == 0) {
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return v;
  }
  const py::object rem = py::reinterpret_steal<py::object>(
      PyNumber_Remainder(as_int.ptr(), py::int_(3).ptr()));
  if (!rem) throw py::error_already_set();
  return analysis::big_result_representative(overflow < 0, rem.cast<int>());
}
}  // namespace

NormalizedResult normalize_result_full(py::handle x) {
  if (!x) return not_a_result();
  py::object as_int;
  if (PyLong_CheckExact(x.ptr())) {
    as_int = py::reinterpret_borrow<py::object>(x);
  } else {
    // int(x): bools, floats truncated, decimal strings with blanks, __int__/__index__ objects.
    PyObject* converted = PyNumber_Long(x.ptr());
    if (converted == nullptr) {
      // Any ordinary failure (ValueError, TypeError, OverflowError, ...) means "not a result";
      // an exit request or Ctrl+C is not an Exception and goes on to the host.
      if (!PyErr_ExceptionMatches(PyExc_Exception)) throw py::error_already_set();
      PyErr_Clear();
      return not_a_result();
    }
    as_int = py::reinterpret_steal<py::object>(converted);
  }
  return {value_of(as_int), py::reinterpret_borrow<py::int_>(as_int)};
}

std::int64_t normalize_result(py::handle x) { return normalize_result_full(x).value; }

}  // namespace kelvane::results
