// Kelvane_Simulator, Kelvane_Percentage and Kelvane_Optimal_Base_Unit: the host's values in, the
// plain C++ simulator (offline.hpp) in between, and the interpreter's own semantics wherever a value
// is not a plain int or float.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <typeinfo>

#include "edge/module_function.hpp"
#include "entry_points.hpp"
#include "host/host.hpp"
#include "money.hpp"
#include "offline/offline.hpp"

namespace kelvane::entry {

namespace {

using offline::SessionPlan;
using offline::SimEnd;
using offline::SimMoney;
using offline::SimProgress;

constexpr const char* PROBABILITY_LINE = "Please wait while calculating the probability ...";
constexpr const char* OPTIMAL_LINE = "Please wait while calculating the optimal base unit ...";

// A Ctrl+C is looked for once per this many spins (and once per session).
constexpr std::uint32_t SIGNAL_CHECK_SPINS = 1024;

// getattr(obj, name) with the name interned once: the lookups run once per simulated session, and
// a fresh string each time would cost an allocation and a hash.
#define KELVANE_INTERNED(name)                                                      \
  ([]() -> py::handle {                                                             \
    static PyObject* const interned = PyUnicode_InternFromString(name);             \
    return interned;                                                                \
  }())

py::object attr_of(py::handle obj, py::handle name) {
  PyObject* r = PyObject_GetAttr(obj.ptr(), name.ptr());
  if (r == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

void check_signals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// True while `f` is still the module's function made from `own`, i.e. nobody replaced the
// module attribute; then the C++ is called directly instead of through the interpreter.
template <class Fn>
bool is_own_function(py::handle f, Fn own) {
  PyObject* record = edge::pybind11_record_of(f);
  if (record == nullptr) return false;
  const auto* rec = py::detail::function_record_ptr_from_PyObject(record);
  if (rec == nullptr || rec->next != nullptr || !rec->is_stateless) return false;
  if (*static_cast<const std::type_info*>(rec->data[1]) != typeid(Fn)) return false;
  Fn stored;
  std::memcpy(&stored, &rec->data[0], sizeof stored);
  return stored == own;
}

// The host's number as a Num when it is a plain int (64 bits), bool or float; other kinds go
// through the interpreter.
std::optional<Num> num_of(py::handle o) {
  PyObject* p = o.ptr();
  if (PyBool_Check(p)) return Num::of_int(p == Py_True ? 1 : 0);
  if (PyLong_CheckExact(p)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(p, &overflow);
    if (overflow != 0) return std::nullopt;
    return Num::of_int(v);
  }
  if (PyFloat_CheckExact(p)) return Num::of_float(PyFloat_AS_DOUBLE(p));
  return std::nullopt;
}

py::object object_of(Num x) {
  if (x.is_int()) return py::int_(static_cast<long long>(x.as_int()));
  return py::float_(x.as_float());
}

// The four money arguments as the host passed them, and their plan when all four are plain numbers.
struct SimArgs {
  py::handle base_unit, initial_balance, goal, max_loss;
  std::optional<SessionPlan> plan;
};

SimArgs sim_args(py::handle b, py::handle ib, py::handle g, py::handle ml) {
  SimArgs a{b, ib, g, ml, std::nullopt};
  auto nb = num_of(b), nib = num_of(ib), ng = num_of(g), nml = num_of(ml);
  if (nb && nib && ng && nml) a.plan.emplace(SimMoney{*nb, *nib, *ng, *nml});
  return a;
}

// f() by its vectorcall entry, else its tp_call: what the interpreter's call does, minus the
// thread-state lookup, which costs as much as our whole round.
PyObject* call_no_args(PyObject* f) {
  if (const vectorcallfunc vc = PyVectorcall_Function(f)) return vc(f, nullptr, 0, nullptr);
  if (const ternaryfunc call = Py_TYPE(f)->tp_call) {
    static PyObject* const no_args = PyTuple_New(0);
    return call(f, no_args, nullptr);
  }
  return PyObject_Vectorcall(f, nullptr, 0, nullptr);  // raises the "not callable" TypeError
}

// The host's wheel for one session: Wheelsim.spin_wheel is looked up at the first spin and called
// without arguments; a plain int or float result is judged without touching the interpreter.
class HostWheel {
 public:
  explicit HostWheel(std::uint32_t& spins) : spins_(spins) {}

  bool operator()() {
    if (++spins_ % SIGNAL_CHECK_SPINS == 0) check_signals();
    if (!spin_wheel_)
      spin_wheel_ = attr_of(attr_of(host::module(), KELVANE_INTERNED("Wheelsim")),
                            KELVANE_INTERNED("spin_wheel"));
    PyObject* r = call_no_args(spin_wheel_.ptr());
    if (r == nullptr) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_SystemError, "spin_wheel returned NULL without setting an exception");
      throw py::error_already_set();
    }
    const auto result = py::reinterpret_steal<py::object>(r);
#if PY_VERSION_HEX >= 0x030C0000
    // Small ints (every wheel number) are read in place, without a call.
    if (PyLong_CheckExact(r) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(r)))
      return offline::in_first_or_third(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(r)));
#endif
    if (PyLong_CheckExact(r) || PyBool_Check(r)) {
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(r, &overflow);
      return overflow == 0 && offline::in_first_or_third(v);
    }
    if (PyFloat_CheckExact(r)) {
      const double d = PyFloat_AS_DOUBLE(r);
      const auto n = static_cast<std::int64_t>(d >= 0 && d <= 36 ? d : -1);
      return static_cast<double>(n) == d && offline::in_first_or_third(n);
    }
    return in_lists(result);
  }

 private:
  // `result in First_twelve or result in Third_twelve`, with the interpreter's == of that kind.
  bool in_lists(py::handle result) {
    if (!first_twelve_) {
      py::list first, third;
      for (int n = 1; n <= 12; ++n) first.append(n);
      for (int n = 25; n <= 36; ++n) third.append(n);
      first_twelve_ = first;
      third_twelve_ = third;
    }
    for (const py::object* dozen : {&first_twelve_, &third_twelve_}) {
      const int in = PySequence_Contains(dozen->ptr(), result.ptr());
      if (in < 0) throw py::error_already_set();
      if (in == 1) return true;
    }
    return false;
  }

  std::uint32_t& spins_;
  py::object spin_wheel_;
  py::object first_twelve_, third_twelve_;  // built at the first result of another kind
};

bool truth(py::handle o) {
  const int t = PyObject_IsTrue(o.ptr());
  if (t < 0) throw py::error_already_set();
  return t == 1;
}

py::object rich(py::handle a, py::handle b, int op) {
  PyObject* r = PyObject_RichCompare(a.ptr(), b.ptr(), op);
  if (r == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

py::object power(py::handle a, py::handle b) {
  PyObject* r = PyNumber_Power(a.ptr(), b.ptr(), Py_None);
  if (r == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

// The session loop spelt out in the interpreter's operations: for host values of other kinds, and
// for ints that outgrow 64 bits, carrying on from `balance` and `loses`.
SimEnd simulate_by_interpreter(const SimArgs& a, py::object balance, py::object loses,
                               HostWheel& wheel) {
  const py::object round = py::module_::import("builtins").attr("round");
  const py::int_ zero(0), one(1), two(2), three(3);
  const auto b = py::reinterpret_borrow<py::object>(a.base_unit);
  const auto ib = py::reinterpret_borrow<py::object>(a.initial_balance);
  const auto goal = py::reinterpret_borrow<py::object>(a.goal);
  const auto ml = py::reinterpret_borrow<py::object>(a.max_loss);
  // The next stake, evaluated in the interpreter's order: 3 ** loses, then 2 * that, then b * that.
  const auto stake = [&] {
    const py::object factor = two * power(three, loses);
    return b * factor;
  };
  bool first_round = true;
  for (;;) {
    const py::object floor = ib - ml;
    if (!truth(rich(balance, floor + stake(), Py_GE))) break;
    if (!truth(rich(balance, ib + goal, Py_LT))) break;
    // A base unit of 0 would stake 0 for ever and never reach the goal.
    if (first_round && truth(rich(b, zero, Py_EQ))) return SimEnd::no;
    first_round = false;
    const py::object bet_amount = stake();
    balance = round(balance - bet_amount, 2);
    if (wheel()) {
      balance = round(balance + (three * bet_amount) / two, 2);
      loses = zero;
    } else {
      loses = loses + one;
    }
  }
  return truth(rich(balance, ib + goal, Py_GE)) ? SimEnd::yes : SimEnd::no;
}

// One simulated session: the plain C++ loop while every value is a plain number.
bool session_reaches_goal(SimArgs& a, std::uint32_t& spins) {
  HostWheel wheel(spins);
  if (!a.plan) {
    const py::object round = py::module_::import("builtins").attr("round");
    const py::object balance = round(a.initial_balance, 2);
    return simulate_by_interpreter(a, balance, py::int_(0), wheel) == SimEnd::yes;
  }
  SimProgress progress = offline::start_session(a.plan->money());
  const SimEnd end = offline::simulate(*a.plan, progress, wheel);
  if (end != SimEnd::too_large) return end == SimEnd::yes;
  return simulate_by_interpreter(a, object_of(progress.balance),
                                 py::int_(static_cast<long long>(progress.loses)),
                                 wheel) == SimEnd::yes;
}

py::str yes_no(bool yes) { return py::str(yes ? "yes" : "no"); }

// Kelvane_Percentage's estimate, calling whatever the module's Kelvane_Simulator now is.
double success_percentage(SimArgs& a) {
  const py::module_ module = host::module();
  const py::str yes("yes");
  std::uint32_t spins = 0;
  long long result = 0;
  for (int k = 0; k < offline::REPETITION; ++k) {
    check_signals();
    const py::object simulator = attr_of(module, KELVANE_INTERNED("Kelvane_Simulator"));
    if (is_own_function(simulator, &kelvane_simulator)) {
      if (session_reaches_goal(a, spins)) ++result;
      continue;
    }
    PyObject* args[] = {a.base_unit.ptr(), a.initial_balance.ptr(), a.goal.ptr(), a.max_loss.ptr()};
    PyObject* r = PyObject_Vectorcall(simulator.ptr(), args, 4, nullptr);
    if (r == nullptr) throw py::error_already_set();
    if (truth(rich(py::reinterpret_steal<py::object>(r), yes, Py_EQ))) ++result;
  }
  return static_cast<double>(result * 100) / offline::REPETITION;
}

}  // namespace

py::object kelvane_simulator(py::object base_unit, py::object initial_balance, py::object goal,
                             py::object max_loss) {
  std::uint32_t spins = 0;
  SimArgs args = sim_args(base_unit, initial_balance, goal, max_loss);
  return yes_no(session_reaches_goal(args, spins));
}

py::object kelvane_percentage(py::object base_unit, py::object initial_balance, py::object goal,
                              py::object max_loss, py::object /*username*/,
                              py::object already_checked) {
  if (!truth(already_checked)) host::print_line(PROBABILITY_LINE);
  SimArgs args = sim_args(base_unit, initial_balance, goal, max_loss);
  return py::float_(success_percentage(args));
}

py::object kelvane_optimal_base_unit(py::object casino, py::object table, py::object currency,
                                     py::object initial_balance, py::object goal,
                                     py::object max_loss, py::object username) {
  host::print_line(OPTIMAL_LINE);
  const py::object base_units = host::op("Orvanta", "get_base_units")(casino, table, currency);
  const py::module_ module = host::module();
  py::list percentages;
  for (const py::handle base_unit : base_units) {
    const bool eligible = truth(rich(base_unit, goal, Py_LE)) &&
                          truth(rich(base_unit, initial_balance, Py_LE)) &&
                          truth(rich(base_unit, max_loss, Py_LE));
    if (!eligible) {
      percentages.append(0.0);
      continue;
    }
    const py::object estimate = module.attr("Kelvane_Percentage");
    const py::bool_ already_checked(true);
    if (is_own_function(estimate, &kelvane_percentage)) {
      percentages.append(kelvane_percentage(py::reinterpret_borrow<py::object>(base_unit),
                                            initial_balance, goal, max_loss, username,
                                            already_checked));
    } else {
      percentages.append(estimate(base_unit, initial_balance, goal, max_loss, username,
                                  already_checked));
    }
  }
  // The interpreter's max (ValueError when empty) and index: the first of equal best wins.
  const py::object max_percentage = py::module_::import("builtins").attr("max")(percentages);
  const py::object index = percentages.attr("index")(max_percentage);
  return py::make_tuple(base_units[index], max_percentage);
}

}  // namespace kelvane::entry
