"""What the tables of bad calls share: a call's text for its test id, and the TypeError a call
raises, so a module function's can be set beside a Python function's of the same signature."""
import pytest


def call_text(name, args, kwargs):
    return f"{name}({', '.join([*map(repr, args), *(f'{k}={v!r}' for k, v in kwargs.items())])})"


def type_error_of(fn, args, kwargs):
    with pytest.raises(TypeError) as caught:
        fn(*args, **kwargs)
    return caught.value
