// One installer run at a time on the same page files: hosts started together take turns through a
// lock file beside the page, made with O_CREAT|O_EXCL through the interpreter's os module, so the
// second run finds the blocks standing and writes nothing (on Windows a replace over a file another
// run is reading would be refused). The lock only orders runs; without it a run is still safe, so a
// folder where no lock can be made, or a lock left by a crashed process, never stops a start.
#include <cmath>

#include "installer_py.hpp"

namespace kelvane::installer::py_side {

namespace {

constexpr const char* LOCK_FILE_NAME = ".Add_strategy_Kelvane.lock";
// A run takes milliseconds; a lock this old was left by a process that ended without removing it
// (as is one dated this far ahead, by a clock that was wrong).
constexpr double STALE_AFTER_SECONDS = 10.0;
// However the lock behaves, a start waits no longer than this in all.
constexpr double WAIT_AT_MOST_SECONDS = 20.0;
constexpr double PAUSE_SECONDS = 0.01;
constexpr int REMOVE_TRIES = 20;
constexpr int REFUSED_AT_MOST = 10;

double now() { return py::module_::import("time").attr("time")().cast<double>(); }
void pause() { py::module_::import("time").attr("sleep")(PAUSE_SECONDS); }

}  // namespace

py::object take_start_lock(const py::object& base_path) {
  auto os = py::module_::import("os");
  py::object lock = os.attr("path").attr("join")(base_path, LOCK_FILE_NAME);
  const int flags = os.attr("O_WRONLY").cast<int>() | os.attr("O_CREAT").cast<int>() |
                    os.attr("O_EXCL").cast<int>();
  const double started = now();
  int refused = 0;
  for (;;) {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    try {
      os.attr("close")(os.attr("open")(lock, flags));
      return lock;
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      // Windows refuses, for an instant, to make a lock that another start is removing; refused
      // for longer, with no lock there, the folder takes none and the run goes on unlocked.
      if (e.matches(PyExc_PermissionError) && !os.attr("path").attr("lexists")(lock).cast<bool>()) {
        if (++refused >= REFUSED_AT_MOST) return py::none();
        pause();
        continue;
      }
      if (!e.matches(PyExc_FileExistsError) && !e.matches(PyExc_PermissionError)) return py::none();
    }
    if (now() - started > WAIT_AT_MOST_SECONDS) return py::none();
    double made;
    try {
      made = os.attr("lstat")(lock).attr("st_mtime").cast<double>();
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      if (!e.matches(PyExc_FileNotFoundError)) pause();  // gone meanwhile: try again at once
      continue;
    }
    if (std::abs(now() - made) > STALE_AFTER_SECONDS) {
      try {
        os.attr("unlink")(lock);
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        pause();  // another start is removing it too
      }
      continue;
    }
    pause();
  }
}

void release_start_lock(const py::object& lock) {
  if (lock.is_none()) return;
  auto os = py::module_::import("os");
  // Windows refuses for an instant while another start looks at the lock; a lock that cannot be
  // removed at all goes stale and is removed by a later start.
  try {
    retry_while_refused(REMOVE_TRIES, [&] { os.attr("unlink")(lock); });
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
}

}  // namespace kelvane::installer::py_side
