// The Kelvane extension module: load-time bindings and the six public functions.
#include <pybind11/pybind11.h>

#include <stdexcept>

#include "edge/module_function.hpp"
#include "edge/module_init.hpp"
#include "entry_points.hpp"
#include "errors.hpp"
#include "host/host.hpp"

namespace py = pybind11;
using namespace kelvane;

KELVANE_MODULE(Kelvane, m) {
  m.doc() = "Kelvane: bets two of the three dozens or columns with a x3 progression.";
  host::set_module(m);
  // Each function's docstring brings its own signature (see below): pybind11's generated line
  // reads "object" for every argument and gives inspect nothing to read.
  py::options options;
  options.disable_function_signatures();

  // Bound in this order; a missing host module fails the import with the very error the
  // interpreter raised for that import (KELVANE_MODULE passes it on as it is).
  m.attr("Orvanta") = py::module_::import("Orvanta");
  m.attr("time") = py::module_::import("time");
  m.attr("os") = py::module_::import("os");
  m.attr("json") = py::module_::import("json");
  m.attr("datetime") = py::module_::import("datetime").attr("datetime");
  m.attr("Graphory") = py::module_::import("Graphory");
  m.attr("Wheelsim") = py::module_::import("Wheelsim");

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const kelvane::KeyError& e) {
      PyErr_SetString(PyExc_KeyError, e.what());
    } catch (const kelvane::TypeError& e) {
      PyErr_SetString(PyExc_TypeError, e.what());
    } catch (const kelvane::ValueError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const kelvane::IndexError& e) {
      PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const kelvane::ZeroDivisionError& e) {
      PyErr_SetString(PyExc_ZeroDivisionError, e.what());
    }
  });

  // Each docstring opens with the signature in the interpreter's own form, then "--" and a blank
  // line: the interpreter keeps it as __text_signature__, which inspect.signature() and help() read.
  // The typed line after it is the stub's (Kelvane.pyi); a test keeps them and the stub in step.
  // edge::def also gives a call against that signature the interpreter's own TypeError.
  edge::def(m, "read_data_from_file", &entry::read_data_from_file,
        py::arg("file_path"), py::pos_only(),
        "read_data_from_file(file_path, /)\n--\n\n"
        "read_data_from_file(file_path: str | os.PathLike[str], /) -> Any\n\n"
        "Read the form-data file: its JSON value, or None when the file is empty.");
  edge::def(m, "process_kelvane_data", &entry::process_kelvane_data,
        py::arg("data"), py::pos_only(),
        "process_kelvane_data(data, /)\n--\n\n"
        "process_kelvane_data(data: Mapping[str, Any], /) -> tuple[Literal['dozens', 'columns'], "
        "list[float] | list[int], str, int, int, int, Any, list[Any]]\n\n"
        "Turn the control panel's form data into the eight strategy options, as a tuple.");
  edge::def(m, "Kelvane_Strategy", &entry::kelvane_strategy, py::arg("casino"), py::arg("table"),
        py::arg("currency"), py::arg("base_unit"), py::arg("initial_balance"), py::arg("goal"),
        py::arg("max_loss"), py::arg("number"), py::arg("to_addr"), py::arg("version"),
        py::arg("liveStats"),
        "Kelvane_Strategy(casino, table, currency, base_unit, initial_balance, goal, max_loss, "
        "number, to_addr, version, liveStats)\n--\n\n"
        "Kelvane_Strategy(casino: str, table: str, currency: str, base_unit: int | float, "
        "initial_balance: int | float, goal: int | float, max_loss: int | float, "
        "number: Sequence[Any] | Literal[0], to_addr: str, version: object, liveStats: object) "
        "-> None\n\n"
        "Play one live session on the host's table; returns None when it has ended.");
  edge::def(m, "Kelvane_Simulator", &entry::kelvane_simulator, py::arg("base_unit"),
        py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"),
        "Kelvane_Simulator(base_unit, initial_balance, goal, max_loss)\n--\n\n"
        "Kelvane_Simulator(base_unit: int | float, initial_balance: int | float, goal: int | float, "
        "max_loss: int | float) -> Literal['yes', 'no']\n\n"
        "Simulate one session of the basic form: \"yes\" when it reached its goal, else \"no\".");
  edge::def(m, "Kelvane_Percentage", &entry::kelvane_percentage, py::arg("base_unit"),
        py::arg("initial_balance"), py::arg("goal"), py::arg("max_loss"), py::arg("username"),
        py::arg("already_checked") = false,
        "Kelvane_Percentage(base_unit, initial_balance, goal, max_loss, username, "
        "already_checked=False)\n--\n\n"
        "Kelvane_Percentage(base_unit: int | float, initial_balance: int | float, goal: int | float, "
        "max_loss: int | float, username: object, already_checked: object = False) -> float\n\n"
        "Percentage of 10000 simulated sessions that reached their goal.");
  edge::def(m, "Kelvane_Optimal_Base_Unit", &entry::kelvane_optimal_base_unit, py::arg("casino"),
        py::arg("table"), py::arg("currency"), py::arg("initial_balance"), py::arg("goal"),
        py::arg("max_loss"), py::arg("username"),
        "Kelvane_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss, "
        "username)\n--\n\n"
        "Kelvane_Optimal_Base_Unit(casino: str, table: str, currency: str, "
        "initial_balance: int | float, goal: int | float, max_loss: int | float, username: object) "
        "-> tuple[int | float, float]\n\n"
        "The table's chip value with the best percentage, as (base unit, percentage).");
}
