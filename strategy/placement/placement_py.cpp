// The live host's placement calls and its plan and combination answers, read as the
// interpreter reads them. The protocol that drives them is placement.hpp.
#include "placement/placement_py.hpp"

#include <array>
#include <stdexcept>
#include <utility>

#include "host/host.hpp"
#include "placement/placement_rules.hpp"
#include "session/session_py.hpp"

namespace kelvane::placement {

namespace {

using namespace pybind11::literals;

// Takes over a new reference from a C API call, with null meaning that a Python error is set. A
// borrowed reference must not be passed, as it would be released once too often.
py::object steal_or_throw(PyObject* p) {
  if (p == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(p);
}

bool truth(py::handle v) {
  // The answer is -1 when the object's own truth test raises, so the sign is checked before it is
  // read as a bool.
  const int r = PyObject_IsTrue(v.ptr());
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

// a == b / a != b / a <= b with the interpreter's comparison, then its truth value.
bool compare(py::handle a, py::handle b, int op) {
  return truth(steal_or_throw(PyObject_RichCompare(a.ptr(), b.ptr(), op)));
}

// `first, second = value`, failing as the interpreter's unpacking does.
std::pair<py::object, py::object> unpack2(py::handle value) {
  PyObject* it = PyObject_GetIter(value.ptr());
  if (it == nullptr) {
    // Only a TypeError is reworded to the unpacking message; any other error raised while getting
    // the iterator passes through unchanged.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                 Py_TYPE(value.ptr())->tp_name);
    throw py::error_already_set();
  }
  const py::object iter = py::reinterpret_steal<py::object>(it);
  std::array<py::object, 2> items;
  for (int k = 0; k < 2; ++k) {
    PyObject* item = PyIter_Next(iter.ptr());
    // Null means either the end of the items or an error raised by the iterator; PyErr_Occurred
    // tells them apart.
    if (item == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", k);
      throw py::error_already_set();
    }
    items[k] = py::reinterpret_steal<py::object>(item);
  }
  // A third item is asked for just to detect a surplus. Its reference is owned here, so it is
  // released by hand before the error is raised.
  PyObject* extra = PyIter_Next(iter.ptr());
  if (extra != nullptr) {
    Py_DECREF(extra);
    PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
    throw py::error_already_set();
  }
  if (PyErr_Occurred()) throw py::error_already_set();
  return {std::move(items[0]), std::move(items[1])};
}

// The number of rounds of `range(count)`: count must be an integer (index protocol).
std::int64_t repeat_count(py::handle count) {
  // Refuses floats as range() does: 2.0 raises TypeError instead of counting as 2.
  const py::object index = steal_or_throw(PyNumber_Index(count.ptr()));
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow > 0) throw std::overflow_error("repeat count too large");
  // -1 is both a possible count and the error mark, so the error state decides. Negative counts
  // are returned as they are and make the callers' loops run zero times; one below the 64-bit
  // range becomes 0.
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  return overflow < 0 ? 0 : n;
}

const py::str& old_way_text() {
  // A static held by value would drop its reference at process exit, when the interpreter may
  // already be gone.
  static const py::str* text = new py::str("Old way");  // leaked: lives as long as the module
  return *text;
}

const char* click_op(session::ClickArea kind) {
  switch (kind) {
    case session::ClickArea::dozen: return "click_on_twelve";
    case session::ClickArea::column: return "click_on_column";
    // Leaves the switch for the return at the end, which gives the function a value on every path.
    // Without a default, the compiler can warn about a new enumerator.
    case session::ClickArea::double_street: break;
  }
  return "click_on_six";
}

}  // namespace

void select_chip(const TableRef& t, py::handle chip, Num balance, Num initial_balance) {
  host::orvanta("click_at_base_unit")(t.casino, t.table, t.currency, chip, host::to_py(balance),
                                      host::to_py(initial_balance), t.version);
}

// ---- the plan

void LivePlan::ask(std::size_t areas, Num total) {
  // Drops the parts read from the previous answer before asking. answer_ itself changes only if
  // the host call returns.
  bets_ = doubles_ = chip_ = py::object();
  answer_ = host::orvanta("optimize_bet_placement")(t_.casino, t_.table, t_.currency, areas,
                                                    host::to_py(total), t_.version);
}

bool LivePlan::is_old_way() { return compare(answer_, old_way_text(), Py_EQ); }

std::size_t LivePlan::steps() {
  // Fills the two lists that has_chip and presses index, so this must run first after each ask.
  // The step count comes from bets_ alone.
  std::tie(bets_, doubles_) = unpack2(answer_);
  return py::len(bets_);
}

bool LivePlan::has_chip(std::size_t i) {
  // Kept in the host's own type for select_chip, which passes it back unconverted.
  chip_ = bets_[py::int_(i)];
  return compare(chip_, py::int_(0), Py_NE);
}

void LivePlan::select_chip(Num balance, Num initial_balance) {
  placement::select_chip(t_, chip_, balance, initial_balance);
}

std::int64_t LivePlan::presses(std::size_t i) {
  const py::object presses = doubles_[py::int_(i)];
  // Comparing with 0 first lets 0.0 count as no presses, while 1.0 goes on to repeat_count and
  // raises TypeError.
  return compare(presses, py::int_(0), Py_NE) ? repeat_count(presses) : 0;
}

// ---- the combination

void LiveCombination::ask(Num amount) {
  // Clearing items_ is what makes the next call of next() start on the new answer.
  items_ = chip_ = count_ = py::object();
  answer_ = host::orvanta("find_best_combination")(t_.casino, t_.table, t_.currency,
                                                   host::to_py(amount), t_.version);
}

bool LiveCombination::next() {
  // The iterator is created on the first call and kept. Once it is used up, further calls ask it
  // again and return false until ask() clears it.
  if (!items_) items_ = steal_or_throw(PyObject_GetIter(answer_.attr("items")().ptr()));
  PyObject* item = PyIter_Next(items_.ptr());
  if (item == nullptr) {
    if (PyErr_Occurred()) throw py::error_already_set();
    return false;
  }
  std::tie(chip_, count_) = unpack2(py::reinterpret_steal<py::object>(item));
  return true;
}

void LiveCombination::select_chip(Num balance, Num initial_balance) {
  placement::select_chip(t_, chip_, balance, initial_balance);
}

// Converted only when asked, so a count that is not an integer fails after its chip has been
// selected, not in next().
std::int64_t LiveCombination::count() { return repeat_count(count_); }

// Needed as a number for the dummy's cost; chip selection uses the unconverted object.
Num LiveCombination::chip() { return host::to_num(chip_); }

// ---- clicks and maxima

void click(const TableRef& t, session::ClickArea kind, std::int64_t area) {
  host::orvanta(click_op(kind))(t.casino, t.table, area);
}

void click_on_black(const TableRef& t) { host::orvanta("click_on_black")(t.casino, t.table); }

void click_at_double(const TableRef& t, Num initial_balance) {
  host::orvanta("click_at_double")(t.casino, t.table, host::to_py(initial_balance), t.version);
}

void click_at_undo(const TableRef& t) {
  // UNDO gets the integer 0 for both balances, by keyword, instead of the session's amounts.
  host::orvanta("click_at_undo")(t.casino, t.table, "balance"_a = 0, "initial_balance"_a = 0);
}

bool casino_is_stake_us(const TableRef& t) {
  return compare(t.casino, py::str(STAKE_US.data(), STAKE_US.size()), Py_EQ);
}

bool within_maximum(const TableRef& t, int position, double stake) {
  const py::object maxima = host::orvanta("max_bets")(t.casino, t.table);
  const py::object maximum = maxima[py::int_(position)];
  // The limit is inclusive: a stake of 5.0 against a maximum of 5 passes.
  return compare(py::float_(stake), maximum, Py_LE);
}

}  // namespace kelvane::placement

namespace kelvane::session {

// Serves the keep-alive fallback, where no combination exists to select from, so the chip starts
// as a Num and is converted here.
void LiveHost::select_chip(Num chip, Num balance, Num initial_balance) {
  placement::select_chip(a_.table, host::to_py(chip), balance, initial_balance);
}

}  // namespace kelvane::session
