#include "host.hpp"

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

void print_line(std::string_view text) {
  // The interpreter's own print, so the line lands wherever sys.stdout points now.
  py::module_::import("builtins").attr("print")(py::str(text.data(), text.size()));
}

}  // namespace kelvane::host
