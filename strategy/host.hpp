// The one way to reach the host and the interpreter's facilities: every lookup goes through
// the Kelvane module's attributes at the moment of use, so a rebound attribute is obeyed.
#pragma once
#include <pybind11/pybind11.h>
#include <string_view>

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

// One console line (a newline is added) through the interpreter's sys.stdout.
void print_line(std::string_view text);

}  // namespace kelvane::host
