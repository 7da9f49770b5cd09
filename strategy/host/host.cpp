#include "host/host.hpp"

namespace kelvane::host {

namespace {
// Borrowed: an extension module stays loaded for the life of the process.
PyObject* g_module = nullptr;
}  // namespace

void set_module(py::module_ m) { g_module = m.ptr(); }

py::module_ module() { return py::reinterpret_borrow<py::module_>(g_module); }

py::object binding(const char* name) { return module().attr(name); }

py::object op(const char* module_name, const char* function) {
  return binding(module_name).attr(function);
}

py::object orvanta(const char* function) { return op("Orvanta", function); }

void sleep(double seconds) { op("time", "sleep")(seconds); }

void print_line(std::string_view text) {
  // The interpreter's own print, looked up in the builtins each time, so the line lands
  // wherever sys.stdout points now (and a replaced print is obeyed).
  PyObject* print = PyDict_GetItemString(PyEval_GetBuiltins(), "print");  // borrowed
  if (print == nullptr) {
    py::module_::import("builtins").attr("print")(py::str(text.data(), text.size()));
    return;
  }
  py::reinterpret_borrow<py::object>(print)(py::str(text.data(), text.size()));
}

bool is_ordinary_error(const py::error_already_set& e) { return e.matches(PyExc_Exception); }

std::string error_text(const py::error_already_set& e) {
  return py::str(e.value()).cast<std::string>();
}

py::object to_py(Num x) {
  if (x.is_int()) return py::int_(x.as_int());
  return py::float_(x.as_float());
}

Num to_num(py::handle value) {
  if (PyLong_Check(value.ptr())) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0) throw std::overflow_error("int too large for this module");
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return Num::of_int(v);
  }
  if (PyFloat_Check(value.ptr())) return Num::of_float(PyFloat_AS_DOUBLE(value.ptr()));
  PyErr_Format(PyExc_TypeError, "must be real number, not %.200s", Py_TYPE(value.ptr())->tp_name);
  throw py::error_already_set();
}

}  // namespace kelvane::host
