// The load-time run: where the host's page files are, and the four insertions into them.
#include "installer_py.hpp"
#include "run/run.hpp"

namespace kelvane::installer::py_side {

void run_installer(py::module_& m) {
  auto path = py::module_::import("os").attr("path");
  auto sys = py::module_::import("sys");
  // Next to this module, unless the host is a packaged executable unpacked into sys._MEIPASS.
  py::object base_path = path.attr("abspath")(path.attr("dirname")(m.attr("__file__")));
  if (py::hasattr(sys, "_MEIPASS")) base_path = sys.attr("_MEIPASS");
  m.attr("base_path") = base_path;
  m.attr("file_path_html") = path.attr("join")(base_path, py::str(HTML_FILE_NAME));
  m.attr("file_path_js") = path.attr("join")(base_path, py::str(JS_FILE_NAME));

  // Hosts started together take turns, so each run reads the page as the previous one left it.
  py::object lock = py::none();
  try {
    lock = take_start_lock(base_path);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;  // an odd base_path: the steps report it themselves
  }
  try {
    for (const auto& step : RUN_STEPS) {
      py::object file = m.attr(step.file == PanelFile::html ? "file_path_html" : "file_path_js");
      apply_routine(step.routine, file, py::str(step.code_to_add), py::str(step.target_line),
                    py::int_(step.n), /*skip_if_standing=*/true);
    }
  } catch (...) {
    release_start_lock(lock);
    throw;
  }
  release_start_lock(lock);
}

}  // namespace kelvane::installer::py_side
