"""rawdev.imread against the synthetic DNGs' known values and the pictures
the rawdev program writes."""

import io
import json
import os

import numpy as np
import pytest

import rawdev
from conftest import ROOT, write_crashing_dng, write_dng, write_pgm

SAMPLES = ROOT.parent / "shared" / "camera-samples"


def sensor(rows=40, columns=64, seed=11):
    rng = np.random.default_rng(seed)
    return rng.integers(256, 16384, (rows, columns)).astype(np.uint16)


@pytest.fixture(scope="module")
def dngs(tmp_path_factory):
    """plain: no margins; margins: visible area rows 2..37, columns 4..59;
    odd: 61 columns wide; turned: to be turned clockwise (TIFF orientation
    6, LibRaw flip 6); dim: turned too, its samples an eighth as far above
    black, so that it is brightened automatically."""
    folder = tmp_path_factory.mktemp("dng")
    files = {"plain": {}, "margins": {"active_area": (2, 4, 38, 60)},
             "odd": {"active_area": (0, 2, 40, 63)},
             "turned": {"orientation": 6}}
    for name, tags in files.items():
        write_dng(folder / f"{name}.dng", sensor(), **tags)
    write_dng(folder / "dim.dng", 256 + (sensor() - 256) // 8, orientation=6)
    files["dim"] = {}
    return {name: folder / f"{name}.dng" for name in files}


def ppm_payload(path):
    """The samples of a PPM the tool wrote, and its (height, width)."""
    data = path.read_bytes()
    magic, size, maximum, payload = data.split(b"\n", 3)
    width, height = map(int, size.split())
    return payload, (height, width), int(maximum)


def test_properties_are_the_files(dngs):
    with rawdev.imread(dngs["margins"]) as raw:
        np.testing.assert_array_equal(raw.raw_image, sensor())
        assert raw.raw_image.dtype == np.uint16
        np.testing.assert_array_equal(raw.raw_image_visible,
                                      sensor()[2:38, 4:60])
        assert raw.sizes == rawdev.ImageSizes(
            raw_height=40, raw_width=64, height=36, width=56, top_margin=2,
            left_margin=4, flip=0)
        # RGGB: red, green over the second green, blue.
        np.testing.assert_array_equal(raw.raw_pattern, [[0, 1], [3, 2]])
        # The sensor's colours, the visible area's the same from its corner.
        np.testing.assert_array_equal(raw.raw_colors,
                                      np.tile([[0, 1], [3, 2]], (20, 32)))
        assert raw.raw_colors.dtype == np.uint8
        np.testing.assert_array_equal(raw.raw_colors_visible,
                                      np.tile([[0, 1], [3, 2]], (18, 28)))
        assert raw.color_desc == b"RGBG"
        assert raw.black_level_per_channel == [256] * 4
        assert raw.white_level == 16383
        # The as-shot neutral (0.5, 1, 0.625) as multipliers.
        r, g, b, _ = raw.camera_whitebalance
        assert (r / g, b / g) == pytest.approx((2, 1.6), rel=1e-4)
        m = raw.color_matrix
        assert m.shape == (3, 3) and m.dtype == np.float32
        np.testing.assert_allclose(m.sum(axis=1), 1, atol=1e-4)
    with rawdev.imread(dngs["turned"]) as raw:
        assert raw.sizes.flip == 6


@pytest.mark.parametrize("name", ["plain", "margins", "odd", "turned", "dim"])
def test_postprocess_is_the_tools_picture(dngs, tmp_path, tool, name):
    with rawdev.imread(dngs[name]) as raw:
        rgb16 = raw.postprocess(output_bps=16)
        rgb8 = raw.postprocess()
    tool("develop", dngs[name], "-q", "-o", tmp_path / "16.ppm")
    tool("develop", dngs[name], "-q", "--8bit", "-o", tmp_path / "8.ppm")
    payload, shape, _ = ppm_payload(tmp_path / "16.ppm")
    assert rgb16.dtype == np.uint16 and rgb16.shape == shape + (3,)
    assert rgb16.astype(">u2").tobytes() == payload
    payload, shape, _ = ppm_payload(tmp_path / "8.ppm")
    assert rgb8.dtype == np.uint8 and rgb8.shape == shape + (3,)
    assert rgb8.tobytes() == payload
    # Saved with the package's writer, the tool's file.
    tool("develop", dngs[name], "-q", "-o", tmp_path / "tool.png")
    rawdev.write_picture(tmp_path / "package.png", rgb16 >> 4)
    assert ((tmp_path / "package.png").read_bytes() ==
            (tmp_path / "tool.png").read_bytes())


@pytest.mark.parametrize("arguments, options", [
    ({"use_camera_wb": False}, ["--white-balance", "daylight"]),
    ({"use_auto_wb": True}, ["--white-balance", "auto"]),
    ({"user_wb": [2.0, 1.0, 1.5, 1.0]}, ["--white-balance", "2,1,1.5"]),
    ({"user_wb": [2.0, 1.0, 1.5], "use_auto_wb": True},
     ["--white-balance", "2,1,1.5"]),
    ({"no_auto_bright": True}, ["--no-auto-bright"]),
    # Darker, as brightening is limited by the gains.
    ({"bright": 0.5}, ["--exposure", "-1"]),
    ({"bright": 2.0, "exp_shift": 0.125}, ["--exposure", "-2"]),
    ({"user_flip": 0}, ["--no-rotate"]),
    ({"pattern": "GRBG"}, ["--pattern", "GRBG"]),
    ({"pattern": "grbg"}, ["--pattern", "Grbg"]),
], ids=["camera_wb_off", "auto_wb", "user_wb", "user_wb_first",
        "no_auto_bright", "bright", "exp_shift", "user_flip_0", "pattern",
        "pattern_in_lower_case"])
def test_arguments_are_the_tools_options(dngs, tmp_path, tool, arguments,
                                         options):
    with rawdev.imread(dngs["dim"]) as raw:
        rgb = raw.postprocess(output_bps=16, **arguments)
        assert not np.array_equal(rgb, raw.postprocess(output_bps=16))
    tool("develop", dngs["dim"], "-q", "-o", tmp_path / "tool.ppm", *options)
    payload, shape, _ = ppm_payload(tmp_path / "tool.ppm")
    assert rgb.shape == shape + (3,)
    assert rgb.astype(">u2").tobytes() == payload


def test_numpy_bools_and_numbers_are_taken_as_pythons(dngs):
    with rawdev.imread(dngs["dim"]) as raw:
        np.testing.assert_array_equal(
            raw.postprocess(no_auto_bright=np.bool_(True),
                            use_camera_wb=np.bool_(False),
                            bright=np.float32(0.5), user_wb=np.array([2, 1, 1.5])),
            raw.postprocess(no_auto_bright=True, use_camera_wb=False,
                            bright=0.5, user_wb=[2, 1, 1.5]))
    for numpy_flag, flag in [(np.bool_(False), False), (np.bool_(True), True)]:
        taken, expected = (rawdev.read_camera_file(dngs["dim"],
                                                   auto_bright=f)
                           for f in (numpy_flag, flag))
        np.testing.assert_array_equal(taken[0], expected[0])
        assert taken[1:] == expected[1:]


def test_fields_over_the_files_record_develop_as_the_tools_fields(
        dngs, tmp_path, tool):
    fields = {"chroma_coring": 40, "edge_mix": 3}
    (tmp_path / "fields.json").write_text(json.dumps(fields))
    tool("develop", dngs["odd"], "--no-rotate", "--keep-12bit", "-q",
         "--params", tmp_path / "fields.json", "-o", tmp_path / "tool.ppm")
    mosaic, record, scalars = rawdev.read_camera_file(dngs["odd"])
    rgb = rawdev.develop(mosaic, rawdev.build_record(fields, 2, base=record),
                         sensor=2, **scalars)[:, :61]
    payload, shape, _ = ppm_payload(tmp_path / "tool.ppm")
    assert rgb.astype(">u2").tobytes() == payload


def developed(path):
    """The file developed through read_camera_file at 16 bits, in the
    sensor's orientation."""
    mosaic, record, scalars = rawdev.read_camera_file(path)
    rgb = rawdev.develop(mosaic, record, sensor=2, **scalars)
    return (rgb << 4) | (rgb >> 8)


def test_user_flip_turns_in_place_of_the_files_orientation(dngs):
    unturned = developed(dngs["turned"])
    with rawdev.imread(dngs["turned"]) as raw:
        cases = {None: np.rot90(unturned, -1), 0: unturned,
                 3: np.rot90(unturned, 2), 5: np.rot90(unturned, 1)}
        for flip, expected in cases.items():
            np.testing.assert_array_equal(
                raw.postprocess(output_bps=16, user_flip=flip), expected,
                err_msg=str(flip))


def test_postprocess_develops_raw_image_as_changed_and_arrays_outlive_close(
        dngs):
    with rawdev.imread(dngs["plain"]) as raw:
        before = raw.postprocess(output_bps=16)
        sensor_view = raw.raw_image
        sensor_view[:] = 256 + 4000
        after = raw.postprocess(output_bps=16)
    assert not np.array_equal(before, after)
    # A flat frame develops to one colour.
    assert not np.ptp(after.reshape(-1, 3), axis=0).any()
    assert int(sensor_view.max()) == 4256
    with pytest.raises(ValueError, match="closed"):
        raw.raw_image


@pytest.mark.parametrize("arguments, error, message", [
    ({"output_bps": 12}, ValueError, "output_bps must be 8 or 16"),
    ({"pattern": "RGBG"}, ValueError, "pattern must be"),
    ({"user_wb": [1, 2]}, ValueError, "user_wb must hold 3 or 4"),
    ({"user_wb": [1, 0, 1]}, ValueError, "user_wb must be a positive"),
    ({"bright": 0}, ValueError, "bright must be a positive"),
    ({"bright": 64, "exp_shift": 8}, ValueError, "must be 1/256..256"),
    ({"user_flip": 8}, ValueError, "user_flip must be 0..7"),
    ({"user_flip": "left"}, TypeError, "user_flip must be an integer"),
    # Text is not a number, nor the characters of a list of them.
    ({"bright": "2"}, TypeError, "bright must be a number, not str"),
    ({"exp_shift": "0.5"}, TypeError, "exp_shift must be a number, not str"),
    ({"user_wb": "2,1,1"}, TypeError,
     "user_wb must be 3 or 4 multipliers, not str"),
    ({"user_wb": [2, "1", 1]}, TypeError, "user_wb must be a number, not str"),
    ({"no_auto_bright": "yes"}, TypeError,
     "no_auto_bright must be True or False, not str"),
    ({"use_camera_wb": None}, TypeError,
     "use_camera_wb must be True or False, not NoneType"),
    ({"use_auto_wb": 1}, TypeError,
     "use_auto_wb must be True or False, not int"),
])
def test_malformed_arguments(dngs, arguments, error, message):
    with rawdev.imread(dngs["plain"]) as raw:
        with pytest.raises(error, match=message):
            raw.postprocess(**arguments)


def imread_of_open_file(path):
    with open(path, "rb") as file:
        return rawdev.imread(file)


def imread_of_bytes(path):
    return rawdev.imread(io.BytesIO(path.read_bytes()))


FILE_OBJECTS = {"open file": imread_of_open_file, "BytesIO": imread_of_bytes}


@pytest.mark.parametrize("opener", FILE_OBJECTS.values(),
                         ids=FILE_OBJECTS.keys())
def test_file_objects_open_as_their_paths(dngs, opener):
    with rawdev.imread(dngs["turned"]) as expected, \
            opener(dngs["turned"]) as raw:
        assert raw.sizes == expected.sizes
        np.testing.assert_array_equal(raw.raw_image, expected.raw_image)
        np.testing.assert_array_equal(raw.postprocess(output_bps=16),
                                      expected.postprocess(output_bps=16))


def test_a_file_object_must_give_bytes(dngs):
    with open(dngs["plain"], encoding="latin-1") as text:
        with pytest.raises(TypeError, match=r"must give bytes, not str: "
                                            r"open it in binary mode"):
            rawdev.imread(text)
    with pytest.raises(TypeError, match=r"^imread takes a path or a file "
                                        r"object opened for reading bytes, "
                                        r"not NoneType$"):
        rawdev.imread(None)


def test_files_that_cannot_be_opened(tmp_path):
    write_pgm(tmp_path / "mosaic.pgm", rawdev.demo_mosaic(2)[:8, :32])
    (tmp_path / "notes.txt").write_text("not a picture\n")
    write_dng(tmp_path / "whole.dng", sensor())
    whole = (tmp_path / "whole.dng").read_bytes()
    (tmp_path / "cut.dng").write_bytes(whole[:len(whole) // 2])
    write_crashing_dng(tmp_path / "crash.dng", sensor())
    (tmp_path / "empty.dng").write_bytes(b"")
    for name, reason in [
            ("mosaic.pgm", "not a camera file but a mosaic picture"),
            ("notes.txt", "unsupported format"),
            ("empty.dng", "the file is empty"),
            ("cut.dng", "the file is truncated"),
            ("crash.dng", "the camera-file decoder crashed on this file "
                          "(signal 11")]:
        path = tmp_path / name
        for open_file, shown in [(rawdev.imread, path),
                                 (rawdev.read_camera_file, path),
                                 (imread_of_open_file, path),
                                 (imread_of_bytes, "<BytesIO>")]:
            with pytest.raises(rawdev.CameraFileError) as raised:
                open_file(path)
            assert isinstance(raised.value, ValueError)
            assert str(raised.value).startswith(f"{shown}: "), name
            assert reason in str(raised.value), name
            assert "--size" not in str(raised.value), name
    with pytest.raises(OSError, match="cannot read"):
        rawdev.imread(tmp_path / "missing.dng")
    assert os.getpid()  # still here


@pytest.mark.skipif(not SAMPLES.is_dir(), reason="no shared camera samples")
@pytest.mark.parametrize("name", ["colourchart.dng", "lamp.dng"])
def test_shared_samples_postprocess_as_the_tool(tmp_path, tool, name):
    with rawdev.imread(SAMPLES / name) as raw:
        rgb = raw.postprocess(output_bps=16)
    tool("develop", SAMPLES / name, "-q", "-o", tmp_path / "tool.ppm")
    payload, shape, _ = ppm_payload(tmp_path / "tool.ppm")
    assert rgb.astype(">u2").tobytes() == payload
