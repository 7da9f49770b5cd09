// The three routines as the host calls them: file in, file out, every ordinary error reported by one
// printed line and never raised.
#include <climits>

#include "insertion/already_inserted.hpp"
#include "installer_py.hpp"

namespace kelvane::installer::py_side {

namespace {

void print_line(const py::handle& text) { py::module_::import("builtins").attr("print")(text); }

// The routines' text arguments must be str; anything else is an ordinary TypeError of the routine.
std::string text_argument(const py::object& value, const char* name) {
  if (!py::isinstance<py::str>(value))
    throw py::type_error(std::string(name) + " must be str, not " +
                         py::str(py::type::of(value).attr("__name__")).cast<std::string>());
  return utf8_of(value);
}

// n as the interpreter's list.insert would take it: any int (a bool too); beyond long long it only
// means "past either end".
long long count_argument(const py::object& n) {
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(n.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow > 0) return LLONG_MAX;
  if (overflow < 0) return LLONG_MIN / 2;  // still below any line count
  return v;
}

py::object encoding_of(Routine routine) {
  return routine == Routine::after_three_lines ? py::object(py::str("utf-8")) : py::object(py::none());
}

// The error trap: ordinary errors (Exception) become one line; an exit request or Ctrl+C goes on.
template <class Body>
void trapped(Body&& body) {
  try {
    body();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    print_line(py::str("{}{}").format(ERROR_PREFIX, e.value()));
  } catch (py::builtin_exception& e) {
    print_line(py::str(std::string(ERROR_PREFIX) + e.what()));
  } catch (std::exception& e) {
    print_line(py::str(std::string(ERROR_PREFIX) + e.what()));
  }
}

}  // namespace

void apply_routine(Routine routine, const py::object& file_path, const py::object& code_to_add,
                   const py::object& target_line, const py::object& n, bool skip_if_standing) {
  trapped([&] {
    const auto encoding = encoding_of(routine);
    const std::string text = read_text(file_path, encoding);
    const std::string code = text_argument(code_to_add, "code_to_add");
    const std::string target = text_argument(target_line, "target_line");
    const long long count = routine == Routine::after_three_lines ? count_argument(n) : 3;
    if (skip_if_standing && block_already_stands(routine, text, code, target, count)) return;
    const auto patched = insert_block(routine, text, code, target, count);
    if (!patched) {
      print_line(text_of(not_found_message(target)));
      return;
    }
    write_text_atomically(file_path, *patched, encoding);
  });
}

}  // namespace kelvane::installer::py_side
