// normalize_result against the interpreter's own int(), in an embedded interpreter: every kind
// of host value, integers beyond 64 bits, and errors that must pass through untouched.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <cstdint>
#include <limits>
#include <string>

#include "analysis/analysis.hpp"
#include "analysis/results_py.hpp"

namespace py = pybind11;
using kelvane::analysis::column_of;
using kelvane::analysis::dozen_of;
using kelvane::results::normalize_result;
using kelvane::results::normalize_result_full;

namespace {

// Evaluates an expression with the helper classes in scope. The scope is static, so its classes
// are created once and every call sees the same class objects.
py::object eval(const std::string& expr) {
  static const py::dict scope = [] {
    py::dict d;
    py::exec(R"(
import decimal, enum, fractions
class Color(enum.IntEnum):
    RED = 17
class Idx:
    def __index__(self): return 22
class Raises:
    def __init__(self, exc): self.exc = exc
    def __int__(self): raise self.exc
class NotAnInt:
    def __int__(self): return "17"
class Odd(Exception): pass
)", d);
    return d;
  }();
  return py::eval(expr, scope);
}

TEST(NormalizeResult, LikeTheInterpretersInt) {
  struct Case { const char* expr; std::int64_t value; };
  // Floats are cut toward zero, so -17.9 gives -17 and -0.5 gives 0, while text must be a whole
  // number: '17.5' is refused. Since -1 is also the answer for anything that is no result, the
  // '-1' row returns the same value as a failure.
  const Case cases[] = {
      {"17", 17},           {"'17'", 17},          {"' 17 '", 17},     {"'\\t17\\n'", 17},
      {"'+3'", 3},          {"'-1'", -1},          {"17.9", 17},       {"-0.5", 0},
      {"-17.9", -17},       {"True", 1},           {"False", 0},       {"b'17'", 17},
      {"'1_000'", 1000},    {"'\\u0661\\u0667'", 17},  // Arabic-Indic digits, as int() reads them
      {"Color.RED", 17},    {"Idx()", 22},         {"decimal.Decimal('17.9')", 17},
      {"fractions.Fraction(7, 2)", 3},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      // not a result
      {"'17.5'", -1},       {"''", -1},            {"'x'", -1},        {"'1 7'", -1},
      {"None", -1},         {"float('nan')", -1},  {"float('inf')", -1}, {"float('-inf')", -1},
      {"object()", -1},     {"[17]", -1},          {"{}", -1},         {"'0x11'", -1},
      {"Raises(ValueError('bad'))", -1},  {"Raises(Odd())", -1},   {"NotAnInt()", -1},
      {"Raises(MemoryError())", -1},      {"'9' * 5000", -1},      // over the digit limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_result(eval(c.expr)), c.value) << c.expr;
    // A failed conversion must also clear the interpreter's error indicator, or the stale error
    // would surface in some later, unrelated call.
    EXPECT_FALSE(PyErr_Occurred()) << c.expr;
  }
  // A null handle holds no object at all, which is a different case from None in the table.
  EXPECT_EQ(normalize_result(py::handle()), -1);
}

TEST(NormalizeResult, TheNumberIsTheExactIntForTextOutput) {
  struct Case { const char* expr; const char* text; };
  const Case cases[] = {
      {"17", "17"},         {"' 17 '", "17"},      {"True", "1"},    {"17.9", "17"},
      {"'x'", "-1"},        {"None", "-1"},
      {"10**30", "1000000000000000000000000000000"},
      {"-(10**30)", "-1000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    const auto r = normalize_result_full(eval(c.expr));
    // The exact check refuses subclasses of int such as bool, whose text would be "True" instead
    // of "1".
    EXPECT_TRUE(PyLong_CheckExact(r.number.ptr())) << c.expr;  // True becomes the int 1
    EXPECT_EQ(py::str(r.number).cast<std::string>(), c.text) << c.expr;
  }
}

TEST(NormalizeResult, IntegersBeyond64BitsClassifyAsTheirValue) {
  // No dozen; the column of the interpreter's floor remainder mod 3.
  for (const char* expr : {"10**30", "-(10**30)", "10**30 + 1", "-(10**30) - 1", "2**63",
                           "-2**63 - 1", "1e30", "-1e300", "'1' * 40", "-3 * 10**25"}) {
    // The expected side goes through int() first, since some expressions are floats or strings.
    // For 1e30 that is the exact integer the double holds, not 10**30. normalize_result itself
    // gets the unconverted value.
    const py::object n = eval(std::string("int(") + expr + ")");
    const int mod3 = eval(std::string("int(") + expr + ") % 3").cast<int>();
    const std::int64_t v = normalize_result(eval(expr));
    EXPECT_EQ(dozen_of(v), 0) << expr;
    // Columns run from 1 to 3, so remainder 0 stands for column 3: -3 * 10**25 leaves 0 and must
    // give 3.
    EXPECT_EQ(column_of(v), mod3 == 0 ? 3 : mod3) << expr;
    EXPECT_EQ(v < 0, n.attr("__lt__")(0).cast<bool>()) << expr;
  }
}

// These three derive from BaseException and not from Exception. Turning them into -1 would swallow
// a stop request, whereas the MemoryError row above does become -1.
TEST(NormalizeResult, InterruptAndExitPassThrough) {
  for (const char* exc : {"KeyboardInterrupt", "SystemExit", "GeneratorExit"}) {
    const py::object value = eval(std::string("Raises(") + exc + "())");
    try {
      normalize_result(value);
      // Reached only when the call returned normally, that is, when the exception raised in
      // __int__ was lost.
      ADD_FAILURE() << exc << " was swallowed";
    } catch (py::error_already_set& e) {
      EXPECT_TRUE(e.matches(eval(exc))) << exc;
    }
  }
}

}  // namespace
