// Reading and atomically replacing the host's text files, through the interpreter's own file layer so
// that decoding, encoding, line-end translation and error texts are the interpreter's.
#include "installer_py.hpp"

namespace kelvane::installer::py_side {

namespace {

py::object open_text(const py::object& file, const char* mode, const py::object& encoding) {
  return py::module_::import("io").attr("open")(file, mode, py::arg("encoding") = encoding,
                                                py::arg("newline") = py::none());
}

// Windows refuses to replace a file that another process has open at that instant (the host
// serving its page, a scanner): the rename is tried again for a moment before it counts as failed.
constexpr int REPLACE_TRIES = 50;
constexpr double REFUSED_PAUSE_SECONDS = 0.01;

}  // namespace

void retry_while_refused(int tries, const std::function<void()>& op) {
  for (int attempt = 1;; ++attempt) {
    try {
      op();
      return;
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_PermissionError) || attempt == tries) throw;
    }
    py::module_::import("time").attr("sleep")(REFUSED_PAUSE_SECONDS);
  }
}

std::string utf8_of(const py::handle& text) {
  auto bytes = py::reinterpret_steal<py::bytes>(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass"));
  if (!bytes) throw py::error_already_set();
  return std::string(bytes);
}

py::str text_of(const std::string& utf8) {
  auto text = py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "surrogatepass"));
  if (!text) throw py::error_already_set();
  return text;
}

std::string read_text(const py::object& file_path, const py::object& encoding) {
  py::object f = open_text(file_path, "r", encoding);
  py::object text;
  try {
    text = f.attr("read")();
  } catch (...) {
    f.attr("close")();
    throw;
  }
  f.attr("close")();
  return utf8_of(text);
}

void write_text_atomically(const py::object& file_path, const std::string& text, const py::object& encoding) {
  auto os = py::module_::import("os");
  auto path = os.attr("path");
  // Through a symbolic link the file itself is replaced, not the link; str even for a bytes path.
  py::object target = os.attr("fsdecode")(path.attr("realpath")(file_path));
  // A file the user may not write stays as it is, as a direct write would fail on it; the error
  // names the path as the caller gave it.
  py::module_::import("io").attr("open")(file_path, "r+b").attr("close")();

  py::tuple parts = path.attr("split")(target);
  py::object prefix = py::str(".{}.").format(parts[1]);
  py::tuple made = py::module_::import("tempfile")
                       .attr("mkstemp")(py::arg("prefix") = prefix, py::arg("suffix") = ".tmp",
                                        py::arg("dir") = parts[0]);
  py::object temp_path = made[1];
  try {
    py::object f = open_text(made[0], "w", encoding);
    try {
      f.attr("write")(text_of(text));
      f.attr("flush")();
      os.attr("fsync")(f.attr("fileno")());
    } catch (...) {
      f.attr("close")();
      throw;
    }
    f.attr("close")();
    py::module_::import("shutil").attr("copymode")(target, temp_path);
    retry_while_refused(REPLACE_TRIES, [&] { os.attr("replace")(temp_path, target); });
  } catch (...) {
    try {
      os.attr("unlink")(temp_path);
    } catch (py::error_already_set&) {
      // The temporary file may already be gone; the first error is the one to report.
    }
    throw;
  }
}

}  // namespace kelvane::installer::py_side
