// Turning a host value into a result integer with the interpreter's int() semantics: the one
// Python-facing piece of the spin history analysis (the rest lives in analysis.hpp).
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>

namespace kelvane::results {
namespace py = pybind11;

// A normalised result in both forms the session needs.
struct NormalizedResult {
  // For the analysis rules (analysis.hpp): the integer, −1 when not a number, or the
  // big_result_representative of an integer beyond 64 bits.
  std::int64_t value;
  // The exact int the interpreter would hold (the same big int, or −1): for log lines and lists.
  py::int_ number;
};

// normalize_result(x): an exact int unchanged; anything else through int(x) (True gives 1, 17.9
// gives 17, " 17 " gives 17); −1 when int(x) fails for any ordinary reason ("17.5", "", "x",
// None, NaN, infinity, any other object). Never raises an ordinary error; KeyboardInterrupt,
// SystemExit and other non-Exception errors pass through as error_already_set.
NormalizedResult normalize_result_full(py::handle x);

// The same, value only.
std::int64_t normalize_result(py::handle x);

}  // namespace kelvane::results
