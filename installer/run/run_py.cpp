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

  for (const auto& step : RUN_STEPS) {
    py::object file = m.attr(step.file == PanelFile::html ? "file_path_html" : "file_path_js");
    apply_routine(step.routine, file, py::str(step.code_to_add), py::str(step.target_line),
                  py::int_(step.n), /*skip_if_standing=*/true);
  }
}

}  // namespace kelvane::installer::py_side
