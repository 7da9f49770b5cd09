"""Both modules' functions against their stubs: what inspect.signature() reads, the typed line and
the description that help() shows, and the stub's own signature and docstring, all one."""
import ast
import inspect
import pydoc
from pathlib import Path

import pytest

import Kelvane
from installer_fixtures import installer_in_this_process

ROOT = Path(__file__).resolve().parents[2]
STUBS = {"Kelvane": ROOT / "strategy" / "Kelvane.pyi",
         "Add_strategy_Kelvane": ROOT / "installer" / "Add_strategy_Kelvane.pyi"}


def module(name):
    return Kelvane if name == "Kelvane" else installer_in_this_process()


def stub_functions(name):
    tree = ast.parse(STUBS[name].read_text())
    return {f.name: f for f in tree.body if isinstance(f, ast.FunctionDef)}


CASES = [(m, f) for m in STUBS for f in stub_functions(m)]


def stub_signature(fn):
    """The stub function's parameters as inspect.Signature, without annotations."""
    a = fn.args
    plain = a.posonlyargs + a.args
    defaults = [inspect.Parameter.empty] * (len(plain) - len(a.defaults)) + [
        ast.literal_eval(d) for d in a.defaults]
    params = [inspect.Parameter(p.arg, inspect.Parameter.POSITIONAL_ONLY if i < len(a.posonlyargs)
                                else inspect.Parameter.POSITIONAL_OR_KEYWORD, default=d)
              for i, (p, d) in enumerate(zip(plain, defaults))]
    assert not (a.vararg or a.kwonlyargs or a.kwarg), "extend stub_signature for these"
    return inspect.Signature(params)


def typed_form(fn):
    """Parameters with their annotations, and the result type, compared as syntax trees (so quotes
    and line breaks do not matter)."""
    return ast.dump(fn.args), ast.dump(fn.returns)


def test_every_public_function_has_a_stub():
    for name in STUBS:
        m = module(name)
        public = {n for n, v in vars(m).items()
                  if not n.startswith("_") and callable(v) and getattr(v, "__module__", None) == name}
        assert public == set(stub_functions(name)), name


@pytest.mark.parametrize("mod,name", CASES)
def test_signature_matches_the_stub(mod, name):
    fn, stub = getattr(module(mod), name), stub_functions(mod)[name]
    assert inspect.signature(fn) == stub_signature(stub)

    typed_line, _, description = inspect.getdoc(fn).partition("\n\n")
    doc_def = ast.parse(f"def {typed_line}: ...").body[0]
    assert doc_def.name == name and typed_form(doc_def) == typed_form(stub)
    assert description == ast.get_docstring(stub)

    # help() puts a long signature one parameter a line (3.13 on), so blanks are left out here.
    shown = "".join(pydoc.render_doc(fn, renderer=pydoc.plaintext).split())
    assert "".join(f"{name}{inspect.signature(fn)}".split()) in shown
    assert "".join(description.split()) in shown


def test_calling_rules_as_the_host_relies_on_them():
    kinds = {name: [p.kind for p in inspect.signature(getattr(Kelvane, name)).parameters.values()]
             for name in stub_functions("Kelvane")}
    for name in ("read_data_from_file", "process_kelvane_data"):
        assert kinds[name] == [inspect.Parameter.POSITIONAL_ONLY]
    for name in ("Kelvane_Strategy", "Kelvane_Simulator", "Kelvane_Percentage",
                 "Kelvane_Optimal_Base_Unit"):
        assert set(kinds[name]) == {inspect.Parameter.POSITIONAL_OR_KEYWORD}
    optional = {n: p.default for n, p in inspect.signature(Kelvane.Kelvane_Percentage).parameters.items()
                if p.default is not inspect.Parameter.empty}
    assert optional == {"already_checked": False}
    n = inspect.signature(installer_in_this_process().add_code_after_three_lines).parameters["n"]
    assert n.default == 3
