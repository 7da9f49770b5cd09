// Configuration helpers over interpreter values, for the session set-up: the options from
// the call's `number` argument or the form-data file, resolved into the session's settings.
// Conversions are the interpreter's own (str(), int(), len(), ==), reached through host.hpp.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/session_options.hpp"

namespace kelvane::config_py {
namespace py = pybind11;

// The interpreter's str(value) as UTF-8 (a lone surrogate keeps its bytes, so nothing fails).
std::string text_form(py::handle value);

// The form-data path: APPDATA/"Zentaro_Roulette"/"form_data.txt" through the module's `os`;
// creates the folder when missing. A missing APPDATA raises the interpreter's KeyError.
py::str form_data_path();

// The eight options from the form-data file, as a list: read it, empty it, re-read without
// pause until it holds data (not emptied again), then process_kelvane_data. Errors propagate.
py::list options_from_file();

// The session's settings resolved from the option list (session_options.hpp).
using SessionOptions = session::SessionOptions;

// Steps of the set-up that obtain and resolve the options: when `number` == 0 the options
// come from options_from_file(); then item 0 is read without a length guard (an empty list
// raises IndexError), items 2 to 7 with one, and the reset, wait, spacing and dummy-type
// values fall back (0, 0, 0, none) on any ordinary error. Other errors propagate.
SessionOptions session_options(py::object number);

// The strict integer readers of the set-up, each max(0, int(value)); nullopt when int()
// fails with an ordinary error (the caller's fallback applies). Interrupts propagate.
std::optional<std::int64_t> strict_count(py::handle value);
// Dummy spacing: 0 for None or a text form of "", "none", "null"; else as strict_count.
std::optional<std::int64_t> strict_spacing(py::handle value);

// Runs f inside an error trap: true when it finished, false when it raised an ordinary
// error (Exception). KeyboardInterrupt, SystemExit and other BaseExceptions pass through.
template <class F>
bool ordinary_error_trap(F&& f) {
  try {
    f();
    return true;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    return false;
  } catch (py::builtin_exception&) {  // pybind11's C++ forms of TypeError, ValueError, ...
    return false;
  }
}

}  // namespace kelvane::config_py
