"""Fixtures of the package's tests: the C library through ctypes and the
rawdev program of the release build, to compare the package against.

RAWDEV_LIBRARY and RAWDEV_TOOL override where they are looked for
(default: build/release of this checkout).
"""

import ctypes
import os
import pathlib
import struct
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
def tool_path():
    """The rawdev program."""
    return _built("RAWDEV_TOOL", "build/release/tools/rawdev")


@pytest.fixture(scope="session")
def tool(tool_path):
    """Runs the rawdev program; returns its standard output."""
    path = tool_path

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


def write_dng(path, samples, active_area=None, orientation=None):
    """An uncompressed 16-bit RGGB DNG of the samples (rows, columns), with
    the tags and values of the tool tests' writer: its make and model, as-shot
    neutral and colour matrix, black 256, white 16383, the directory ahead of
    the samples. active_area: (top, left, bottom, right) of the visible
    area; orientation: the TIFF orientation (6: turn clockwise)."""
    rows, columns = samples.shape
    data = samples.astype("<u2").tobytes()
    ascii, short, long, rational, srational, byte = 2, 3, 4, 5, 10, 1
    ratio = lambda v: (round(v * 10000), 10000)  # noqa: E731
    neutral = (0.5, 1.0, 0.625)
    matrix = (1.0, -0.3, -0.1, -0.4, 1.3, 0.1, -0.05, 0.2, 0.6)
    tags = {  # tag: (type, values); ASCII values are bytes
        254: (long, [0]), 256: (long, [columns]), 257: (long, [rows]),
        258: (short, [16]), 259: (short, [1]), 262: (short, [32803]),
        271: (ascii, b"Acme\0"), 272: (ascii, b"Test 1\0"),
        273: (long, [0]), 277: (short, [1]), 278: (long, [rows]),
        279: (long, [len(data)]), 284: (short, [1]),
        33421: (short, [2, 2]), 33422: (byte, [0, 1, 1, 2]),
        50706: (byte, [1, 4, 0, 0]), 50708: (ascii, b"Acme Test 1\0"),
        50713: (short, [2, 2]), 50714: (rational, [(256, 1)] * 4),
        50717: (long, [16383]),
        50721: (srational, [ratio(v) for v in matrix]),
        50728: (rational, [ratio(v) for v in neutral]),
        50778: (short, [21]),  # D65
    }
    if active_area is not None:
        tags[50829] = (long, list(active_area))
    if orientation is not None:
        tags[274] = (short, [orientation])
    formats = {byte: "B", ascii: "s", short: "H", long: "I", rational: "II",
               srational: "ii"}

    def encode(kind, values):
        if kind == ascii:
            return values, len(values)
        return (struct.pack("<" + formats[kind] * len(values),
                            *[x for v in values
                              for x in (v if isinstance(v, tuple) else (v,))]),
                len(values))

    directory_size = 2 + 12 * len(tags) + 4
    extra_offset = 8 + directory_size
    entries, extra = b"", b""
    encoded = {tag: encode(*value) for tag, value in tags.items()}
    for tag in sorted(tags):
        payload, _ = encoded[tag]
        if len(payload) > 4:
            extra += payload + b"\0" * (len(payload) % 2)
    strip_offset = extra_offset + len(extra)
    encoded[273] = encode(long, [strip_offset])
    extra = b""
    for tag in sorted(tags):
        payload, count = encoded[tag]
        if len(payload) > 4:
            field = struct.pack("<I", extra_offset + len(extra))
            extra += payload + b"\0" * (len(payload) % 2)
        else:
            field = payload.ljust(4, b"\0")
        entries += struct.pack("<HHI", tag, tags[tag][0], count) + field
    header = b"II*\0" + struct.pack("<I", 8)
    path.write_bytes(header + struct.pack("<H", len(tags)) + entries +
                     struct.pack("<I", 0) + extra + data)


def write_crashing_dng(path, samples):
    """The DNG of write_dng with a CFAPattern count (36) that disagrees with
    its 2 x 2 repeat: LibRaw 0.20 crashes parsing it, reading the four inline
    values as an offset far past the end of the file."""
    write_dng(path, samples)
    data = bytearray(path.read_bytes())
    (ifd,) = struct.unpack_from("<I", data, 4)
    (count,) = struct.unpack_from("<H", data, ifd)
    for i in range(count):
        entry = ifd + 2 + 12 * i
        if struct.unpack_from("<H", data, entry)[0] == 33422:
            struct.pack_into("<I", data, entry + 4, 36)
    path.write_bytes(bytes(data))
