// The session set-up's side of the configuration: the form-data file's place and reading
// loop, and the option list resolved into the session's settings.
#include <algorithm>
#include <climits>

#include "config/config.hpp"
#include "config/config_py.hpp"
#include "host/host.hpp"

namespace kelvane::config_py {

namespace {

std::int64_t saturated(py::handle n) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
  if (overflow > 0) return INT64_MAX;
  if (overflow < 0) return INT64_MIN;
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

// The text form split at "," (pieces untrimmed), as the ultimate list resolution reads it.
std::vector<std::string> split_at_commas(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    pieces.push_back(text.substr(start, comma - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string> ultimate_item_texts(py::handle raw) {
  std::vector<std::string> texts;
  if (raw.is_none()) return texts;
  if (PyList_Check(raw.ptr()) || PyTuple_Check(raw.ptr())) {
    for (py::handle item : raw) texts.push_back(text_form(item));
    return texts;
  }
  return split_at_commas(text_form(raw));
}

}  // namespace

std::string text_form(py::handle value) {
  auto text = py::reinterpret_steal<py::object>(PyObject_Str(value.ptr()));
  if (!text) throw py::error_already_set();
  auto bytes = py::reinterpret_steal<py::object>(
      PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass"));
  if (!bytes) throw py::error_already_set();
  return std::string(PyBytes_AS_STRING(bytes.ptr()), PyBytes_GET_SIZE(bytes.ptr()));
}

py::str form_data_path() {
  py::object os = host::binding("os");
  py::object folder = os.attr("path").attr("join")(os.attr("environ")["APPDATA"], "Zentaro_Roulette");
  os.attr("makedirs")(folder, py::arg("exist_ok") = true);
  return os.attr("path").attr("join")(folder, "form_data.txt");
}

// While waiting for the form: how many refused reads in a row count as the host replacing the file
// (about half a second in all), and the pause after each.
constexpr int REFUSED_READS_AT_MOST = 50;
constexpr double REFUSED_READ_PAUSE_SECONDS = 0.01;

py::list options_from_file() {
  // Through the module's attributes, so a host or a test that replaces a reader is obeyed.
  py::object read = host::module().attr("read_data_from_file");
  py::str path = form_data_path();
  py::object data = read(path);
  py::module_::import("builtins").attr("open")(path, "w").attr("close")();
  // The host writes the form when the user submits it: re-read at once until it is there. On
  // Windows the file cannot be opened (nor sized) for an instant while the host replaces it: such
  // a refusal stands for the file not written yet, read again after a short pause; a refusal that
  // outlasts REFUSED_READS_AT_MOST reads in a row is the error.
  int refused = 0;
  while (data.is_none()) {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    try {
      data = read(path);
      refused = 0;
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_PermissionError) || ++refused >= REFUSED_READS_AT_MOST) throw;
      host::sleep(REFUSED_READ_PAUSE_SECONDS);
    }
  }
  py::list options(host::module().attr("process_kelvane_data")(data));
  const auto n = static_cast<Py_ssize_t>(py::len(options));
  if (n > 8) throw py::value_error("too many values to unpack (expected 8)");
  if (n < 8)
    throw py::value_error("not enough values to unpack (expected 8, got " + std::to_string(n) + ")");
  return options;
}

std::optional<std::int64_t> strict_count(py::handle value) {
  std::optional<std::int64_t> count;
  ordinary_error_trap([&] {
    py::object n = py::module_::import("builtins").attr("int")(value);
    count = std::max<std::int64_t>(0, saturated(n));
  });
  return count;
}

std::optional<std::int64_t> strict_spacing(py::handle value) {
  if (value.is_none()) return 0;
  std::optional<std::int64_t> spacing;
  ordinary_error_trap([&] { spacing = is_unset_text(text_form(value)) ? 0 : strict_count(value).value_or(0); });
  return spacing;
}

SessionOptions session_options(py::object number) {
  if (number.equal(py::int_(0))) number = options_from_file();
  SessionOptions o;
  o.family = resolve_family(text_form(number[py::int_(0)]));

  const auto size = static_cast<std::size_t>(py::len(number));
  auto item = [&](std::size_t i) -> std::optional<py::object> {
    if (i < size) return py::object(number[py::int_(i)]);
    return std::nullopt;
  };

  o.mode_raw = size > 2 ? py_strip(text_form(*item(2))) : std::string("ftw");
  o.mode = resolve_mode(o.mode_raw);

  // Each lenient option has its own trap: a failing read or conversion gives its fallback.
  ordinary_error_trap([&] { if (auto v = item(3)) o.reset_after_losses = strict_count(*v).value_or(0); });
  ordinary_error_trap([&] { if (auto v = item(4)) o.wait_n = strict_count(*v).value_or(0); });
  ordinary_error_trap([&] { if (auto v = item(5)) o.dummy_every = strict_spacing(*v).value_or(0); });
  if (!ordinary_error_trap([&] {
        if (auto v = item(6); v && !v->is_none()) o.dummy_type = resolve_dummy_type(text_form(*v));
      }))
    o.dummy_type.reset();

  auto raw_ultimate = item(7);
  o.ultimate_modes = resolve_ultimate_modes(ultimate_item_texts(raw_ultimate ? *raw_ultimate : py::none()));
  o.ultimate_enabled = ultimate_enabled(o.mode, o.ultimate_modes);
  return o;
}

}  // namespace kelvane::config_py
