"""The type stubs and the docstrings describe the module as it is."""

import ast
import pathlib

import pytest

import rawdev
from rawdev import _rawdev

STUB = pathlib.Path(_rawdev.__file__).with_name("_rawdev.pyi")


def parameters(function):
    """Positional and keyword-only parameter names of a def."""
    return ([a.arg for a in function.args.args],
            [a.arg for a in function.args.kwonlyargs])


def stub_functions():
    tree = ast.parse(STUB.read_text())
    return {node.name: parameters(node) for node in tree.body
            if isinstance(node, ast.FunctionDef)}


def test_stub_names_every_function_of_the_module():
    functions = {name for name in dir(_rawdev)
                 if callable(getattr(_rawdev, name))
                 and not name.startswith("__") and name != "Cancelled"}
    assert set(stub_functions()) == functions
    assert set(rawdev.__all__) == {n for n in functions
                                   if not n.startswith("_")} | {"Cancelled"}


@pytest.mark.parametrize("name", sorted(stub_functions()))
def test_docstring_signature_is_the_stubs(name):
    # Each docstring opens with the signature in Python terms.
    first_line = getattr(_rawdev, name).__doc__.splitlines()[0]
    signature = first_line.split(" -> ")[0]
    assert signature.startswith(name + "(")
    documented = ast.parse(f"def {signature}: pass").body[0]
    assert parameters(documented) == stub_functions()[name]
