// edge::def(m, name, f, extra...): m.def(...) for a public function whose docstring opens with its
// signature ("name(params)\n--\n\n"), made a function of the module as one written in C is: its
// `__self__` is the module, so its `__qualname__` is its name, `repr()` reads
// "<built-in function NAME>", help() calls it a built-in function, and the errors the interpreter
// raises before a call (a wrong `*` or `**` argument, a keyword in two mappings) name
// "MODULE.NAME()". pybind11's own function object has the binding library's record object as its
// `__self__`, whose type name would show in all of these.
//
// How: pybind11 makes the function as usual (one overload, its record as it was) but it is not
// what the module holds. The module holds a builtin function of its own method definition, whose
// self is the module and whose C entry calls pybind11's dispatcher with the record object, then
// the calling-rule guard (calling_rules.hpp) when the dispatcher fails with a TypeError. The
// interpreter hands a C entry only its self, so each function gets an entry of its own, one of a
// fixed set, each knowing its slot in the table below.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "edge/calling_rules.hpp"

namespace kelvane::edge {

namespace module_function_detail {

namespace py = pybind11;

// The C entry of a METH_FASTCALL | METH_KEYWORDS function, which is how pybind11 binds them all.
using FastCall = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames);

// One public function. Slots are filled while the module is set up and kept for the process's
// life (an extension module is never unloaded), so the method definition stays where the
// interpreter's function object points.
struct Slot {
  PyMethodDef def{};
  PyObject* pybind11_function = nullptr;  // owned; its self is the record the dispatcher needs
  PyObject* record = nullptr;
  SameSignature same_signature;
};

// Enough for either module's public functions (each module has its own copy of this table).
inline constexpr std::size_t max_functions = 16;
inline std::array<Slot, max_functions> slots;
inline std::size_t slots_used = 0;

// pybind11's dispatcher, the C entry it gives every function (a protected member of cpp_function).
struct Pybind11Function : pybind11::cpp_function {
  using cpp_function::dispatcher;
};

inline PyObject* pybind11_dispatcher(PyObject* record, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  return Pybind11Function::dispatcher(record, args, static_cast<size_t>(nargs), kwnames);
}

template <std::size_t I>
PyObject* entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Slot& slot = slots[I];
  PyObject* result = pybind11_dispatcher(slot.record, args, nargs, kwnames);
  if (result == nullptr && PyErr_ExceptionMatches(PyExc_TypeError))
    slot.same_signature.reword_if_broken(slot.def.ml_name, slot.def.ml_doc, args, nargs, kwnames);
  return result;
}

template <std::size_t... I>
constexpr std::array<FastCall, sizeof...(I)> entries_for(std::index_sequence<I...>) {
  return {&entry<I>...};
}
inline constexpr std::array<FastCall, max_functions> entries =
    entries_for(std::make_index_sequence<max_functions>{});

}  // namespace module_function_detail

// pybind11's record object behind `f` when `f` is a function edge::def made (what pybind11's own
// function object would have as its self), else nullptr.
inline PyObject* pybind11_record_of(pybind11::handle f) {
  using namespace module_function_detail;
  if (!PyCFunction_Check(f.ptr())) return nullptr;
  const auto meth = reinterpret_cast<FastCall>(
      reinterpret_cast<void (*)()>(PyCFunction_GET_FUNCTION(f.ptr())));
  for (std::size_t i = 0; i < slots_used; ++i)
    if (entries[i] == meth) return slots[i].record;
  return nullptr;
}

template <typename Func, typename... Extra>
void def(pybind11::module_& m, const char* name, Func&& f, const Extra&... extra) {
  namespace py = pybind11;
  using namespace module_function_detail;
  const auto fail = [name](const char* why) {
    py::pybind11_fail(std::string("edge::def: ") + name + " " + why);
  };
  if (slots_used == max_functions) fail("is one function too many for edge::max_functions");

  py::cpp_function fn(std::forward<Func>(f), py::name(name), py::scope(m),
                      py::sibling(py::none()), extra...);
  PyObject* record = PyCFunction_GET_SELF(fn.ptr());
  auto* rec = record == nullptr ? nullptr : py::detail::function_record_ptr_from_PyObject(record);
  if (rec == nullptr || rec->def == nullptr || rec->next != nullptr ||
      rec->def->ml_flags != (METH_FASTCALL | METH_KEYWORDS))
    fail("is not one plain pybind11 function");
  if (rec->def->ml_meth != reinterpret_cast<PyCFunction>(
                              reinterpret_cast<void (*)()>(&Pybind11Function::dispatcher)))
    fail("has an unknown C entry");

  Slot& slot = slots[slots_used];
  slot.def.ml_name = rec->def->ml_name;  // both kept by the record, which the slot keeps
  slot.def.ml_doc = rec->def->ml_doc;
  slot.def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
  slot.def.ml_meth =
      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entries[slots_used]));
  const py::object own = py::reinterpret_steal<py::object>(
      PyCFunction_NewEx(&slot.def, m.ptr(), m.attr("__name__").ptr()));
  if (!own) throw py::error_already_set();
  slot.pybind11_function = fn.release().ptr();
  slot.record = record;
  ++slots_used;
  m.add_object(name, own, /*overwrite=*/true);
}

}  // namespace kelvane::edge
