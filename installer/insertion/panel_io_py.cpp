// Reading and atomically replacing the host's text files, through the interpreter's own file layer so
// that decoding, encoding, line-end translation and error texts are the interpreter's. Only the
// interpreter's os and time modules are needed (a frozen host may carry no other standard module).
#include <cerrno>

#include "installer_py.hpp"

namespace kelvane::installer::py_side {

namespace {

// The interpreter's built-in open(), which is io.open.
py::object builtin_open() { return py::module_::import("builtins").attr("open"); }

py::object open_text(const py::object& file, const char* mode, const py::object& encoding) {
  return builtin_open()(file, mode, py::arg("encoding") = encoding, py::arg("newline") = py::none());
}

// The replacement file is made as tempfile.mkstemp makes one: a new name in the same folder, created
// exclusively and readable by its owner only; a name taken meanwhile is drawn again, a bounded number
// of times. Eight random bytes make a clash all but impossible.
constexpr int NAME_TRIES = 100;
constexpr int RANDOM_NAME_BYTES = 8;
constexpr int TEMPORARY_FILE_MODE = 0600;
// The permission bits os.chmod takes (stat.S_IMODE), as shutil.copymode copies them.
constexpr long PERMISSION_BITS = 07777;

struct TemporaryFile {
  py::object fd;
  py::object path;
};

int exclusive_write_flags(const py::module_& os) {
  int flags = os.attr("O_WRONLY").cast<int>() | os.attr("O_CREAT").cast<int>() |
              os.attr("O_EXCL").cast<int>();
  // Windows: no translation below the text layer, and no handle passed on to child processes.
  for (const char* extra : {"O_BINARY", "O_NOINHERIT"})
    if (py::hasattr(os, extra)) flags |= os.attr(extra).cast<int>();
  return flags;
}

TemporaryFile make_temporary_beside(const py::module_& os, const py::object& folder, const py::object& name) {
  const int flags = exclusive_write_flags(os);
  for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
    py::object random = os.attr("urandom")(RANDOM_NAME_BYTES).attr("hex")();
    py::object path = os.attr("path").attr("join")(folder, py::str(".{}.{}.tmp").format(name, random));
    try {
      return {os.attr("open")(path, flags, TEMPORARY_FILE_MODE), path};
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_FileExistsError)) throw;
    }
  }
  // Every name taken: the error tempfile gives.
  PyErr_SetObject(PyExc_FileExistsError,
                  py::make_tuple(EEXIST, "No usable temporary file name found").ptr());
  throw py::error_already_set();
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
  builtin_open()(file_path, "r+b").attr("close")();

  py::tuple parts = path.attr("split")(target);
  const TemporaryFile made = make_temporary_beside(os, parts[0], parts[1]);
  const py::object& temp_path = made.path;
  try {
    py::object f = open_text(made.fd, "w", encoding);
    try {
      f.attr("write")(text_of(text));
      f.attr("flush")();
      os.attr("fsync")(f.attr("fileno")());
    } catch (...) {
      f.attr("close")();
      throw;
    }
    f.attr("close")();
    // The original's permission bits, as they were.
    const long mode = os.attr("stat")(target).attr("st_mode").cast<long>() & PERMISSION_BITS;
    os.attr("chmod")(temp_path, mode);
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
