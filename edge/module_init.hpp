// KELVANE_MODULE(name, m) { ... }: PYBIND11_MODULE(name, m, py::mod_gil_not_used()) with one
// difference. An error raised while the module is set up (a host module that cannot be imported,
// the installer's load-time run) reaches the importer as it was raised: its type, message,
// `name`, cause and context. pybind11's own wraps it in ImportError("initialization failed").
// Both modules carry the package's `__version__` (KELVANE_VERSION, set by the build from
// pyproject.toml), bound first so that help() shows it.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>

// The entry point and the module definition (multi-phase, GIL not used, cached for a re-import)
// are pybind11's own; only the exec slot below is ours. It mirrors PYBIND11_MODULE_EXEC of
// pybind11 3, so a new major version must be looked at first.
static_assert(PYBIND11_VERSION_MAJOR == 3, "KELVANE_MODULE mirrors pybind11 3's module exec slot");

#ifndef KELVANE_VERSION
#error "KELVANE_VERSION: the build passes the package's version (cmake/KelvaneVersion.cmake)"
#endif

namespace kelvane::edge {

// The exec slot's body: runs `init` once per interpreter (a module already set up is taken from
// pybind11's cache, as PYBIND11_MODULE does), and leaves a Python error pending as it is.
inline int exec_module(PyObject* module, void (*init)(pybind11::module_&)) {
  namespace py = pybind11;
  try {
    py::detail::ensure_internals();
    auto m = py::reinterpret_borrow<py::module_>(module);
    if (!py::detail::get_cached_module(m.attr("__spec__").attr("name"))) {
      m.attr("__version__") = KELVANE_VERSION;
      init(m);
      py::detail::cache_completed_module(m);
    }
    return 0;
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (const std::exception& e) {
    py::set_error(PyExc_ImportError, e.what());  // a C++ failure: as pybind11 reports it
  }
  return -1;
}

}  // namespace kelvane::edge

#define KELVANE_MODULE(name, variable)                                                        \
  PYBIND11_MODULE_PYINIT(name, ::pybind11::mod_gil_not_used())                                \
  static void PYBIND11_CONCAT(kelvane_init_, name)(::pybind11::module_&);                     \
  int PYBIND11_CONCAT(pybind11_exec_, name)(PyObject * module) {                              \
    return ::kelvane::edge::exec_module(module, &PYBIND11_CONCAT(kelvane_init_, name));       \
  }                                                                                           \
  void PYBIND11_CONCAT(kelvane_init_, name)(::pybind11::module_ & variable)
