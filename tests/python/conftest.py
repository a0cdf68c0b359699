"""Fixtures of the package's tests: the C library through ctypes and the
rawdev program of the release build, to compare the package against.

RAWDEV_LIBRARY and RAWDEV_TOOL override where they are looked for
(default: build/release of this checkout).
"""

import ctypes
import os
import pathlib
import subprocess

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_int,
                            ctypes.c_void_p)


def _built(variable, default):
    path = pathlib.Path(os.environ.get(variable, ROOT / default))
    if not path.exists():
        pytest.fail(f"{path} is missing: build the release preset or set "
                    f"{variable}")
    return path


class CLibrary:
    """sig_proc_ex of the shared library, called directly."""

    def __init__(self, path):
        self._lib = ctypes.CDLL(str(path))
        f = self._lib.sig_proc_ex
        f.restype = ctypes.c_int
        f.argtypes = ([ctypes.c_void_p] + [ctypes.c_int] * 8 +
                      [ctypes.c_char_p, PROGRESS, ctypes.c_void_p,
                       ctypes.c_void_p, ctypes.c_int])

    def develop(self, raw, record, sensor, scalars):
        """The picture as int16 (rows, columns - 16, 3); asserts success."""
        raw = np.ascontiguousarray(raw, dtype=np.int16)
        rows, columns = raw.shape
        out_rows = rows - (3 if sensor == 1 else 5)
        out = np.zeros((out_rows, columns - 16, 3), dtype=np.int16)
        s = scalars
        ok = self._lib.sig_proc_ex(
            raw.ctypes.data, rows, columns, s["red_gain"], s["blue_gain"],
            s["sharpness_mode"], s["tone_mode"], s["exposure_gain"],
            s["saturation"], bytes(record), PROGRESS(), None,
            out.ctypes.data, sensor)
        assert ok == 1
        return out


@pytest.fixture(scope="session")
def c_library():
    return CLibrary(_built("RAWDEV_LIBRARY", "build/release/src/librawdev.so"))


@pytest.fixture(scope="session")
def tool():
    """Runs the rawdev program; returns its standard output."""
    path = _built("RAWDEV_TOOL", "build/release/tools/rawdev")

    def run(*args):
        return subprocess.run([str(path), *map(str, args)], check=True,
                              capture_output=True, text=True).stdout

    return run


@pytest.fixture(scope="session")
def demo_files(tmp_path_factory, tool):
    """The tool's demo mosaics (demo-type1.pgm, demo-type2.pgm) and records
    (default-type1.rec, default-type2.rec)."""
    folder = tmp_path_factory.mktemp("demo")
    tool("demo", "-q", "-o", folder / "pictures", "--write-mosaics", folder,
         "--write-records", folder)
    return folder


def write_pgm(path, mosaic):
    """A 16-bit grey PGM of the samples, as the tool writes mosaics."""
    rows, columns = mosaic.shape
    header = f"P5\n{columns} {rows}\n4095\n".encode()
    path.write_bytes(header + mosaic.astype(">u2").tobytes())
