"""rawdev.develop against the C library, its refusals, stops and threads."""

import pathlib
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import rawdev

SENTINEL = 0x7777


def settings_of(sensor, **changes):
    s = rawdev.default_settings(sensor)
    s.update(changes)
    return s


@pytest.mark.parametrize("sensor", [1, 2])
def test_demo_mosaic_matches_c_library(c_library, sensor):
    raw = rawdev.demo_mosaic(sensor)
    record = rawdev.default_record(sensor)
    rgb = rawdev.develop(raw, record, sensor=sensor)
    expected = c_library.develop(raw, record, sensor, settings_of(sensor))
    assert rgb.dtype == np.uint16
    assert rgb.shape == expected.shape == (800, 1200, 3)
    np.testing.assert_array_equal(rgb, expected.view(np.uint16))


def random_case(seed):
    """A frame of random geometry, samples, record and scalars."""
    rng = np.random.default_rng(seed)
    sensor = int(rng.integers(1, 3))
    rows = int(rng.integers(4 if sensor == 1 else 6, 40))
    columns = int(rng.integers(9, 60)) * 2
    raw = rng.integers(0, 4096, size=(rows, columns)).astype(np.int16)
    if seed % 3 == 0:  # samples beyond the sensor's range
        raw[rng.random(raw.shape) < 0.05] = -1
        raw[rng.random(raw.shape) < 0.05] = 32767
    record = bytearray(rawdev.default_record(sensor))
    if seed % 2:
        record = bytearray(rng.integers(0, 256, len(record), dtype=np.uint8))
    scalars = {name: int(rng.integers(-300, 600))
               for name in rawdev.default_settings(sensor)}
    dtype = np.uint16 if seed % 4 < 2 else np.int16
    return sensor, raw.view(dtype), bytes(record), scalars


def as_library_reads(raw):
    """The int16 samples the library gets: uint16 samples above 4095 are
    white, int16 samples go as they are."""
    if raw.dtype == np.uint16:
        raw = np.minimum(raw, 4095)
    return raw.view(np.int16)


@pytest.mark.parametrize("seed", range(16))
def test_random_frame_matches_c_library(c_library, seed):
    sensor, raw, record, scalars = random_case(seed)
    rgb = rawdev.develop(raw, record, sensor=sensor, **scalars)
    expected = c_library.develop(as_library_reads(raw), record, sensor,
                                 scalars)
    np.testing.assert_array_equal(rgb.view(np.int16), expected)


@pytest.mark.parametrize("sample", [4096, 32767, 32768, 65535])
def test_unsigned_samples_above_twelve_bits_are_white(c_library, sample):
    raw = rawdev.demo_mosaic(2)[:40, :100].copy()
    white = raw.copy()
    raw[::3, ::5] = sample
    white[::3, ::5] = 4095
    expected = c_library.develop(white, rawdev.default_record(2), 2,
                                 settings_of(2))
    np.testing.assert_array_equal(rawdev.develop(raw, sensor=2).view(np.int16),
                                  expected)
    # int16 samples keep the library's meaning: 32768 and above are negative.
    signed = raw.view(np.int16)
    np.testing.assert_array_equal(
        rawdev.develop(signed, sensor=2).view(np.int16),
        c_library.develop(signed, rawdev.default_record(2), 2, settings_of(2)))


@pytest.mark.parametrize("threads", [0, 2, 3, 8])
@pytest.mark.parametrize("seed", range(4))
def test_threads_develop_the_same_bytes(seed, threads):
    sensor, raw, record, scalars = random_case(seed)
    raw = np.tile(raw, (4, 1))  # several bands to share out
    np.testing.assert_array_equal(
        rawdev.develop(raw, record, sensor=sensor, threads=threads, **scalars),
        rawdev.develop(raw, record, sensor=sensor, **scalars))


LAYOUTS = {
    "int16": lambda a: a.view(np.int16),
    "fortran order": np.asfortranarray,
    "every other column of a wider array":
        lambda a: np.repeat(a, 2, axis=1)[:, ::2],
    "upside-down view": lambda a: a[::-1][::-1],
    "big-endian": lambda a: a.astype(">u2"),
    "misaligned": lambda a: np.frombuffer(b"\0" + a.tobytes(), np.uint16,
                                          offset=1).reshape(a.shape),
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_input_layouts_develop_alike(layout):
    raw = rawdev.demo_mosaic(2)[:40, :100]
    expected = rawdev.develop(raw, sensor=2)
    np.testing.assert_array_equal(rawdev.develop(layout(raw), sensor=2),
                                  expected)


def test_contiguous_input_is_used_in_place():
    # Output placed inside the raw frame's own memory is seen as overlapping,
    # which it only can be when the frame was not copied.
    memory = np.zeros(35 * 84 * 3, dtype=np.uint16)
    raw = memory[:40 * 100].reshape(40, 100)
    out = memory.reshape(35, 84, 3)
    with pytest.raises(ValueError, match="overlaps the raw frame"):
        rawdev.develop(raw, sensor=2, out=out)


def test_out_is_filled_and_returned():
    raw = rawdev.demo_mosaic(1)[:50, :80]
    out = np.full((47, 64, 3), SENTINEL, dtype=np.uint16)
    result = rawdev.develop(raw, sensor=1, out=out)
    assert result is out
    np.testing.assert_array_equal(out, rawdev.develop(raw, sensor=1))


def test_dict_record_is_built_over_the_builtin_record(c_library):
    fields = {"tone_preset[0].luma_strength": 20,
              "tone_preset": [{"chroma_shape": 70}]}
    record = rawdev.build_record(fields, 1)
    raw = rawdev.demo_mosaic(1)[:60, :120]
    rgb = rawdev.develop(raw, fields, sensor=1)
    np.testing.assert_array_equal(
        rgb.view(np.int16),
        c_library.develop(raw, record, 1, settings_of(1)))
    assert not np.array_equal(rgb, rawdev.develop(raw, sensor=1))


NUMPY_INTEGERS = [np.int8, np.int16, np.uint16, np.int32, np.int64,
                  np.uint64]


@pytest.mark.parametrize("kind", NUMPY_INTEGERS)
def test_numpy_integers_are_taken_as_ints(kind):
    raw = rawdev.demo_mosaic(2)[:40, :100]
    fields = {"black_level_0": 70, "tone_preset": [{"tone_strength": 40}],
              "white_level": 4000}
    as_numpy = {"black_level_0": kind(70),
                "tone_preset": [{"tone_strength": kind(40)}],
                "white_level": np.int64(4000)}
    expected = rawdev.develop(raw, fields, sensor=2, saturation=100,
                              threads=2)
    np.testing.assert_array_equal(
        rawdev.develop(raw, as_numpy, sensor=kind(2), saturation=kind(100),
                       threads=kind(2)),
        expected)
    assert rawdev.build_record(as_numpy, 2) == rawdev.build_record(fields, 2)
    assert (rawdev.record_settings(None, kind(2), tone_mode=kind(1)) ==
            rawdev.record_settings(None, 2, tone_mode=1))


def test_numpy_bools_are_taken_as_bools():
    # A field takes an integer: a bool is refused, a numpy bool alike.
    with pytest.raises(ValueError) as python_bool:
        rawdev.build_record({"white_level": True}, 2)
    with pytest.raises(ValueError) as numpy_bool:
        rawdev.build_record({"white_level": np.bool_(True)}, 2)
    assert str(numpy_bool.value) == str(python_bool.value)


def frame(sensor=1, rows=20, columns=40, dtype=np.uint16):
    return np.full((rows, columns), 1000, dtype=dtype)


def out_for(raw_shape, sensor=1, shape=None, dtype=np.uint16):
    rows, columns = raw_shape
    shape = shape or (rows - (3 if sensor == 1 else 5), columns - 16, 3)
    return np.full(shape, SENTINEL, dtype=dtype)


def read_only(a):
    a.flags.writeable = False
    return a


# (arguments, exception, message); out is a sentinel-filled array that must
# stay untouched.
ERRORS = {
    "1-D raw": (dict(raw=np.zeros(100, np.uint16), sensor=1,
                     out=out_for((20, 40))), ValueError,
                "2-D array .rows, columns., got 1 dimension$"),
    "3-D raw": (dict(raw=np.zeros((1, 20, 40), np.uint16), sensor=1,
                     out=out_for((20, 40))), ValueError,
                "2-D array .rows, columns., got 3 dimensions$"),
    "float raw": (dict(raw=frame(dtype=np.float32), sensor=1,
                       out=out_for((20, 40))), ValueError,
                  r"int16 or uint16 samples, got float32 \(numpy.clip\(raw, "
                  r"0, 4095\).astype\(numpy.uint16\) converts it\)$"),
    "int32 raw": (dict(raw=frame(dtype=np.int32), sensor=1,
                       out=out_for((20, 40))), ValueError,
                  "int16 or uint16 samples, got int32"),
    "list of Python ints": (dict(raw=[[0] * 40] * 20, sensor=1,
                                 out=out_for((20, 40))), ValueError,
                            "int16 or uint16 samples, got int64"),
    "narrow frame": (dict(raw=frame(columns=12), sensor=1,
                          out=out_for((20, 40))), ValueError,
                     "columns must be 17..32767, got 12"),
    "wide frame": (dict(raw=frame(rows=4, columns=32768), sensor=1,
                        out=out_for((20, 40))), ValueError,
                   "columns must be 17..32767, got 32768"),
    "odd type-2 width": (dict(raw=frame(columns=41), sensor=2,
                              out=out_for((20, 40), 2)), ValueError,
                         "columns must be even for type 2, got 41"),
    "short type-1 frame": (dict(raw=frame(rows=3), sensor=1,
                                out=out_for((20, 40))), ValueError,
                           "rows must be 4..32767 for type 1, got 3"),
    "short type-2 frame": (dict(raw=frame(rows=5), sensor=2,
                                out=out_for((20, 40), 2)), ValueError,
                           "rows must be 6..32767 for type 2, got 5"),
    "short record": (dict(raw=frame(), record=bytes(600), sensor=1,
                          out=out_for((20, 40))), ValueError,
                     "the record has 600 bytes; a sensor 1 record has 656"),
    "type-1 record for type 2": (
        dict(raw=frame(), record=rawdev.default_record(1), sensor=2,
             out=out_for((20, 40), 2)), ValueError,
        "the record has 656 bytes; a sensor 2 record has 1536"),
    "type-2 record for type 1": (
        dict(raw=frame(), record=rawdev.default_record(2), sensor=1,
             out=out_for((20, 40))), ValueError,
        "the record has 1536 bytes; a sensor 1 record has 656"),
    "sensor 3": (dict(raw=frame(), sensor=3, out=out_for((20, 40))),
                 ValueError, "sensor type must be 1 or 2, got 3"),
    "sensor 0": (dict(raw=frame(), sensor=0, out=out_for((20, 40))),
                 ValueError, "sensor type must be 1 or 2, got 0"),
    "out of another shape": (dict(raw=frame(), sensor=1,
                                  out=out_for((20, 40), 2)), ValueError,
                             r"out must have shape \(17, 24, 3\) for this "
                             r"frame, got \(15, 24, 3\)"),
    "int16 out": (dict(raw=frame(), sensor=1,
                       out=out_for((20, 40), dtype=np.int16)), ValueError,
                  "out must be a uint16 array, got int16"),
    "strided out": (dict(raw=frame(), sensor=1,
                         out=out_for((20, 40), shape=(17, 48, 3))[:, ::2]),
                    ValueError, "out must be C-contiguous and aligned"),
    "misaligned out": (dict(raw=frame(), sensor=1, out=np.frombuffer(
        bytearray(17 * 24 * 6 + 1), np.uint16, offset=1).reshape(17, 24, 3)),
        ValueError, "out must be C-contiguous and aligned"),
    "read-only out": (dict(raw=frame(), sensor=1,
                           out=read_only(out_for((20, 40)))), ValueError,
                      "out must be writable"),
    "list out": (dict(raw=frame(), sensor=1, out=[0] * 10), TypeError,
                 "out must be a numpy array"),
    "negative threads": (dict(raw=frame(), sensor=1, threads=-1,
                              out=out_for((20, 40))), ValueError,
                         "threads must be 0 or more, got -1"),
    "gain beyond 32 bits": (dict(raw=frame(), sensor=1, red_gain=2**31,
                                 out=out_for((20, 40))), ValueError,
                            "red_gain must be a 32-bit integer, got 2147483648"),
    "fractional gain": (dict(raw=frame(), sensor=1, saturation=1.5,
                             out=out_for((20, 40))), TypeError,
                        "saturation must be an integer, not float"),
    "text record": (dict(raw=frame(), record="default", sensor=1,
                         out=out_for((20, 40))), TypeError,
                    "record must be bytes-like, a dict of named fields"),
    "unknown field": (dict(raw=frame(), record={"tone_preset[9].x": 1},
                           sensor=1, out=out_for((20, 40))), ValueError,
                      "field"),
    "progress not callable": (dict(raw=frame(), sensor=1, progress=5,
                                   out=out_for((20, 40))), TypeError,
                              "progress must be callable"),
    # Said in one line, without the array.
    "no sensor": (dict(raw=frame(), out=out_for((20, 40))), TypeError,
                  r"^develop\(\) missing 1 required keyword-only argument: "
                  r"'sensor' \(1 or 2\)$"),
    "unknown keyword": (dict(raw=frame(), sensor=1, gamma=2,
                             out=out_for((20, 40))), TypeError,
                        r"^develop\(\) got an unexpected keyword argument "
                        r"'gamma'$"),
    "record file path": (dict(raw=frame(), record=pathlib.Path("r.rec"),
                              sensor=1, out=out_for((20, 40))), TypeError,
                         r"not PosixPath \(for a record file, pass its "
                         r"bytes: pathlib.Path\(path\).read_bytes\(\)\)$"),
}


@pytest.mark.parametrize("case", ERRORS.values(), ids=ERRORS.keys())
def test_malformed_calls_are_refused_before_writing(case):
    arguments, exception, message = case
    out = arguments["out"]
    before = np.array(out, copy=True)
    raw = arguments.pop("raw")
    with pytest.raises(exception, match=message):
        rawdev.develop(raw, **arguments)
    np.testing.assert_array_equal(np.asarray(out), before)


def test_out_of_memory_is_memory_error(tmp_path):
    # Under an address-space limit just above what the process holds, the
    # library cannot obtain its band planes for a wide type-2 frame.
    script = """
import resource, numpy as np, rawdev
raw = np.zeros((6, 32766), np.uint16)
out = np.zeros((1, 32750, 3), np.uint16)
size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + (4 << 20), resource.RLIM_INFINITY))
try:
    rawdev.develop(raw, sensor=2, out=out)
except MemoryError as e:
    print("MemoryError:", e)
"""
    result = subprocess.run([sys.executable, "-c", script],
                            capture_output=True, text=True, check=True)
    assert result.stdout.strip() == "MemoryError: out of memory after 0 of 1 rows"


@pytest.mark.parametrize("answer", [False, 0, ""])
def test_progress_stops_after_its_band(answer):
    raw = rawdev.demo_mosaic(1)[:60]
    full = rawdev.develop(raw, sensor=1)
    out = np.full_like(full, SENTINEL)
    calls = []

    def progress(done, total):
        calls.append((done, total))
        return answer if done == 20 else True

    with pytest.raises(rawdev.Cancelled,
                       match="cancelled after 20 of 57 rows") as stopped:
        rawdev.develop(raw, sensor=1, progress=progress, out=out)
    assert calls == [(10, 57), (20, 57)]
    assert (stopped.value.done_rows, stopped.value.total_rows) == (20, 57)
    np.testing.assert_array_equal(out[:20], full[:20])
    assert np.all(out[20:] == SENTINEL)


def test_progress_stops_a_threaded_development_after_its_band():
    raw = rawdev.demo_mosaic(2)
    full = rawdev.develop(raw, sensor=2)
    out = np.full_like(full, SENTINEL)
    calls = []

    def progress(done, total):
        calls.append(done)
        return done < 30

    with pytest.raises(rawdev.Cancelled, match="after 30 of 800 rows"):
        rawdev.develop(raw, sensor=2, progress=progress, threads=4, out=out)
    assert calls == [10, 20, 30]
    np.testing.assert_array_equal(out[:30], full[:30])
    # Bands after the stop are whole or untouched.
    for band in range(3, 80):
        rows = out[10 * band:10 * band + 10]
        assert np.all(rows == SENTINEL) or np.array_equal(
            rows, full[10 * band:10 * band + 10])


def test_progress_returning_none_runs_to_the_end():
    raw = rawdev.demo_mosaic(2)[:40]
    calls = []
    rgb = rawdev.develop(raw, sensor=2, progress=lambda d, t: calls.append(d))
    assert calls == [10, 20, 30, 35]
    np.testing.assert_array_equal(rgb, rawdev.develop(raw, sensor=2))


def test_progress_exception_stops_and_is_raised():
    def progress(done, total):
        raise LookupError(f"at {done}")

    with pytest.raises(LookupError, match="at 10"):
        rawdev.develop(rawdev.demo_mosaic(1)[:60], sensor=1, progress=progress)


def test_ctrl_c_cancels_between_bands():
    # SIGINT some 50 ms into a development of some 300 ms, while the library
    # runs with the GIL released and no progress function; run apart so that
    # a signal arriving late cannot interrupt the test session.
    script = """
import os, signal, threading, time, numpy as np, rawdev
raw = np.tile(rawdev.demo_mosaic(2), (16, 1))
started = threading.Event()
def interrupt():
    started.wait()
    time.sleep(0.05)
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=interrupt).start()
try:
    started.set()
    rawdev.develop(raw, sensor=2)
    print("finished")
except KeyboardInterrupt as e:
    print(type(e).__name__, isinstance(e, rawdev.Cancelled),
          0 < e.done_rows < e.total_rows)
"""
    result = subprocess.run([sys.executable, "-c", script],
                            capture_output=True, text=True, check=True)
    assert result.stdout.split() == ["Cancelled", "True", "True"]


def test_two_threads_develop_at_once():
    # Frames of some 300 ms into arrays already in memory, so that only the
    # development itself is timed.
    raw = np.tile(rawdev.demo_mosaic(2), (16, 1))
    outs = [rawdev.develop(raw, sensor=2) for _ in range(2)]

    def timed(threads):
        workers = [threading.Thread(target=rawdev.develop, args=(raw,),
                                    kwargs={"sensor": 2, "out": outs[k]})
                   for k in range(threads)]
        start = time.perf_counter()
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        return time.perf_counter() - start

    one = min(timed(1) for _ in range(3))
    two = min(timed(2) for _ in range(3))
    assert two < 1.6 * one, f"one frame {one:.3f} s, two at once {two:.3f} s"
