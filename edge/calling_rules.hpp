// edge::def(m, name, f, extra...): m.def(...) for a public function whose docstring opens with its
// signature ("name(params)\n--\n\n"), and a call that breaks the calling rules of that signature
// (too many or too few arguments, an unknown keyword, a value given twice, a positional-only one
// by keyword) fails with the TypeError a Python function of the same signature raises on the
// running interpreter, in its words, where pybind11 would list "incompatible function arguments".
//
// How: pybind11's dispatcher stays the function's C entry and is called first, so a correct call
// goes as before. Only when it fails with a TypeError is the call tried once more on a Python
// function compiled from the signature line: if that rejects the arguments, its TypeError is the
// one raised; if it takes them, the TypeError came from inside the function and passes unchanged.
#pragma once

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <utility>

namespace kelvane::edge {

namespace calling_rules_detail {

namespace py = pybind11;

// The C entry of a METH_FASTCALL | METH_KEYWORDS function, which is how pybind11 binds them all.
using FastCall = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames);

// pybind11's dispatcher, learnt from the first function bound (each module has its own copy).
inline FastCall pybind11_dispatcher = nullptr;

// With the dispatcher's TypeError pending: replaces it with the interpreter's own error for this
// call when the signature rejects the arguments, else leaves it as it was.
inline void reword_if_rules_broken(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  const auto* rec = py::detail::function_record_ptr_from_PyObject(self);
  if (rec == nullptr || rec->doc == nullptr) return;
  const std::string_view doc(rec->doc);
  const auto end = doc.find("\n--\n\n");
  if (end == std::string_view::npos) return;

  py::error_already_set dispatcher_error;  // taken off, to be put back if the call was well formed
  try {
    py::dict scope;
    py::exec(py::str("def " + std::string(doc.substr(0, end)) + ":\n    pass\n"), scope);
    const py::object same_signature = scope[rec->name];
    PyObject* r =
        PyObject_Vectorcall(same_signature.ptr(), args, static_cast<size_t>(nargs), kwnames);
    if (r == nullptr) return;  // the interpreter's own TypeError for this call is now pending
    Py_DECREF(r);
  } catch (py::error_already_set&) {
    // The signature line did not compile: the dispatcher's own error stands.
  }
  dispatcher_error.restore();
}

// The C entry edge::def gives a function in place of pybind11's dispatcher.
inline PyObject* guarded_dispatcher(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kwnames) {
  PyObject* result = pybind11_dispatcher(self, args, nargs, kwnames);
  if (result == nullptr && PyErr_ExceptionMatches(PyExc_TypeError))
    reword_if_rules_broken(self, args, nargs, kwnames);
  return result;
}

}  // namespace calling_rules_detail

// The function stays one pybind11 overload with its record as it was (the offline functions know
// their own siblings by it, and a second overload would show in its docstring); only the C entry
// of its method definition is swapped for the guard above.
template <typename Func, typename... Extra>
void def(pybind11::module_& m, const char* name, Func&& f, const Extra&... extra) {
  namespace py = pybind11;
  using namespace calling_rules_detail;
  m.def(name, std::forward<Func>(f), extra...);

  const py::object fn = m.attr(name);
  auto* rec = PyCFunction_Check(fn.ptr())
                  ? py::detail::function_record_ptr_from_PyObject(PyCFunction_GET_SELF(fn.ptr()))
                  : nullptr;
  if (rec == nullptr || rec->def == nullptr || rec->next != nullptr ||
      rec->def->ml_flags != (METH_FASTCALL | METH_KEYWORDS))
    py::pybind11_fail(std::string("edge::def: ") + name + " is not one plain pybind11 function");
  const auto entry = reinterpret_cast<FastCall>(reinterpret_cast<void (*)()>(rec->def->ml_meth));
  if (pybind11_dispatcher == nullptr) pybind11_dispatcher = entry;
  if (entry != pybind11_dispatcher)
    py::pybind11_fail(std::string("edge::def: ") + name + " has an unknown C entry");
  rec->def->ml_meth =
      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&guarded_dispatcher));
}

}  // namespace kelvane::edge
