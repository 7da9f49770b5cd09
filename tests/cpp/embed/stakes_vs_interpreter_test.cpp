// A step's stake against the embedded interpreter's round(base_unit * 3**step_idx, 2), for every
// step up to past the float range: the exact power must be rounded once, whatever the compiler.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "session/session_rules.hpp"

namespace py = pybind11;

namespace {

TEST(StakesVsInterpreter, EveryStepOfTheProgression) {
  const py::object stake = py::eval("lambda base, step: round(base * 3 ** step, 2)");
  int mismatches = 0;
  for (const double base : {1.0, 0.1, 0.25, 2.5, 0.01, 7.0}) {
    for (std::int64_t step = 0; step <= 700; ++step) {
      std::string ours, theirs;
      try {
        const double v = kelvane::session::stake_each_for(base, step);
        ours = py::repr(py::float_(v)).cast<std::string>();
      } catch (const std::overflow_error& e) {
        ours = std::string("OverflowError: ") + e.what();
      }
      try {
        theirs = py::repr(stake(base, step)).cast<std::string>();
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OverflowError)) throw;
        theirs = "OverflowError: " + py::str(e.value()).cast<std::string>();
      }
      if (ours != theirs && ++mismatches <= 10)
        ADD_FAILURE() << base << " * 3**" << step << ": " << ours << " vs " << theirs;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
