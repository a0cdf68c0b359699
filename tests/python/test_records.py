"""Records as named fields and settings, the built-in records and the curves
a record gives the pipeline."""

import json

import numpy as np
import pytest

import rawdev


@pytest.mark.parametrize("sensor", [1, 2])
def test_builtin_record_and_demo_are_the_tools(demo_files, sensor):
    assert rawdev.default_record(sensor) == (
        demo_files / f"default-type{sensor}.rec").read_bytes()
    np.testing.assert_array_equal(
        rawdev.demo_mosaic(sensor),
        rawdev.read_mosaic(demo_files / f"demo-type{sensor}.pgm"))


@pytest.mark.parametrize("sensor, scalars", [
    (1, {}), (1, {"red_gain": 200, "tone_mode": 3}),
    (2, {}), (2, {"red_gain": 300, "blue_gain": 500, "sharpness_mode": 1}),
])
def test_settings_and_fields_are_what_the_tool_shows(demo_files, tool, sensor,
                                                     scalars):
    path = demo_files / f"default-type{sensor}.rec"
    options = [x for name, value in scalars.items()
               for x in (f"--{name.replace('_', '-')}", value)]
    shown = json.loads(tool("record", "show", path, "--sensor", sensor,
                            *options))
    assert rawdev.record_settings(path.read_bytes(), sensor,
                                  **scalars) == shown
    fields = json.loads(tool("record", "show", path, "--sensor", sensor,
                             "--fields"))
    assert rawdev.record_fields(path.read_bytes(), sensor) == fields


@pytest.mark.parametrize("sensor", [1, 2])
def test_fields_build_back_into_the_record(sensor):
    rng = np.random.default_rng(sensor)
    size = len(rawdev.default_record(sensor))
    record = rng.integers(0, 256, size, dtype=np.uint8).tobytes()
    fields = rawdev.record_fields(record, sensor)
    assert rawdev.build_record(fields, sensor, base=record) == record
    builtin = rawdev.default_record(sensor)
    assert rawdev.build_record(rawdev.record_fields(None, sensor),
                               sensor) == builtin


def test_built_record_is_the_tools(tmp_path, tool):
    fields = {"tone_preset[1].luma_band": 2, "extra_wb_pair": {"red_gain": 140}}
    (tmp_path / "fields.json").write_text(json.dumps(fields))
    tool("record", "build", tmp_path / "fields.json", "--sensor", 1, "-o",
         tmp_path / "new.rec")
    assert rawdev.build_record(fields, 1) == (tmp_path / "new.rec").read_bytes()


BUILD_ERRORS = {
    "unknown name": ({"tone_preset[0].luma_strenght": 1}, None, ValueError,
                     'unknown type-1 field "tone_preset\\[0\\].luma_strenght"; '
                     'did you mean "tone_preset\\[0\\].luma_strength"'),
    "given twice": ({"tone_preset[0].luma_shape": 1,
                     "tone_preset": [{"luma_shape": 2}]}, None, ValueError,
                    "given twice"),
    "out of range": ({"tone_preset[0].luma_band": 1000}, None, ValueError,
                     "tone_preset\\[0\\].luma_band"),
    "not an integer": ({"tone_preset[0].luma_shape": "soft"}, None,
                       ValueError, "needs an integer"),
    "base of the wrong size": ({}, bytes(100), ValueError, "100 bytes"),
    "base of the wrong kind": ({}, "base", TypeError, "base must be bytes-like"),
    "fields not a dict": ([("tone_mode", 1)], None, TypeError,
                          "fields must be a dict"),
}


@pytest.mark.parametrize("case", BUILD_ERRORS.values(), ids=BUILD_ERRORS.keys())
def test_build_record_refusals(case):
    fields, base, exception, message = case
    with pytest.raises(exception, match=message):
        rawdev.build_record(fields, 1, base=base)


@pytest.mark.parametrize("call", [
    lambda: rawdev.default_record(3), lambda: rawdev.demo_mosaic(0),
    lambda: rawdev.default_settings(-1), lambda: rawdev.record_fields(None, 3),
    lambda: rawdev.curves(None, 3),
])
def test_other_sensor_numbers_are_refused(call):
    with pytest.raises(ValueError, match="sensor type must be 1 or 2"):
        call()


def test_a_record_is_the_bytes_of_any_buffer_layout():
    record = rawdev.default_record(1)
    spread = np.zeros(2 * len(record), np.uint8)
    spread[::2] = np.frombuffer(record, np.uint8)
    pairs = np.frombuffer(record, np.uint8).reshape(-1, 2)
    for view in [spread[::2], memoryview(spread)[::2],
                 np.asfortranarray(pairs), np.frombuffer(record, np.int16)]:
        assert rawdev.build_record({}, 1, base=view) == record
        assert rawdev.record_fields(view, 1) == rawdev.record_fields(record, 1)


def test_record_views_need_a_record_of_the_exact_size():
    with pytest.raises(ValueError, match="700 bytes"):
        rawdev.record_fields(bytes(700), 1)
    with pytest.raises(ValueError, match="the record has 100 bytes; a sensor 2 "
                                         "record has 1536"):
        rawdev.curves(bytes(100), 2)


FULL_CURVE = {1: 68, 16: 247, 256: 1017, 1024: 2194, 2048: 3115, 3072: 3685,
              4095: 4095}


@pytest.mark.parametrize("tone_mode", [0, 7, -1])
def test_type1_curves_of_the_selected_preset(tone_mode):
    # Preset 0 is the full curve without roll-off; modes outside 1..5 use it.
    record = rawdev.build_record({"tone_preset[0].chroma_strength": 0}, 1)
    curves = rawdev.curves(record, 1, tone_mode=tone_mode)
    assert {i: curves["luma"][i] for i in FULL_CURVE} == FULL_CURVE
    # Strength 0 at full scale 4095.0: the identity but for entries like 33.
    identity = np.arange(4096)
    assert curves["chroma"][33] == 32
    assert np.count_nonzero(curves["chroma"] != identity) == 56


def test_type1_curves_are_clamped_as_applied():
    # Strength 2 lifts mid-tones past 4095 (4314 at 2783 in the table); a
    # strength far beyond wraps entries below 0.
    record = rawdev.build_record({"tone_preset[0].luma_strength": 128,
                                  "tone_preset[0].chroma_strength": 65535}, 1)
    curves = rawdev.curves(record, 1)
    assert curves["luma"][2783] == 4095
    assert np.count_nonzero(curves["chroma"] == 0) > 1
    for curve in curves.values():
        assert 0 <= curve.min() and curve.max() <= 4095


def test_type2_curves_as_built():
    record = rawdev.build_record(
        {"tone_preset[0].pre_curve_points[0]": 100,
         "tone_preset[0].pre_curve_points[1]": 101,
         "tone_preset[0].post_curve_points[20]": 2000}, 2)
    # The built-in record: greens at unity, no offsets, white clip at 4031;
    # red here twice unity, blue unity.
    curves = rawdev.curves(record, 2, red_gain=512, blue_gain=256)
    full = [68, 247, 1017, 2195, 3116, 3686]
    for position in (1, 2, 3):
        assert curves["linearise"][position, [1, 16, 256, 1024, 2048, 3072]] \
            .tolist() == full
    assert curves["linearise"][0, [8, 128, 512, 1024]].tolist() == full[1:5]
    assert curves["linearise"][1, 4031] == curves["linearise"][1, 4095]
    assert curves["pre"][[127, 128, 160, 192, 224, 255]].tolist() == \
        [4 * 100 * 127 // 128, 400, 401, 402, 403, 403]
    np.testing.assert_array_equal(curves["post"][:3840], np.arange(3840))
    assert curves["post"][4095] > 4095  # stored unclamped
