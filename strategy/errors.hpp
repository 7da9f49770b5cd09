// C++ exceptions that the binding turns into the interpreter's own exception types,
// so the plain C++ parts can fail the way the interpreter would without knowing Python.
#pragma once
#include <stdexcept>

namespace kelvane {

struct KeyError : std::runtime_error { using std::runtime_error::runtime_error; };
struct TypeError : std::runtime_error { using std::runtime_error::runtime_error; };
struct ValueError : std::runtime_error { using std::runtime_error::runtime_error; };
struct IndexError : std::runtime_error { using std::runtime_error::runtime_error; };
struct ZeroDivisionError : std::runtime_error { using std::runtime_error::runtime_error; };
// std::overflow_error already maps to OverflowError.

}  // namespace kelvane
