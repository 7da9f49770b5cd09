// The Add_strategy_Kelvane extension module: the three insertion routines, the four blocks, and the
// run that patches the host's control panel once, when the module is loaded.
#include "edge/module_function.hpp"
#include "edge/module_init.hpp"
#include "installer_py.hpp"
#include "run/fragments.hpp"

namespace py = pybind11;
using namespace kelvane::installer;

KELVANE_MODULE(Add_strategy_Kelvane, m) {
  m.doc() = "Add_strategy_Kelvane: adds the Kelvane strategy to the host's control panel when loaded.";
  // Each docstring opens with the signature in the interpreter's own form, then "--" and a blank
  // line (__text_signature__, for inspect.signature() and help()), then the stub's typed line
  // (Add_strategy_Kelvane.pyi); pybind11's own line would read "object" for every argument.
  // edge::def also gives a call against that signature the interpreter's own TypeError.
  py::options options;
  options.disable_function_signatures();

  kelvane::edge::def(
      m, "add_code_after_line",
      [](py::object file_path, py::object code_to_add, py::object target_line) {
        py_side::apply_routine(Routine::after_line, file_path, code_to_add, target_line, py::int_(3), false);
      },
      py::arg("file_path"), py::arg("code_to_add"), py::arg("target_line"),
      "add_code_after_line(file_path, code_to_add, target_line)\n--\n\n"
      "add_code_after_line(file_path: str | os.PathLike[str], code_to_add: str, target_line: str) "
      "-> None\n\n"
      "Insert code_to_add directly after the first line containing target_line.");
  kelvane::edge::def(
      m, "add_code_after_two_lines",
      [](py::object file_path, py::object code_to_add, py::object target_line) {
        py_side::apply_routine(Routine::after_two_lines, file_path, code_to_add, target_line, py::int_(3),
                               false);
      },
      py::arg("file_path"), py::arg("code_to_add"), py::arg("target_line"),
      "add_code_after_two_lines(file_path, code_to_add, target_line)\n--\n\n"
      "add_code_after_two_lines(file_path: str | os.PathLike[str], code_to_add: str, "
      "target_line: str) -> None\n\n"
      "Insert code_to_add after the line that follows the first line containing target_line, then "
      "repeat that following line.");
  kelvane::edge::def(
      m, "add_code_after_three_lines",
      [](py::object file_path, py::object code_to_add, py::object target_line, py::object n) {
        py_side::apply_routine(Routine::after_three_lines, file_path, code_to_add, target_line, n, false);
      },
      py::arg("file_path"), py::arg("code_to_add"), py::arg("target_line"), py::arg("n") = 3,
      "add_code_after_three_lines(file_path, code_to_add, target_line, n=3)\n--\n\n"
      "add_code_after_three_lines(file_path: str | os.PathLike[str], code_to_add: str, "
      "target_line: str, n: int = 3) -> None\n\n"
      "Insert code_to_add (UTF-8) n lines after the first line equal to target_line, white space aside.");

  m.attr("code1") = py::str(code1);
  m.attr("code2") = py::str(code2);
  m.attr("code3") = py::str(code3);
  m.attr("code4") = py::str(code4);

  // Its errors (an interrupt, a base path that is no path) reach the importer as they were raised.
  py_side::run_installer(m);
}
