// Shared declarations of the installer's binding files (the interpreter side of the module).
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>

#include "insertion/insertion.hpp"

namespace kelvane::installer::py_side {

namespace py = pybind11;

// A str argument as the C++ side holds it: UTF-8, a lone surrogate carried through ("surrogatepass")
// so that the interpreter's own encoder meets it when the text is written or printed.
std::string utf8_of(const py::handle& text);
// Back to str, surrogates restored.
py::str text_of(const std::string& utf8);

// Reads the whole file as text through the interpreter's open(): universal newlines, `encoding`
// None for the platform's default.
std::string read_text(const py::object& file_path, const py::object& encoding);

// Writes `text` through the interpreter's open() (each "\n" becomes the platform's line end) into a
// temporary file beside the original, then renames it over the original: a failed write leaves the
// original whole.
void write_text_atomically(const py::object& file_path, const std::string& text, const py::object& encoding);

// One routine under its error trap: reads, inserts, writes, and reports by a printed line only.
// With `skip_if_standing`, a file whose block already stands where it would go is left alone.
void apply_routine(Routine routine, const py::object& file_path, const py::object& code_to_add,
                   const py::object& target_line, const py::object& n, bool skip_if_standing);

// Runs `op`; while Windows refuses it for an instant (PermissionError: another process has the file
// open), pauses 0.01 s through the interpreter's time.sleep and runs it again, `tries` times at most.
// The last refusal, and any other error, passes to the caller.
void retry_while_refused(int tries, const std::function<void()>& op);

// The lock file that lets one run at a time patch the page files in `base_path`: its path when
// taken, or None when the run goes on without it (no lock can be made there, or the wait ran out).
// A lock older than a run can last is taken as left by a crashed process and removed.
py::object take_start_lock(const py::object& base_path);
void release_start_lock(const py::object& lock);

// The four steps, once, at load time; also sets base_path, file_path_html and file_path_js.
void run_installer(py::module_& m);

}  // namespace kelvane::installer::py_side
