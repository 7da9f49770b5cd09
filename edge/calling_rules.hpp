// A call that breaks the calling rules of a public function's signature (too many or too few
// arguments, an unknown keyword, a value given twice, a positional-only one by keyword) fails with
// the TypeError a Python function of the same signature raises on the running interpreter, in its
// words, where pybind11 would list "incompatible function arguments".
//
// How: pybind11's dispatcher is called first, so a correct call goes as before. Only when it fails
// with a TypeError is the call tried once more on a Python function of the same signature: if that
// rejects the arguments, its TypeError is the one raised; if it takes them, the TypeError came from
// inside the function and passes unchanged. That Python function is compiled from the signature
// line of the docstring ("name(params)\n--\n\n") at the first failing call and kept, so a host
// whose calls are all correct never sees the module compile or exec anything, and one that errs
// sees it once per function.
#pragma once

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <string>
#include <string_view>

namespace kelvane::edge {

// The Python function of one public function's signature, made when first needed.
// The pending error, taken off and held until it is put back or dropped (the interpreter's API:
// pybind11's error_already_set costs more than the rest of a failing call).
class TakenError {
 public:
#if PY_VERSION_HEX >= 0x030C0000
  TakenError() : error_(PyErr_GetRaisedException()) {}
  ~TakenError() { Py_XDECREF(error_); }
  void restore() {
    PyErr_SetRaisedException(error_);
    error_ = nullptr;
  }

 private:
  PyObject* error_;
#else
  TakenError() { PyErr_Fetch(&type_, &value_, &traceback_); }
  ~TakenError() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
  }
  void restore() {
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
  }

 private:
  PyObject *type_, *value_, *traceback_;
#endif
  TakenError(const TakenError&) = delete;
  TakenError& operator=(const TakenError&) = delete;
};

class SameSignature {
 public:
  // With the dispatcher's TypeError for this call pending: replaces it with the interpreter's own
  // error for this call when the signature rejects the arguments, else leaves it as it was.
  void reword_if_broken(const char* name, const char* doc, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
    TakenError dispatcher_error;  // taken off, to be put back if the call was well formed
    PyObject* fn = get(name, doc);
    if (fn != nullptr) {
      PyObject* r = PyObject_Vectorcall(fn, args, static_cast<size_t>(nargs), kwnames);
      if (r == nullptr) return;  // the interpreter's own TypeError for this call is now pending
      Py_DECREF(r);
    }
    dispatcher_error.restore();
  }

 private:
  // Py_None marks a signature line that could not be made into a function: pybind11's own error
  // then stands, and the line is not tried again.
  PyObject* get(const char* name, const char* doc) {
    PyObject* fn = fn_.load(std::memory_order_acquire);
    if (fn == nullptr) {
      PyObject* made = make(name, doc);
      // Two threads may fail at once on a build without the GIL: the first one's function is kept.
      if (fn_.compare_exchange_strong(fn, made, std::memory_order_acq_rel)) {
        fn = made;
      } else {
        Py_DECREF(made);
      }
    }
    return fn == Py_None ? nullptr : fn;
  }

  static PyObject* make(const char* name, const char* doc) {
    namespace py = pybind11;
    const std::string_view text(doc == nullptr ? "" : doc);
    const auto end = text.find("\n--\n\n");
    if (end != std::string_view::npos) {
      try {
        py::dict scope;
        py::exec(py::str("def " + std::string(text.substr(0, end)) + ":\n    pass\n"), scope);
        return py::object(scope[name]).release().ptr();
      } catch (py::error_already_set&) {
        // The signature line did not compile (or an audit hook refused it).
      }
    }
    return Py_NewRef(Py_None);
  }

  std::atomic<PyObject*> fn_{nullptr};
};

}  // namespace kelvane::edge
