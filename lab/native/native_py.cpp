// kelvane_lab._native: the lab's native table for the lab's Python (the binding only).
#include <pybind11/pybind11.h>

#include "session_stream.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_native, m) {
  m.doc() = "The strategy lab's native table (private to kelvane_lab).";
  m.def("session_stream", &kelvane::lab::session_stream, py::arg("seed"), py::arg("index"),
        "The seed of session `index`'s wheel in a run seeded `seed` (as chunks.session_stream).");
}
