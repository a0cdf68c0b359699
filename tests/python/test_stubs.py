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


def stub_classes():
    """Classes of the stub but the TypedDicts that only describe values."""
    tree = ast.parse(STUB.read_text())
    return {node.name for node in tree.body if isinstance(node, ast.ClassDef)
            and not any(getattr(b, "id", "") == "TypedDict"
                        for b in node.bases)}


def test_stub_names_every_function_and_class_of_the_module():
    names = [name for name in dir(_rawdev) if not name.startswith("__")]
    classes = {n for n in names if isinstance(getattr(_rawdev, n), type)}
    functions = {n for n in names
                 if callable(getattr(_rawdev, n)) and n not in classes}
    assert set(stub_functions()) == functions
    assert stub_classes() == classes
    # The package adds imread and its classes, written in Python.
    assert set(rawdev.__all__) == (
        {n for n in functions | classes if not n.startswith("_")} |
        {"imread", "ImageSizes", "RawImage"})


@pytest.mark.parametrize("name", sorted(stub_functions()))
def test_docstring_signature_is_the_stubs(name):
    # Each docstring opens with the signature in Python terms.
    first_line = getattr(_rawdev, name).__doc__.splitlines()[0]
    signature = first_line.split(" -> ")[0]
    assert signature.startswith(name + "(")
    documented = ast.parse(f"def {signature}: pass").body[0]
    assert parameters(documented) == stub_functions()[name]
