// The money helpers against the embedded interpreter itself: round(x, 2) and str() of numbers,
// over a table of known cases and many random doubles of every magnitude.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "money.hpp"

namespace py = pybind11;
using kelvane::Num;
using kelvane::round2;
using kelvane::text_of;

namespace {

// Runs the interpreter's own round on a Python float, so the scoped_interpreter made in main must
// be alive.
double py_round2(double x) { return py::module_::import("builtins").attr("round")(x, 2).cast<double>(); }

std::string py_str(double x) { return py::str(py::float_(x)).cast<std::string>(); }

// Two NaNs agree whatever their payload bits. All other values are compared byte by byte, because
// == would accept 0.0 for -0.0.
bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;  // signed zeros must agree too
}

// The generator starts from a fixed seed, so repeated runs of one build test the same values: 21
// chosen ones and three from each of the 100000 passes.
std::vector<double> cases() {
  std::vector<double> xs = {12.345, 2.675, 0.125, 0.005, 0.004, -0.005, 1.005, 100.004, 100.006,
                            0.1 * 27, 98.0, -0.0, 0.0, 1e-300, 5e-324, 1e15 + 0.125, 1e16,
                            123456789012.345, 9007199254740993.0, 1e300, -2.5e-3};
  std::mt19937_64 rng(20261222);
  std::uniform_real_distribution<double> cents(-1e6, 1e6);
  std::uniform_int_distribution<int> exponent(-30, 60);
  for (int i = 0; i < 100000; ++i) {
    // Whole cents up to about 10000, with half a cent added on every third pass: 12.34 becomes
    // about 12.345, where the double's exact binary value decides the direction.
    xs.push_back(std::round(cents(rng)) / 100.0 + (i % 3 == 0 ? 0.005 : 0.0));  // near ties
    xs.push_back(std::ldexp(cents(rng) / 1e6, exponent(rng)));                 // any magnitude
    std::uint64_t bits = rng();
    double any;
    // Raw bits can form NaN, an infinity or a subnormal. The rounding test skips the non-finite
    // ones; the text test keeps them.
    std::memcpy(&any, &bits, sizeof any);
    xs.push_back(any);                                                         // any bit pattern
  }
  return xs;
}

TEST(MoneyVsInterpreter, Round2IsTheInterpretersRound) {
  int mismatches = 0;
  for (double x : cases()) {
    if (!std::isfinite(x)) continue;  // round(inf, 2) and round(nan, 2) return them unchanged
    const double ours = round2(x), theirs = py_round2(x);
    // The counter rises only on a difference. Every mismatch is counted, but only the first ten
    // are printed.
    if (!same_double(ours, theirs) && ++mismatches <= 10)
      ADD_FAILURE() << "round(" << py_str(x) << ", 2): " << py_str(ours) << " vs " << py_str(theirs);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(MoneyVsInterpreter, TextIsTheInterpretersStr) {
  int mismatches = 0;
  for (double x : cases()) {
    if (text_of(x) != py_str(x) && ++mismatches <= 10)
      ADD_FAILURE() << text_of(x) << " vs " << py_str(x);
  }
  EXPECT_EQ(mismatches, 0);
  // The extremes need a true integer path: through a double, INT64_MAX would become
  // 9223372036854775808.
  for (std::int64_t i : std::vector<std::int64_t>{0, -1, 100, INT64_MAX, INT64_MIN})
    EXPECT_EQ(text_of(Num::of_int(i)), py::str(py::int_(i)).cast<std::string>());
}

}  // namespace
