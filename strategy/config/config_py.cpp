// The two form-data readers: the file through the interpreter's open and the module's `os`
// and `json`, and the lenient extraction of the eight options from the decoded form.
#include <pybind11/pybind11.h>

#include "config/config.hpp"
#include "config/config_py.hpp"
#include "entry_points.hpp"
#include "host/host.hpp"

namespace kelvane::entry {

namespace {

using config_py::ordinary_error_trap;
using config_py::text_form;

py::object builtin(const char* name) { return py::module_::import("builtins").attr(name); }

// A new reference from the C API, or the interpreter's error it raised (a failed str(), say).
py::object checked(PyObject* result) {
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

py::object str_of(py::handle v) { return checked(PyObject_Str(v.ptr())); }
py::object stripped(py::handle v) { return str_of(v).attr("strip")(); }

// The value of the first key of `keys` present in the form, or nothing.
template <std::size_t N>
std::optional<py::object> lookup(py::handle data, const std::array<const char*, N>& keys) {
  for (const char* key : keys)
    if (data.contains(key)) return py::reinterpret_borrow<py::object>(data[key]);
  return std::nullopt;
}

template <std::size_t N>
py::object lookup_or(py::handle data, const std::array<const char*, N>& keys, py::object fallback) {
  auto v = lookup(data, keys);
  return v ? *v : fallback;
}

// A form that is not a mapping fails the way looking a key up in it fails.
void require_mapping(py::handle data) {
  if (PyDict_Check(data.ptr())) return;
  if (py::isinstance(data, py::module_::import("collections.abc").attr("Mapping"))) return;
  py::object probe = data[FAMILY_KEYS[0]];  // raises the interpreter's TypeError for JSON values
  throw py::type_error("the form data is not a JSON object");
}

// to number, then to integer: a number unchanged, a text through float(), then int().
py::object number_to_int(py::handle v) {
  py::object n;
  if (PyLong_Check(v.ptr()) || PyFloat_Check(v.ptr())) {
    n = py::reinterpret_borrow<py::object>(v);
  } else if (PyUnicode_Check(v.ptr())) {
    n = builtin("float")(v);
  } else {
    // An interpreter error, so every caller's error trap sees it as an ordinary one.
    PyErr_Format(PyExc_TypeError, "'%s' is not a number", Py_TYPE(v.ptr())->tp_name);
    throw py::error_already_set();
  }
  return builtin("int")(n);
}

py::object at_least_zero(py::object n) { return builtin("max")(py::int_(0), n); }

// A list or tuple as floats, any other value as a one-item list; the first attempt.
py::list floats_of(py::handle v) {
  py::object to_float = builtin("float");
  py::list out;
  if (PyList_Check(v.ptr()) || PyTuple_Check(v.ptr())) {
    for (py::handle item : v) out.append(to_float(item));
  } else {
    out.append(to_float(v));
  }
  return out;
}

py::list progression_of(py::handle prog_raw) {
  py::list progression;
  const bool literal_ok = ordinary_error_trap([&] {
    py::object value = PyUnicode_Check(prog_raw.ptr())
                           ? py::module_::import("ast").attr("literal_eval")(prog_raw)
                           : py::reinterpret_borrow<py::object>(prog_raw);
    progression = floats_of(value);
  });
  if (!literal_ok) {
    // Second attempt, without a trap: a piece that is no number ends the extraction.
    progression = py::list();
    py::object to_float = builtin("float");
    py::object pieces = str_of(prog_raw).attr("replace")(";", ",").attr("split")(",");
    for (py::handle piece : pieces)
      if (py::len(piece.attr("strip")()) > 0) progression.append(to_float(piece));
  }
  if (py::len(progression) == 0) {
    for (int step = 1; step <= 6; ++step) progression.append(py::int_(step));
  }
  return progression;
}

// _int_field: the first present key whose value converts; unusable values do not hide later keys.
template <std::size_t N>
py::object int_field(py::handle data, const std::array<const char*, N>& keys, int fallback = 0) {
  for (const char* key : keys) {
    if (!data.contains(key)) continue;
    py::object result;
    if (ordinary_error_trap([&] { result = at_least_zero(number_to_int(data[key])); })) return result;
  }
  return py::int_(fallback);
}

py::object wait_count_of(py::handle v) {
  py::object result = py::int_(0);
  ordinary_error_trap([&] {
    if (v.is_none() || py_strip(text_form(v)).empty()) return;
    result = at_least_zero(number_to_int(v));
  });
  return result;
}

py::object dummy_spacing_of(py::handle v) {
  if (v.is_none() || is_unset_text(text_form(v))) return py::int_(0);
  py::object result = py::int_(0);
  ordinary_error_trap([&] { result = at_least_zero(number_to_int(v) + py::int_(1)); });
  return result;
}

py::list ultimate_list_of(py::handle v) {
  if (PyList_Check(v.ptr()) || PyTuple_Check(v.ptr()))
    return checked(PySequence_List(v.ptr()));
  py::list out;
  if (v.is_none()) return out;
  for (py::handle piece : str_of(v).attr("split")(",")) {
    py::object item = piece.attr("strip")();
    if (py::len(item) > 0) out.append(item);
  }
  return out;
}

}  // namespace

py::object read_data_from_file(py::object file_path) {
  py::object size = host::binding("os").attr("path").attr("getsize")(file_path);
  if (size.equal(py::int_(0))) return py::none();
  py::object file = builtin("open")(file_path);
  py::object value;
  try {
    value = host::binding("json").attr("load")(file);
  } catch (...) {
    file.attr("close")();
    throw;
  }
  file.attr("close")();
  return value;
}

py::object process_kelvane_data(py::object data) {
  require_mapping(data);
  py::str family(resolve_family(text_form(lookup_or(data, FAMILY_KEYS, py::str("dozens")))));

  py::list default_steps;
  for (int step = 1; step <= 6; ++step) default_steps.append(py::int_(step));
  py::list progression = progression_of(lookup_or(data, PROGRESSION_KEYS, default_steps));

  py::object mode_raw = stripped(lookup_or(data, MODE_KEYS, py::str("ftw")));
  py::object reset_after_losses = int_field(data, RESET_KEYS);
  py::object wait_n = wait_count_of(lookup_or(data, WAIT_KEYS, py::int_(0)));
  py::object dummy_every = dummy_spacing_of(lookup_or(data, DUMMY_EVERY_KEYS, py::int_(0)));
  py::object dummy_type_raw = lookup_or(data, DUMMY_TYPE_KEYS, py::none());
  py::list ultimate_modes_raw = ultimate_list_of(lookup_or(data, ULTIMATE_KEYS, py::list()));

  return py::make_tuple(family, progression, mode_raw, reset_after_losses, wait_n, dummy_every,
                        dummy_type_raw, ultimate_modes_raw);
}

}  // namespace kelvane::entry
