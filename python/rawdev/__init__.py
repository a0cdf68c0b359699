"""rawdev: bit-exact development of raw sensor frames into 12-bit RGB.

Arrays in and out with numpy::

    import rawdev
    raw = rawdev.read_mosaic("frame.pgm")            # uint16 (rows, columns)
    rgb = rawdev.develop(raw, sensor=2)              # uint16 (rows - 5, columns - 16, 3)
    rawdev.write_picture("frame.png", rgb)           # as rawdev develop writes it
    rawdev.write_mosaic("copy.pgm", raw)             # read_mosaic reads it back
    raw, record, scalars = rawdev.read_camera_file("frame.dng")
    rgb = rawdev.develop(raw, record, sensor=2, **scalars)
    with rawdev.imread("frame.dng") as raw:          # as rawpy users know it
        rgb = raw.postprocess(output_bps=16)         # the tool's picture

develop takes the built-in record and settings unless told otherwise; records
are bytes or dicts of named fields (record_fields, build_record). Batches of
files develop on a Dask cluster with rawdev.distributed.develop_files.
"""

import functools
import inspect
from typing import Any, Callable, TypeVar, cast

from . import _rawdev
from ._rawdev import Cancelled, CameraFileError
from .imread import ImageSizes, RawImage, imread


_Function = TypeVar("_Function", bound=Callable[..., Any])


def _with_python_argument_errors(function: _Function) -> _Function:
    """The extension's function, raising Python's own TypeError (one line:
    "write_picture() got an unexpected keyword argument 'bits'") for
    arguments that do not fit its signature, the first line of its
    docstring, instead of the extension's list of accepted signatures that
    shows every argument given, arrays whole."""
    name = function.__name__
    signature = str(function.__doc__).splitlines()[0].split(" -> ")[0]
    namespace: dict[str, Any] = {}
    exec(f"def {signature}: pass", {}, namespace)
    fits = namespace[name]
    unfit = f"{name}(): incompatible function arguments"

    @functools.wraps(function)
    def call(*args: Any, **kwargs: Any) -> Any:
        try:
            return function(*args, **kwargs)
        except TypeError as error:
            if not str(error).startswith(unfit):
                raise
        # fits raises Python's error; were the arguments to fit it, the
        # extension's own error stands.
        fits(*args, **kwargs)
        return function(*args, **kwargs)

    call.__module__ = __name__
    call.__qualname__ = name
    call.__signature__ = inspect.signature(fits)  # type: ignore[attr-defined]
    return cast(_Function, call)


build_record = _with_python_argument_errors(_rawdev.build_record)
curves = _with_python_argument_errors(_rawdev.curves)
default_record = _with_python_argument_errors(_rawdev.default_record)
default_settings = _with_python_argument_errors(_rawdev.default_settings)
demo_mosaic = _with_python_argument_errors(_rawdev.demo_mosaic)
develop = _with_python_argument_errors(_rawdev.develop)
read_camera_file = _with_python_argument_errors(_rawdev.read_camera_file)
read_mosaic = _with_python_argument_errors(_rawdev.read_mosaic)
record_fields = _with_python_argument_errors(_rawdev.record_fields)
record_settings = _with_python_argument_errors(_rawdev.record_settings)
write_mosaic = _with_python_argument_errors(_rawdev.write_mosaic)
write_picture = _with_python_argument_errors(_rawdev.write_picture)

__all__ = [
    "Cancelled",
    "CameraFileError",
    "ImageSizes",
    "RawImage",
    "build_record",
    "curves",
    "default_record",
    "default_settings",
    "demo_mosaic",
    "develop",
    "imread",
    "read_camera_file",
    "read_mosaic",
    "record_fields",
    "record_settings",
    "write_mosaic",
    "write_picture",
]
__version__ = "0.1.0"
