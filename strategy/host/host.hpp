// The one way to reach the host and the interpreter's facilities: every lookup goes through
// the Kelvane module's attributes at the moment of use, so a rebound attribute is obeyed.
#pragma once
#include <pybind11/pybind11.h>

#include <string_view>

#include "money.hpp"

namespace kelvane::host {
namespace py = pybind11;

// Remembers the loaded module; called once while it loads.
void set_module(py::module_ m);
// The Kelvane module itself.
py::module_ module();
// A module attribute by name: "Orvanta", "time", "os", "json", "datetime", "Graphory", "Wheelsim".
py::object binding(const char* name);
// One function of a bound module, e.g. op("Orvanta", "can_I_bet").
py::object op(const char* module_name, const char* function);
// One host automation operation, looked up now: orvanta("click_on_six")(casino, table, ds).
py::object orvanta(const char* function);

// The module's time.sleep(seconds), looked up now (tests rebind Kelvane.time).
void sleep(double seconds);

// One console line (a newline is added) through the interpreter's sys.stdout.
void print_line(std::string_view text);

// An error trap catches ordinary errors (Exception and its subclasses) only: a caught
// error_already_set for which this is false (KeyboardInterrupt, SystemExit) must be rethrown.
bool is_ordinary_error(const py::error_already_set& e);
// str() of the caught error's value, as an error trap's log line shows it.
std::string error_text(const py::error_already_set& e);

// Host numbers <-> Num, keeping the interpreter's type: an int (bool counts as int) stays an int,
// a float a float. to_num raises TypeError for any other kind, OverflowError past 64 bits.
py::object to_py(Num x);
Num to_num(py::handle value);

}  // namespace kelvane::host
