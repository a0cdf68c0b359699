"""Camera files read as the rawdev program reads them."""

import numpy as np
import pytest

import rawdev
from conftest import write_dng, write_pgm


@pytest.fixture(scope="module")
def dng(tmp_path_factory):
    path = tmp_path_factory.mktemp("camera") / "cam.dng"
    rng = np.random.default_rng(3)
    write_dng(path, rng.integers(256, 16384, (32, 48)).astype(np.uint16))
    return path


def test_camera_file_develops_as_the_tool(dng, tmp_path, tool):
    mosaic, record, scalars = rawdev.read_camera_file(dng)
    tool("inspect", dng, "--write-mosaic", tmp_path / "m.pgm",
         "--write-record", tmp_path / "r.rec")
    assert mosaic.dtype == np.uint16
    np.testing.assert_array_equal(mosaic, rawdev.read_mosaic(tmp_path / "m.pgm"))
    assert record == (tmp_path / "r.rec").read_bytes()
    # The as-shot neutral (0.5, 1, 0.625) gives multipliers of 2 and 1.6,
    # times 4095 over the range above black (4031), in 1/256 rounded up; far
    # more than 1 % of the samples clip, so nothing is brightened. Tone mode
    # 1 is the derived sRGB rendering.
    assert scalars == {"red_gain": 521, "blue_gain": 417, "sharpness_mode": 0,
                       "tone_mode": 1, "exposure_gain": 256, "saturation": 256}

    rawdev.write_picture(tmp_path / "py.ppm",
                         rawdev.develop(mosaic, record, sensor=2, **scalars))
    tool("develop", dng, "-q", "-o", tmp_path / "tool.ppm")
    assert (tmp_path / "py.ppm").read_bytes() == \
        (tmp_path / "tool.ppm").read_bytes()


@pytest.mark.parametrize("keywords, options", [
    ({"pattern": "grbg"}, ["--pattern", "GRBG"]),
    ({"pattern": "Gbrg", "white_balance": "AUTO"},
     ["--pattern", "gbrg", "--white-balance", "auto"]),
    ({"white_balance": "As-Shot"}, []),
    ({"white_balance": "DAYLIGHT"}, ["--white-balance", "Daylight"]),
])
def test_camera_options_take_the_tools_spellings(dng, tmp_path, tool,
                                                 keywords, options):
    mosaic, record, scalars = rawdev.read_camera_file(dng, **keywords)
    rawdev.write_picture(tmp_path / "py.ppm",
                         rawdev.develop(mosaic, record, sensor=2, **scalars))
    tool("develop", dng, "-q", "-o", tmp_path / "tool.ppm", *options)
    assert (tmp_path / "py.ppm").read_bytes() == \
        (tmp_path / "tool.ppm").read_bytes()


def test_files_that_are_not_camera_files(tmp_path):
    mosaic = tmp_path / "mosaic.pgm"
    write_pgm(mosaic, rawdev.demo_mosaic(2)[:8, :32])
    text = tmp_path / "notes.txt"
    text.write_text("not a picture\n")
    for path, exception, reason in [
            (mosaic, ValueError, "not a camera file but a mosaic picture"),
            (text, ValueError, "unsupported format"),
            (tmp_path / "missing.dng", OSError, "cannot read")]:
        with pytest.raises(exception) as raised:
            rawdev.read_camera_file(path)
        assert str(raised.value).startswith(f"{path}: "), path.name
        assert reason in str(raised.value), path.name
