// The Add_strategy_Kelvane extension module: the three insertion routines, the four blocks, and the
// run that patches the host's control panel once, when the module is loaded.
#include "run/fragments.hpp"
#include "installer_py.hpp"

namespace py = pybind11;
using namespace kelvane::installer;

PYBIND11_MODULE(Add_strategy_Kelvane, m, py::mod_gil_not_used()) {
  m.doc() = "Add_strategy_Kelvane: adds the Kelvane strategy to the host's control panel when loaded.";

  m.def(
      "add_code_after_line",
      [](py::object file_path, py::object code_to_add, py::object target_line) {
        py_side::apply_routine(Routine::after_line, file_path, code_to_add, target_line, py::int_(3), false);
      },
      py::arg("file_path"), py::arg("code_to_add"), py::arg("target_line"),
      "Insert code_to_add directly after the first line containing target_line.");
  m.def(
      "add_code_after_two_lines",
      [](py::object file_path, py::object code_to_add, py::object target_line) {
        py_side::apply_routine(Routine::after_two_lines, file_path, code_to_add, target_line, py::int_(3),
                               false);
      },
      py::arg("file_path"), py::arg("code_to_add"), py::arg("target_line"),
      "Insert code_to_add after the line that follows the first line containing target_line, then "
      "repeat that following line.");
  m.def(
      "add_code_after_three_lines",
      [](py::object file_path, py::object code_to_add, py::object target_line, py::object n) {
        py_side::apply_routine(Routine::after_three_lines, file_path, code_to_add, target_line, n, false);
      },
      py::arg("file_path"), py::arg("code_to_add"), py::arg("target_line"), py::arg("n") = 3,
      "Insert code_to_add (UTF-8) n lines after the first line equal to target_line, white space aside.");

  m.attr("code1") = py::str(code1);
  m.attr("code2") = py::str(code2);
  m.attr("code3") = py::str(code3);
  m.attr("code4") = py::str(code4);

  py_side::run_installer(m);
}
