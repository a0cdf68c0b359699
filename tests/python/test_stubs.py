"""The type stubs and the docstrings describe the module as it is."""

import ast
import inspect
import pathlib
import pickle
import re
import subprocess
import sys

import numpy as np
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


PUBLIC_FUNCTIONS = sorted(name for name in stub_functions()
                          if not name.startswith("_"))


@pytest.mark.parametrize("name", PUBLIC_FUNCTIONS)
def test_package_functions_pickle_and_say_their_signature(name):
    # Pickled by name, as Dask sends a function to its workers
    # (client.submit(rawdev.develop, raw, sensor=2)).
    function = getattr(rawdev, name)
    assert pickle.loads(pickle.dumps(function)) is function
    signature = inspect.signature(function)
    positional = [p.name for p in signature.parameters.values()
                  if p.kind == p.POSITIONAL_OR_KEYWORD]
    keyword_only = [p.name for p in signature.parameters.values()
                    if p.kind == p.KEYWORD_ONLY]
    assert (positional, keyword_only) == stub_functions()[name]
    assert function.__doc__ == getattr(_rawdev, name).__doc__


RGB = np.zeros((2, 2, 3), np.uint16)

# Calls that do not fit the signature: one line, as Python says it, never the
# list of accepted signatures with every argument (arrays whole) after it.
UNFIT_CALLS = {
    "develop, sensor by position": (
        lambda: rawdev.develop(RGB[..., 0], None, 2),
        r"develop\(\) takes from 1 to 2 positional arguments but 3 were "
        r"given"),
    "develop, raw twice": (
        lambda: rawdev.develop(RGB[..., 0], raw=RGB[..., 0], sensor=2),
        r"develop\(\) got multiple values for argument 'raw'"),
    "write_picture, unknown keyword": (
        lambda: rawdev.write_picture("x.png", RGB, quality=90),
        r"write_picture\(\) got an unexpected keyword argument 'quality'"),
    "write_picture, depth by position": (
        lambda: rawdev.write_picture("x.png", RGB, 8),
        r"write_picture\(\) takes 2 positional arguments but 3 were given"),
    "write_picture, no picture": (
        lambda: rawdev.write_picture("x.png"),
        r"write_picture\(\) missing 1 required positional argument: 'rgb'"),
    "read_mosaic, size by position": (
        lambda: rawdev.read_mosaic("m.raw", (8, 8)),
        r"read_mosaic\(\) takes 1 positional argument but 2 were given"),
    "read_camera_file, rotate": (
        lambda: rawdev.read_camera_file("c.dng", rotate=False),
        r"read_camera_file\(\) got an unexpected keyword argument 'rotate'"),
    "record_settings, saturation": (
        lambda: rawdev.record_settings(None, 2, saturation=1),
        r"record_settings\(\) got an unexpected keyword argument "
        r"'saturation'"),
    "default_record, no sensor": (
        lambda: rawdev.default_record(),
        r"default_record\(\) missing 1 required positional argument: "
        r"'sensor'"),
}


@pytest.mark.parametrize("case", UNFIT_CALLS.values(), ids=UNFIT_CALLS.keys())
def test_unfit_calls_raise_pythons_own_type_error(case):
    call, message = case
    with pytest.raises(TypeError) as raised:
        call()
    assert re.fullmatch(message, str(raised.value))
    assert raised.value.__context__ is None


USER_CODE = '''
import numpy as np
import numpy.typing as npt
import rawdev
from rawdev.distributed import develop_files

raw = rawdev.demo_mosaic(2)
rgb: npt.NDArray[np.uint16] = rawdev.develop(raw, sensor=2, tone_mode=3)
rawdev.write_picture("demo.png", rgb, depth=8, compression="small")
rawdev.write_mosaic("demo.pgm", raw)
mosaic, record, scalars = rawdev.read_camera_file("c.dng")
rgb = rawdev.develop(mosaic, record, sensor=2, **scalars)
with rawdev.imread("c.dng") as camera:
    picture = camera.postprocess(output_bps=16, user_wb=[2, 1, 1.5])
    flip: int = camera.sizes.flip
written = develop_files(None, ["a.pgm"], "out", sensor=2, depth=12)
'''


def test_package_and_its_users_type_check(tmp_path):
    # The package's own code against its stubs, and code that uses it.
    pytest.importorskip("mypy")
    (tmp_path / "user.py").write_text(USER_CODE)
    package = pathlib.Path(rawdev.__file__).parent
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-incremental",
         "--cache-dir", str(tmp_path / "cache"), str(package),
         str(tmp_path / "user.py")],
        capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
