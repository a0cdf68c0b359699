"""develop_files on a LocalCluster of two worker processes, against the
files the rawdev program writes."""

import json
import logging
import os
import pathlib

import numpy as np
import pytest

import rawdev
from conftest import write_crashing_dng, write_dng, write_pgm

distributed = pytest.importorskip("distributed")
from rawdev.distributed import (  # noqa: E402
    DevelopFilesError, OutputFolderError, develop_files)


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, processes=True,
                                  threads_per_worker=1,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


@pytest.fixture(scope="module")
def mosaics(tmp_path_factory):
    """Four type-2 frames: the demo, two crops of it and a random one."""
    folder = tmp_path_factory.mktemp("mosaics")
    demo = rawdev.demo_mosaic(2)
    rng = np.random.default_rng(7)
    frames = {"demo": demo, "top": demo[:100, :400], "right": demo[300:, 600:],
              "noise": rng.integers(0, 4096, (64, 96)).astype(np.uint16)}
    for name, mosaic in frames.items():
        write_pgm(folder / f"{name}.pgm", mosaic)
    return sorted(folder.glob("*.pgm"))


@pytest.mark.parametrize("format, options, keywords", [
    ("png", [], {}),
    ("tif", ["--red-gain", 300, "--tone-mode", 2, "--saturation", 200],
     {"red_gain": 300, "tone_mode": 2, "saturation": 200}),
    ("png", ["--keep-12bit"], {"depth": 12}),
    ("ppm", ["--8bit"], {"depth": 8}),
    ("tif", ["--compression", "small"], {"compression": "Small"}),
])
def test_batch_writes_the_tools_files(client, mosaics, tmp_path, tool, format,
                                      options, keywords):
    written = develop_files(client, mosaics, tmp_path / "out", sensor=2,
                            format=format, **keywords)
    assert written == [tmp_path / "out" / f"{m.stem}.{format}"
                       for m in mosaics]
    for mosaic, picture in zip(mosaics, written):
        expected = tmp_path / f"tool-{mosaic.stem}.{format}"
        tool("develop", mosaic, "--sensor", 2, "-q", "-o", expected, *options)
        assert picture.read_bytes() == expected.read_bytes(), mosaic.name


def test_paths_as_bytes_are_taken(client, mosaics, tmp_path):
    folder = os.fsencode(tmp_path) + b"/\xe9"
    written = develop_files(client, [os.fsencode(m) for m in mosaics[:2]],
                            folder, sensor=2)
    assert written == [pathlib.Path(os.fsdecode(folder)) / f"{m.stem}.png"
                       for m in mosaics[:2]]
    assert written[0].read_bytes() == develop_files(
        client, mosaics[:1], tmp_path / "str", sensor=2)[0].read_bytes()


def test_format_is_read_in_any_case_as_the_tools(client, mosaics, tmp_path):
    [picture] = develop_files(client, mosaics[:1], tmp_path, sensor=2,
                              format="PPM")
    assert picture == tmp_path / f"{mosaics[0].stem}.ppm"
    assert picture.read_bytes().startswith(b"P6\n")


@pytest.fixture(scope="module")
def dng(tmp_path_factory):
    path = tmp_path_factory.mktemp("camera") / "cam.dng"
    rng = np.random.default_rng(5)
    write_dng(path, rng.integers(256, 16384, (40, 64)).astype(np.uint16))
    return path


@pytest.mark.parametrize("sensor, keywords, options", [
    (None, {}, []),
    # Scalars given replace the file's; fields are built over its record.
    (2, {"red_gain": 300, "tone_mode": 5,
         "record": {"prefilter_strength": 0}},
     ["--red-gain", 300, "--tone-mode", 5, "--params", "FIELDS"]),
])
def test_camera_files_develop_as_the_tool(client, dng, tmp_path, tool, sensor,
                                          keywords, options):
    fields = tmp_path / "fields.json"
    fields.write_text(json.dumps(keywords.get("record")))
    options = [fields if o == "FIELDS" else o for o in options]
    [picture] = develop_files(client, [dng], tmp_path / "out", sensor=sensor,
                              format="ppm", **keywords)
    tool("develop", dng, "-q", "-o", tmp_path / "tool.ppm", *options)
    assert picture.read_bytes() == (tmp_path / "tool.ppm").read_bytes()


def test_camera_and_mosaic_files_in_one_batch(client, dng, mosaics, tmp_path,
                                              tool):
    written = develop_files(client, [dng, mosaics[0]], tmp_path / "out",
                            sensor=2)
    tool("batch", dng, mosaics[0], "--sensor", 2, "-q", "-o", tmp_path / "tool")
    for picture in written:
        assert picture.read_bytes() == (tmp_path / "tool" /
                                        picture.name).read_bytes()
    with pytest.raises(DevelopFilesError) as failed:
        develop_files(client, [dng, mosaics[0]], tmp_path / "none")
    assert set(failed.value.failures) == {mosaics[0]}
    assert "needs sensor=1 or 2" in str(failed.value)
    with pytest.raises(DevelopFilesError) as failed:
        develop_files(client, [dng, mosaics[0]], tmp_path / "one", sensor=1)
    assert set(failed.value.failures) == {dng}
    assert "cam.dng: ValueError: a camera file develops as sensor 2" in str(
        failed.value)


@pytest.fixture(scope="module")
def turned_dng(tmp_path_factory):
    """An odd-width DNG to be turned clockwise (TIFF orientation 6)."""
    path = tmp_path_factory.mktemp("turned") / "turned.dng"
    rng = np.random.default_rng(9)
    write_dng(path, rng.integers(256, 16384, (40, 64)).astype(np.uint16),
              active_area=(0, 2, 40, 63), orientation=6)
    return path


@pytest.mark.parametrize("keywords, options", [
    ({}, []),
    ({"rotate": False}, ["--no-rotate"]),
    ({"pattern": "GRBG"}, ["--pattern", "GRBG"]),
    ({"pattern": "grbg", "white_balance": "AUTO"},
     ["--pattern", "GRBG", "--white-balance", "auto"]),
])
def test_camera_options_are_the_tools(client, turned_dng, tmp_path, tool,
                                      keywords, options):
    [picture] = develop_files(client, [turned_dng], tmp_path / "out",
                              format="ppm", **keywords)
    tool("develop", turned_dng, "-q", "-o", tmp_path / "tool.ppm", *options)
    assert picture.read_bytes() == (tmp_path / "tool.ppm").read_bytes()


def test_a_decoder_crash_fails_that_file_only(client, dng, tmp_path):
    crash = tmp_path / "crash.dng"
    write_crashing_dng(crash, np.full((40, 64), 1000, np.uint16))
    with pytest.raises(DevelopFilesError) as failed:
        develop_files(client, [dng, crash], tmp_path / "out")
    assert set(failed.value.failures) == {crash}
    assert (f"{crash}: CameraFileError: the camera-file decoder crashed on "
            f"this file (signal 11" in str(failed.value))
    assert [p.name for p in (tmp_path / "out").iterdir()] == ["cam.png"]


def test_one_error_names_every_failed_file(client, mosaics, tmp_path):
    broken = tmp_path / "broken.pgm"
    broken.write_bytes(b"P5\n4 4\n255\n" + bytes(16))
    narrow = tmp_path / "narrow.pgm"
    write_pgm(narrow, np.zeros((20, 12), np.uint16))
    missing = tmp_path / "missing.pgm"
    unwritable = tmp_path / "taken.pgm"
    write_pgm(unwritable, rawdev.demo_mosaic(2)[:40, :100])
    (tmp_path / "out" / "taken.png").mkdir(parents=True)
    inputs = [mosaics[0], broken, narrow, missing, unwritable, mosaics[1]]
    with pytest.raises(DevelopFilesError) as failed:
        develop_files(client, inputs, tmp_path / "out", sensor=2)
    # One form for every failure, reading or writing: the input, the
    # exception's type, the reason.
    assert str(failed.value).splitlines() == [
        "4 of 6 files failed:",
        f"  {broken}: ValueError: unsupported format: 8-bit samples; a raw "
        "mosaic needs 16-bit samples",
        f"  {narrow}: ValueError: columns must be 17..32767, got 12",
        f"  {missing}: OSError: cannot read: No such file or directory",
        f"  {unwritable}: OSError: {tmp_path / 'out' / 'taken.png'}: cannot "
        "write: is a folder"]
    assert set(failed.value.failures) == {broken, narrow, missing, unwritable}
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == sorted(
        [f"{m.stem}.png" for m in (mosaics[0], mosaics[1])] + ["taken.png"])


@pytest.mark.parametrize("keywords, exception, message", [
    ({"sensor": 3}, ValueError, "sensor type must be 1 or 2"),
    ({"sensor": 2, "format": "jpg"}, ValueError, "format must be one of"),
    ({"sensor": 2, "record": bytes(10)}, ValueError,
     "the record has 10 bytes; a sensor 2 record has 1536"),
    ({"sensor": 1, "record": bytes(1536)}, ValueError,
     "the record has 1536 bytes; a sensor 1 record has 656"),
    ({"sensor": 2, "gamma": 2}, TypeError, "unexpected keyword argument 'gamma'"),
    ({"white_balance": "sunny"}, ValueError, "white_balance must be"),
    ({"pattern": "RGBG"}, ValueError, "pattern must be"),
    ({"rotate": "no"}, TypeError, "rotate must be True or False"),
    ({"sensor": 2, "depth": 10}, ValueError,
     "^depth must be 16, 12 or 8, got 10$"),
    ({"sensor": 2, "depth": "8"}, TypeError,
     "^depth must be an integer, not str$"),
    ({"sensor": 2, "compression": "zip"}, ValueError,
     "^compression must be None, 'none', 'fast' or 'small', got 'zip'$"),
    ({"sensor": 2, "compression": 6}, TypeError,
     "^compression must be None, 'none', 'fast' or 'small', got 6$"),
    ({"sensor": 2, "format": "ppm", "compression": "fast"}, ValueError,
     "^compression 'fast': a PPM file is never compressed$"),
    ({"sensor": 2, "saturation": 1.5}, TypeError,
     "^saturation must be an integer, not float$"),
    # Everything else is right: the client (None here) is not one.
    ({"sensor": 2}, TypeError,
     r"^client must be a distributed.Client, not NoneType \(on one machine"),
])
def test_arguments_are_checked_before_any_task(mosaics, tmp_path, keywords,
                                               exception, message):
    with pytest.raises(exception, match=message):
        develop_files(None, mosaics, tmp_path / "out", **keywords)
    assert not (tmp_path / "out").exists()


class Records(logging.Handler):
    def __init__(self):
        super().__init__()
        self.messages = []

    def emit(self, record):
        self.messages.append(record.getMessage())


@pytest.mark.parametrize("processes", [True, False],
                         ids=["worker_processes", "in_process"])
def test_a_failed_file_is_reported_once(mosaics, tmp_path, capfd, processes):
    """By DevelopFilesError alone: no worker logs the task's exception, on
    its standard error or, in this process, through logging."""
    missing = tmp_path / "missing.pgm"
    records = Records()
    logging.getLogger("distributed").addHandler(records)
    try:
        with distributed.LocalCluster(n_workers=1, processes=processes,
                                      threads_per_worker=1,
                                      dashboard_address=":0") as cluster:
            with distributed.Client(cluster) as c:
                with pytest.raises(DevelopFilesError) as failed:
                    develop_files(c, [mosaics[0], missing], tmp_path / "out",
                                  sensor=2)
    finally:
        logging.getLogger("distributed").removeHandler(records)
    assert set(failed.value.failures) == {missing}
    err = capfd.readouterr().err
    assert str(missing) not in err
    assert not [m for m in records.messages if "missing.pgm" in m
                or "Compute Failed" in m]


def test_output_that_is_a_file_or_an_input_is_refused(client, mosaics,
                                                      tmp_path):
    taken = tmp_path / "taken"
    taken.write_bytes(b"notes")
    with pytest.raises(OutputFolderError) as refused:
        develop_files(None, mosaics, taken, sensor=2)
    assert str(refused.value) == (f"{taken}: the output folder is a file; "
                                  "name a folder for the pictures")
    # Callers of before, who caught what creating the folder raised.
    assert isinstance(refused.value, FileExistsError)
    assert refused.value.filename == str(taken)
    assert taken.read_bytes() == b"notes"
    frame = tmp_path / "frame.ppm"
    frame.write_bytes(b"P6")
    with pytest.raises(ValueError, match=f"{frame}: its picture {frame} would "
                                         "be written over it"):
        develop_files(None, [frame], tmp_path, sensor=2, format="ppm")
    assert frame.read_bytes() == b"P6"
    # A missing input beside its picture of before fails on its own.
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "gone.png").write_bytes(b"before")
    with pytest.raises(DevelopFilesError) as failed:
        develop_files(client, [tmp_path / "gone.pgm"], tmp_path / "out",
                      sensor=2)
    assert set(failed.value.failures) == {tmp_path / "gone.pgm"}
    assert (tmp_path / "out" / "gone.png").read_bytes() == b"before"


@pytest.mark.parametrize("kind", [str, pathlib.Path])
def test_one_path_as_inputs_is_refused(tmp_path, mosaics, kind):
    with pytest.raises(TypeError, match=r"inputs must be an iterable of "
                                        r"paths, not one .*; give \["):
        develop_files(None, kind(mosaics[0]), tmp_path / "out", sensor=2)
    assert not (tmp_path / "out").exists()


def test_inputs_of_one_stem_are_refused(tmp_path, mosaics):
    (tmp_path / "other").mkdir()
    twin = tmp_path / "other" / mosaics[0].name
    twin.write_bytes(mosaics[0].read_bytes())
    with pytest.raises(ValueError, match="would both be written"):
        develop_files(None, [mosaics[0], twin], tmp_path / "out", sensor=2)


def test_failures_outside_a_task_still_name_their_file(tmp_path):
    failures = {tmp_path / "a.pgm": RuntimeError("worker lost"),
                tmp_path / "b.pgm": ValueError(f"{tmp_path / 'b.pgm'}: bad")}
    message = str(DevelopFilesError(failures, 3))
    assert message.splitlines() == [
        "2 of 3 files failed:",
        f"  {tmp_path / 'a.pgm'}: RuntimeError: worker lost",
        f"  {tmp_path / 'b.pgm'}: ValueError: bad"]
