"""Mosaic files in and pictures out, byte for byte as the rawdev program."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import rawdev
from conftest import write_dng, write_pgm


@pytest.mark.parametrize("extension, depth, compression, options", [
    ("png", 16, None, []), ("tif", 16, None, []), ("ppm", 16, None, []),
    ("png", 12, None, ["--keep-12bit"]), ("ppm", 12, None, ["--keep-12bit"]),
    ("tiff", 8, None, ["--8bit"]),
    ("png", 16, "none", ["--compression", "none"]),
    ("png", 8, "Small", ["--compression", "small", "--8bit"]),
    ("tif", 16, "fast", ["--compression", "fast"]),
    ("tiff", 12, "SMALL", ["--compression", "small", "--keep-12bit"]),
    ("ppm", 16, "none", ["--compression", "none"]),
])
def test_pictures_have_the_tools_bytes(tmp_path, demo_files, tool, extension,
                                       depth, compression, options):
    mosaic = demo_files / "demo-type2.pgm"
    expected = tmp_path / f"tool.{extension}"
    tool("develop", mosaic, "--sensor", 2, "-q", "-o", expected, *options)
    ours = tmp_path / f"package.{extension}"
    rawdev.write_picture(ours, rawdev.develop(rawdev.read_mosaic(mosaic),
                                              sensor=2), depth=depth,
                         compression=compression)
    assert ours.read_bytes() == expected.read_bytes()


def test_headerless_mosaic(tmp_path):
    mosaic = np.arange(40 * 21, dtype=np.uint16).reshape(21, 40)
    path = tmp_path / "frame.raw"
    path.write_bytes(mosaic.astype("<u2").tobytes())
    np.testing.assert_array_equal(rawdev.read_mosaic(path, size=(40, 21)),
                                  mosaic)


def test_read_errors(tmp_path):
    with pytest.raises(OSError, match="missing.pgm: cannot read"):
        rawdev.read_mosaic(tmp_path / "missing.pgm")
    (tmp_path / "scan.pgm").write_bytes(b"P5\n4 4\n255\n" + bytes(16))
    with pytest.raises(ValueError, match="scan.pgm: unsupported format: "
                                         "8-bit samples"):
        rawdev.read_mosaic(tmp_path / "scan.pgm")
    (tmp_path / "frame.raw").write_bytes(bytes(1600))
    with pytest.raises(ValueError, match="holds 1600 bytes, but 40 x 21"):
        rawdev.read_mosaic(tmp_path / "frame.raw", size=(40, 21))
    with pytest.raises(ValueError, match="positive"):
        rawdev.read_mosaic(tmp_path / "frame.raw", size=(0, 21))


def test_samples_above_twelve_bits_read_as_white(tmp_path):
    stored = np.array([[0, 4095, 4096, 32767], [32768, 40000, 65535, 7]] * 2,
                      dtype=np.uint16)
    path = tmp_path / "m.pgm"
    path.write_bytes(b"P5\n4 4\n65535\n" + stored.astype(">u2").tobytes())
    np.testing.assert_array_equal(rawdev.read_mosaic(path),
                                  np.minimum(stored, 4095))


def test_camera_files_are_not_read_as_mosaics(tmp_path):
    write_dng(tmp_path / "c.dng", np.full((8, 24), 1000, np.uint16))
    with pytest.raises(ValueError, match=r"c\.dng: a camera file, not a "
                                         r"mosaic picture \(read it with "
                                         r"read_camera_file\)"):
        rawdev.read_mosaic(tmp_path / "c.dng")
    (tmp_path / "junk.bin").write_bytes(b"no mosaic here")
    with pytest.raises(ValueError, match=r"give size=\(width, height\) for "
                                         r"headerless 16-bit samples; read "
                                         r"camera files with read_camera_file"):
        rawdev.read_mosaic(tmp_path / "junk.bin")
    (tmp_path / "empty.pgm").write_bytes(b"")
    with pytest.raises(ValueError, match=r"empty\.pgm: the file is empty$"):
        rawdev.read_mosaic(tmp_path / "empty.pgm")


@pytest.mark.parametrize("depth", [16, 12, 8])
def test_samples_above_twelve_bits_are_not_written(tmp_path, depth):
    rgb = np.zeros((4, 5, 3), np.uint16)
    rgb[2, 3, 1] = 4096
    rgb[3, 0, 0] = 65535
    with pytest.raises(ValueError, match=r"^rgb\[2, 3, 1\] is 4096; a "
                                         r"developed picture's samples are "
                                         r"0\.\.4095 \(write a 16-bit "
                                         r"picture, as postprocess\("
                                         r"output_bps=16\) returns, as "
                                         r"rgb >> 4\)$"):
        rawdev.write_picture(tmp_path / "out.ppm", rgb, depth=depth)
    assert list(tmp_path.iterdir()) == []


def test_write_errors_leave_nothing(tmp_path):
    rgb = np.zeros((4, 5, 3), np.uint16)
    with pytest.raises(ValueError, match="unknown output type '.jpg'"):
        rawdev.write_picture(tmp_path / "out.jpg", rgb)
    with pytest.raises(ValueError, match="unknown output type '.JPG'"):
        rawdev.write_picture(tmp_path / "out.JPG", rgb)
    with pytest.raises(ValueError, match="out: no picture type; end the name "
                                         "in .png, .tif, .tiff or .ppm"):
        rawdev.write_picture(tmp_path / "out", rgb)
    with pytest.raises(OSError, match="cannot write: folder .*no does not "
                                      "exist"):
        rawdev.write_picture(tmp_path / "no" / "out.png", rgb)
    (tmp_path / "pictures").mkdir()
    with pytest.raises(OSError, match="pictures: cannot write: is a folder"):
        rawdev.write_picture(tmp_path / "pictures", rgb)
    (tmp_path / "pictures").rmdir()
    with pytest.raises(ValueError, match="uint16"):
        rawdev.write_picture(tmp_path / "out.png", rgb.astype(np.float32))
    with pytest.raises(ValueError, match="shape"):
        rawdev.write_picture(tmp_path / "out.png", rgb[..., :2])
    with pytest.raises(ValueError, match="depth must be 16, 12 or 8"):
        rawdev.write_picture(tmp_path / "out.png", rgb, depth=10)
    with pytest.raises(ValueError, match=r"^compression must be None, 'none', "
                                         r"'fast' or 'small', got 'zip'$"):
        rawdev.write_picture(tmp_path / "out.png", rgb, compression="zip")
    with pytest.raises(TypeError, match="^compression must be None, 'none', "
                                        "'fast' or 'small', got 6$"):
        rawdev.write_picture(tmp_path / "out.tif", rgb, compression=6)
    with pytest.raises(ValueError, match="out.ppm: a PPM file is never "
                                         "compressed$"):
        rawdev.write_picture(tmp_path / "out.ppm", rgb, compression="fast")
    assert list(tmp_path.iterdir()) == []


def test_round_trip_of_a_written_mosaic(tmp_path):
    mosaic = rawdev.demo_mosaic(1)
    write_pgm(tmp_path / "m.pgm", mosaic)
    np.testing.assert_array_equal(rawdev.read_mosaic(str(tmp_path / "m.pgm")),
                                  mosaic)


def test_example_script_draws_its_figure(tmp_path):
    pytest.importorskip("matplotlib")
    script = pathlib.Path(__file__).parents[2] / "examples" / "plot_demo.py"
    subprocess.run([sys.executable, str(script), str(tmp_path / "fig.png"),
                    "--tone-mode", "2"], check=True)
    assert (tmp_path / "fig.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


# A name that is not UTF-8, as os.listdir and glob give it (a str with
# surrogate escapes) and as bytes.
NAME_FORMS = {"str": os.fsdecode, "bytes": lambda name: name}


@pytest.mark.parametrize("form", NAME_FORMS.values(), ids=NAME_FORMS.keys())
def test_names_that_are_not_utf8(tmp_path, form):
    folder = os.fsencode(tmp_path)
    mosaic = rawdev.demo_mosaic(2)[:40, :64]
    write_pgm(pathlib.Path(os.fsdecode(folder + b"/\xe9t\xe9.pgm")), mosaic)
    write_dng(pathlib.Path(os.fsdecode(folder + b"/\xe9t\xe9.dng")),
              np.full((40, 64), 3000, np.uint16))
    np.testing.assert_array_equal(
        rawdev.read_mosaic(form(folder + b"/\xe9t\xe9.pgm")), mosaic)
    assert rawdev.read_camera_file(form(folder + b"/\xe9t\xe9.dng"))[2]
    with rawdev.imread(form(folder + b"/\xe9t\xe9.dng")) as raw:
        rgb = raw.postprocess(output_bps=16) >> 4
    rawdev.write_picture(form(folder + b"/\xe9t\xe9.png"), rgb)
    assert os.path.getsize(folder + b"/\xe9t\xe9.png") > 0
    # Refusals name the file as Python shows the name.
    shown = os.fsdecode(folder + b"/\xe9")
    for call, error in [
            (lambda: rawdev.read_mosaic(form(folder + b"/\xe9")), OSError),
            (lambda: rawdev.imread(form(folder + b"/\xe9")), OSError),
            (lambda: rawdev.read_mosaic(form(folder + b"/\xe9t\xe9.dng")),
             ValueError),
            (lambda: rawdev.imread(form(folder + b"/\xe9t\xe9.pgm")),
             rawdev.CameraFileError),
            (lambda: rawdev.write_picture(form(folder + b"/\xe9.jpg"), rgb),
             ValueError)]:
        with pytest.raises(error) as raised:
            call()
        assert str(raised.value).startswith(shown)


@pytest.mark.parametrize("extension", ["pgm", "png", "tif", "TIFF"])
def test_written_mosaics_are_the_tools_and_read_back(tmp_path, tool,
                                                     extension):
    write_dng(tmp_path / "c.dng",
              np.random.default_rng(5).integers(256, 16384, (40, 63))
              .astype(np.uint16))
    tool("inspect", tmp_path / "c.dng", "--no-rotate", "--write-mosaic",
         tmp_path / f"tool.{extension}")
    mosaic = rawdev.read_camera_file(tmp_path / "c.dng")[0]
    rawdev.write_mosaic(tmp_path / f"package.{extension}", mosaic)
    assert ((tmp_path / f"package.{extension}").read_bytes() ==
            (tmp_path / f"tool.{extension}").read_bytes())
    # Any layout of the samples writes the same file, which reads back.
    rawdev.write_mosaic(tmp_path / f"fortran.{extension}",
                        np.asfortranarray(mosaic))
    assert ((tmp_path / f"fortran.{extension}").read_bytes() ==
            (tmp_path / f"tool.{extension}").read_bytes())
    np.testing.assert_array_equal(
        rawdev.read_mosaic(tmp_path / f"package.{extension}"), mosaic)


def test_mosaic_write_errors_leave_nothing(tmp_path):
    mosaic = np.zeros((4, 5), np.uint16)
    beyond = mosaic.copy()
    beyond[2, 3] = 4096
    for arguments, error, message in [
            (("m.jpg", mosaic), ValueError,
             r"m\.jpg: unknown mosaic type '\.jpg' \(use \.pgm, \.png, \.tif "
             r"or \.tiff\)$"),
            (("m", mosaic), ValueError, r"m: no mosaic type; end the name"),
            (("m.pgm", beyond), ValueError,
             r"^mosaic\[2, 3\] is 4096; a mosaic's samples are 0\.\.4095$"),
            (("m.pgm", mosaic.astype(np.int16)), ValueError,
             "mosaic must hold uint16 samples, got int16"),
            (("m.pgm", mosaic[None]), ValueError,
             r"mosaic must have shape \(rows, columns\)"),
            (("m.pgm", mosaic[:0]), ValueError,
             r"mosaic must have shape \(rows, columns\)"),
            (("m.pgm", [[0, 1]]), TypeError,
             "mosaic must be a numpy array, not list"),
            (("missing/m.pgm", mosaic), OSError,
             "cannot write: folder .* does not exist")]:
        path, samples = arguments
        with pytest.raises(error, match=message):
            rawdev.write_mosaic(tmp_path / path, samples)
    assert list(tmp_path.iterdir()) == []
