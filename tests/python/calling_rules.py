"""What the tables of bad calls share: a call's text for its test id, and the TypeError a call
raises, so a module function's can be set beside a Python function's of the same signature."""
import pydoc
import types

import pytest


def call_text(name, args, kwargs):
    return f"{name}({', '.join([*map(repr, args), *(f'{k}={v!r}' for k, v in kwargs.items())])})"


def type_error_of(fn, args, kwargs):
    with pytest.raises(TypeError) as caught:
        fn(*args, **kwargs)
    return caught.value


# Calls the interpreter rejects before the function is entered; its error names the function as
# "MODULE.NAME()", read from the function's __module__ and __qualname__.
PRE_CALL_ERRORS = {
    "f(*1)": lambda f: f(*1),
    "f(**1)": lambda f: f(**1),
    "f(**{'x': 1}, **{'x': 2})": lambda f: f(**{"x": 1}, **{"x": 2}),
}


def pre_call_error_of(fn, call):
    with pytest.raises(TypeError) as caught:
        PRE_CALL_ERRORS[call](fn)
    return caught.value


def as_function_of(module_name, fn):
    """A copy of the Python function fn that is a function of the module named module_name."""
    copy = types.FunctionType(fn.__code__, fn.__globals__, fn.__name__, fn.__defaults__)
    copy.__module__ = module_name
    return copy


def assert_shows_as_a_builtin_function_of(module, name):
    """fn shows itself as a function of its module written in C does: by its own name, in
    repr() and help(), with one signature line."""
    fn = getattr(module, name)
    assert (fn.__qualname__, fn.__module__, fn.__self__) == (name, module.__name__, module)
    assert repr(fn) == f"<built-in function {name}>"
    shown = pydoc.render_doc(fn, renderer=pydoc.plaintext)
    assert shown.splitlines()[0] == (
        f"Python Library Documentation: built-in function {name} in module {module.__name__}")
    header = shown.splitlines()[2]
    assert header.startswith(f"{name}(") and "method" not in header and "instance" not in header
    assert [line.startswith(f"{name}(") for line in shown.splitlines()].count(True) == 1
