// The chip placement protocol and the dummies as host calls. The decisions (amounts, costs,
// payouts, which step a waiting spin takes) come from placement_rules and dummies.
#include "placement/placement_py.hpp"

#include <array>
#include <utility>
#include <vector>

#include "errors.hpp"
#include "host/host.hpp"

namespace kelvane::placement {

namespace {

using namespace pybind11::literals;

py::object steal_or_throw(PyObject* p) {
  if (p == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(p);
}

bool truth(py::handle v) {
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
    if (item == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", k);
      throw py::error_already_set();
    }
    items[k] = py::reinterpret_steal<py::object>(item);
  }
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
  const py::object index = steal_or_throw(PyNumber_Index(count.ptr()));
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow > 0) throw std::overflow_error("repeat count too large");
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  return overflow < 0 ? 0 : n;
}

void select_chip(const TableRef& t, py::handle chip, const py::object& balance,
                 const py::object& initial_balance) {
  host::orvanta("click_at_base_unit")(t.casino, t.table, t.currency, chip, balance,
                                      initial_balance, t.version);
}

// One round: every area clicked once, then the pause that lets the table catch up.
void click_round(const TableRef& t, const char* click_op, std::span<const std::int64_t> areas) {
  for (std::int64_t area : areas) host::orvanta(click_op)(t.casino, t.table, area);
  host::sleep(CLICK_PAUSE);
}

bool is_stake_us(const TableRef& t) {
  return compare(t.casino, py::str(STAKE_US.data(), STAKE_US.size()), Py_EQ);
}

py::object ask_plan(const TableRef& t, std::size_t n_areas, const py::object& total) {
  return host::orvanta("optimize_bet_placement")(t.casino, t.table, t.currency, n_areas, total,
                                                 t.version);
}

void run_old_way(const TableRef& t, const char* click_op, std::span<const std::int64_t> areas,
                 Num total, const py::object& balance, const py::object& initial_balance) {
  const Num amount = old_way_amount(total, static_cast<std::int64_t>(areas.size()));
  const py::object combination = host::orvanta("find_best_combination")(
      t.casino, t.table, t.currency, host::to_py(amount), t.version);
  for (py::handle item : combination.attr("items")()) {
    auto [chip, count] = unpack2(item);
    select_chip(t, chip, balance, initial_balance);
    for (std::int64_t k = 0, n = repeat_count(count); k < n; ++k) click_round(t, click_op, areas);
  }
}

void run_plan(const TableRef& t, const char* click_op, std::span<const std::int64_t> areas,
              py::handle plan, const py::object& balance, const py::object& initial_balance) {
  auto [bets, doubles] = unpack2(plan);
  const py::int_ zero(0);
  const std::size_t steps = py::len(bets);
  for (std::size_t i = 0; i < steps; ++i) {
    const py::int_ index(i);
    const py::object chip = bets[index];
    if (compare(chip, zero, Py_NE)) {
      select_chip(t, chip, balance, initial_balance);
      click_round(t, click_op, areas);
    }
    const py::object presses = doubles[index];
    if (compare(presses, zero, Py_NE)) {
      for (std::int64_t k = 0, n = repeat_count(presses); k < n; ++k) {
        host::sleep(double_pause(is_stake_us(t)));
        host::orvanta("click_at_double")(t.casino, t.table, initial_balance, t.version);
      }
    }
  }
}

const py::str& old_way_text() {
  static const py::str* text = new py::str("Old way");  // leaked: lives as long as the module
  return *text;
}

}  // namespace

void place_spread(const TableRef& t, const char* click_op, std::span<const std::int64_t> areas,
                  Num total, Num balance, Num initial_balance, PlanAsk ask) {
  const py::object total_py = host::to_py(total);
  const py::object balance_py = host::to_py(balance);
  const py::object initial_py = host::to_py(initial_balance);
  py::object plan = ask_plan(t, areas.size(), total_py);
  if (compare(plan, old_way_text(), Py_EQ)) {
    run_old_way(t, click_op, areas, total, balance_py, initial_py);
    return;
  }
  if (ask == PlanAsk::twice) plan = ask_plan(t, areas.size(), total_py);
  run_plan(t, click_op, areas, plan, balance_py, initial_py);
}

void place_real_bet(const TableRef& t, std::string_view family, int d1, int d2, Num total_bet,
                    Num balance, Num initial_balance) {
  const std::array<std::int64_t, 2> areas{d1, d2};
  const char* click_op = family == "dozens" ? "click_on_twelve" : "click_on_column";
  place_spread(t, click_op, areas, round2(total_bet), balance, initial_balance, PlanAsk::twice);
}

void place_ds_optimized(const TableRef& t, Num total_amount, std::int64_t ds_idx, Num balance,
                        Num initial_balance) {
  const Num total = round2(total_amount);
  if (total <= Num::of_int(0)) return;
  const std::array<std::int64_t, 1> area{ds_idx};
  place_spread(t, "click_on_six", area, total, balance, initial_balance, PlanAsk::once);
}

namespace {
bool stake_within_max(const TableRef& t, std::string_view kind, double stake) {
  const double rounded = round2(stake);
  const py::object maxima = host::orvanta("max_bets")(t.casino, t.table);
  const py::object maximum = maxima[py::int_(max_index(kind))];
  return compare(py::float_(rounded), maximum, Py_LE);
}
}  // namespace

bool table_limit_ok(const TableRef& t, py::handle kind, py::handle stake_per_area) {
  if (!PyUnicode_Check(kind.ptr())) {
    PyErr_Format(PyExc_TypeError, "table_limit_ok() argument 'kind' must be str, not %.200s",
                 Py_TYPE(kind.ptr())->tp_name);
    throw py::error_already_set();
  }
  const py::object stake = steal_or_throw(PyNumber_Float(stake_per_area.ptr()));
  return stake_within_max(t, kind.cast<std::string>(), PyFloat_AS_DOUBLE(stake.ptr()));
}

bool table_limit_ok(const TableRef& t, std::string_view kind, double stake_per_area) {
  return stake_within_max(t, kind, stake_per_area);
}

void keepalive_dummy_black(const TableRef& t, double min_chip) {
  const py::float_ chip_value(min_chip);
  py::object combination;
  try {
    combination = host::orvanta("find_best_combination")(t.casino, t.table, t.currency,
                                                          chip_value, t.version);
  } catch (py::error_already_set& e) {
    if (!host::is_ordinary_error(e)) throw;
    py::dict one_chip;
    one_chip[chip_value] = 1;
    combination = one_chip;
  }
  const py::int_ zero(0);
  for (py::handle item : combination.attr("items")()) {
    auto [chip, count] = unpack2(item);
    select_chip(t, chip, zero, zero);
    for (std::int64_t k = 0, n = repeat_count(count); k < n; ++k) {
      host::orvanta("click_on_black")(t.casino, t.table);
      host::sleep(CLICK_PAUSE);
    }
  }
  try {
    host::orvanta("click_at_undo")(t.casino, t.table, "balance"_a = 0, "initial_balance"_a = 0);
  } catch (py::error_already_set& e) {
    if (!host::is_ordinary_error(e)) throw;
    host::print_line(dummies::keepalive_undo_failed_line(host::error_text(e)));
    return;
  }
  host::print_line(dummies::KEEPALIVE_UNDO_OK);
}

double place_wait_dummy_and_cost(const TableRef& t, std::string_view kind, double min_chip,
                                 Num balance, Num initial_balance) {
  if (kind == "black") {
    const py::object balance_py = host::to_py(balance);
    const py::object initial_py = host::to_py(initial_balance);
    const py::object combination = host::orvanta("find_best_combination")(
        t.casino, t.table, t.currency, min_chip, t.version);
    std::vector<dummies::ChipCount> placed;
    for (py::handle item : combination.attr("items")()) {
      auto [chip, count] = unpack2(item);
      select_chip(t, chip, balance_py, initial_py);
      const std::int64_t n = repeat_count(count);
      for (std::int64_t k = 0; k < n; ++k) {
        host::orvanta("click_on_black")(t.casino, t.table);
        host::sleep(CLICK_PAUSE);
      }
      placed.push_back({host::to_num(chip), n});
    }
    return dummies::black_dummy_cost(placed);
  }
  for (std::int64_t ds : SIX_DS)
    place_ds_optimized(t, Num::of_float(min_chip), ds, balance, initial_balance);
  return dummies::six_ds_cost(Num::of_float(min_chip));
}

void WaitDummies::place_step(const TableRef& t, Num& balance, Num initial_balance) {
  switch (dummies::next_wait_step(dummy_every, dummy_type, dummy_wait_counter)) {
    case dummies::WaitStep::staying_dummy: {
      const double cost =
          place_wait_dummy_and_cost(t, *dummy_type, min_chip, balance, initial_balance);
      if (cost > 0) {
        balance = round2(balance - Num::of_float(cost));
        pending_wait_dummy = dummies::PendingDummy{*dummy_type, cost};
        host::print_line(dummies::staying_placed_line(*dummy_type, cost, balance));
      }
      dummy_wait_counter = 0;
      return;
    }
    case dummies::WaitStep::keep_alive_counting:
      keepalive_dummy_black(t, min_chip);
      host::print_line(dummies::keepalive_counting_line(dummy_wait_counter));
      return;
    case dummies::WaitStep::keep_alive_only:
      keepalive_dummy_black(t, min_chip);
      host::print_line(dummies::KEEPALIVE_NO_STAYING);
      return;
  }
}

void WaitDummies::settle_step(std::int64_t r, bool french_table, Num& balance) {
  if (!pending_wait_dummy) return;
  const dummies::PendingDummy& dummy = *pending_wait_dummy;
  const double pay = dummies::settle_wait_dummy(r, dummy.type, dummy.stake, french_table);
  host::print_line(dummies::settling_line(dummy, pay));
  if (pay > 0) {
    balance = round2(balance + Num::of_float(pay));
    host::print_line(dummies::payout_balance_line(balance));
  }
  pending_wait_dummy.reset();
}

}  // namespace kelvane::placement
