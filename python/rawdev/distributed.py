"""Batches of camera and mosaic files developed on a Dask distributed
cluster.

Every worker needs this package installed and must see the input and output
files at the same paths as the client (a shared folder), since each task
reads its mosaic and writes its picture itself.
"""

from __future__ import annotations

import errno
import operator
import os
import pathlib
import collections.abc
from typing import Any, Literal, Optional, SupportsIndex, Union

from . import _rawdev

_PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Depth = Literal[16, 12, 8]

_FORMATS = ("png", "tif", "tiff", "ppm")

# write_picture's depths: 16 bits, the 12-bit samples kept (--keep-12bit),
# an 8-bit preview (--8bit); and its compressions, in any case.
_DEPTHS = (16, 12, 8)
_COMPRESSIONS = ("none", "fast", "small")


class DevelopFilesError(Exception):
    """Some files of a batch failed; the others were developed.

    failures maps each failed input path to the exception its task raised;
    the message names every one of them, one line each in one form, reading
    and writing alike: "PATH: TYPE: reason".
    """

    def __init__(self, failures: dict[pathlib.Path, BaseException], total: int):
        self.failures = failures
        lines = [f"{len(failures)} of {total} files failed:"]
        # One form for every failure: the input, the exception's type and
        # the reason (errors of the tasks name their input first already).
        for source, error in failures.items():
            text = str(error).removeprefix(f"{source}: ")
            lines.append(f"  {source}: {type(error).__name__}: {text}")
        super().__init__("\n".join(lines))


class OutputFolderError(FileExistsError):
    """The output folder of a batch is an existing file.

    A FileExistsError (errno EEXIST, filename the path), as creating the
    folder raises, whose message names the path and what is wrong.
    """

    def __init__(self, folder: pathlib.Path):
        super().__init__(errno.EEXIST, f"{folder}: the output folder is a "
                         f"file; name a folder for the pictures", str(folder))

    def __str__(self) -> str:
        return str(self.strerror)

    def __reduce__(self) -> tuple[Any, ...]:
        return type(self), (pathlib.Path(self.filename),)


def _develop_file(source: str, target: str, sensor: Optional[int],
                  record: Union[bytes, dict[str, Any], None],
                  scalars: dict[str, int], camera: dict[str, Any],
                  depth: _Depth,
                  compression: Optional[str]) -> Union[str, Exception]:
    """One task: _develop_one, whose exception is returned, not raised, so
    that the worker does not log it: develop_files reports it once."""
    try:
        return _develop_one(source, target, sensor, record, scalars, camera,
                            depth, compression)
    except Exception as error:
        return error


def _develop_one(source: str, target: str, sensor: Optional[int],
                 record: Union[bytes, dict[str, Any], None],
                 scalars: dict[str, int], camera: dict[str, Any],
                 depth: _Depth, compression: Optional[str]) -> str:
    """Read, develop and write a frame as rawdev develop does.

    A camera file brings its record and scalars; record and scalars given
    take their place (a dict of fields is built over the file's record).
    camera holds the camera-file options, depth and compression
    write_picture's. Errors name the file they concern.
    """
    raw, file_record, file_scalars, width, flip = _rawdev._read_input(
        source, **camera)
    settings: dict[str, Any]
    if file_record is not None and file_scalars is not None:
        if sensor == 1:
            raise ValueError(f"{source}: a camera file develops as sensor 2")
        sensor = 2
        settings = {**file_scalars, **scalars}
        if record is None:
            record = file_record
        elif isinstance(record, dict):
            record = _rawdev.build_record(record, sensor, base=file_record)
    elif sensor is None:
        raise ValueError(f"{source}: a mosaic file needs sensor=1 or 2")
    else:
        settings = {**_rawdev.default_settings(sensor), **scalars}
        record = _rawdev._full_record(record, sensor)
    try:
        rgb = _rawdev.develop(raw, record, sensor=sensor, **settings)
    except (ValueError, MemoryError) as error:
        raise type(error)(f"{source}: {error}") from None
    # A camera file's odd visible width develops one column more.
    if width:
        rgb = rgb[:, :width]
    if flip:
        rgb = _rawdev._orient_picture(rgb, flip)
    _rawdev.write_picture(target, rgb, depth=depth, compression=compression)
    return target


def develop_files(client: Any, inputs: collections.abc.Iterable[_PathLike],
                  output_folder: _PathLike, *,
                  sensor: Optional[SupportsIndex] = None,
                  record: Union[bytes, bytearray, memoryview, dict[str, Any], None] = None,
                  format: str = "png", depth: SupportsIndex = 16,
                  compression: Optional[str] = None,
                  white_balance: Union[
                      str, collections.abc.Sequence[float]] = "as-shot",
                  rotate: bool = True, pattern: Optional[str] = None,
                  exposure: float = 0.0, auto_bright: bool = True,
                  **scalars: Optional[SupportsIndex]) -> list[pathlib.Path]:
    """Develop mosaic and camera files on a Dask cluster, one task per frame.

    client: a distributed.Client.
    inputs: files as rawdev batch reads them: camera raw files (see
        rawdev.read_camera_file) and mosaic files (PGM, PNG or TIFF).
    output_folder: where OUTPUT_FOLDER/STEM.FORMAT is written for each input,
        with the bytes rawdev develop writes for the same settings; created
        if missing.
    sensor: 1 or 2; mosaic files need it, camera files develop as sensor 2.
    record: bytes-like, a dict of named fields or None, as in rawdev.develop:
        None is the record derived from a camera file, else the built-in
        record; a dict is built over that record.
    format: "png", "tif", "tiff" or "ppm", in any case.
    depth: 16, 12 or 8, as in rawdev.write_picture (rawdev batch's default,
        --keep-12bit and --8bit).
    compression: None (the format's default), 'none', 'fast' or 'small', as
        in rawdev.write_picture (--compression).
    white_balance, rotate, pattern, exposure, auto_bright: the camera-file
        options of rawdev batch, as in rawdev.read_camera_file; rotate=False
        is --no-rotate (mosaic files ignore them).
    scalars: red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain,
        saturation, as in rawdev.develop (None or left out: the camera
        file's value, else the built-in value of the sensor).

    Returns the written files in the order of inputs. When some files fail,
    waits for the others and then raises DevelopFilesError naming every
    failed file and its reason; camera files are decoded in a child process
    of the worker, so a file the decoder crashes on is one such failure.
    Arguments are checked before any task is sent: ValueError for a bad
    sensor, record, format, depth, compression, scalar value or camera
    option, two inputs with the same stem, or an input its own picture would
    replace; TypeError for an unknown keyword, a single path as inputs or a
    client that is not a distributed.Client (Dask's local schedulers have
    none);
    OutputFolderError (a FileExistsError) when output_folder is a file.
    """
    from distributed import wait

    # Without a sensor only camera files can develop, as sensor 2.
    checked_sensor = 2 if sensor is None else sensor
    names = _rawdev.default_settings(checked_sensor)
    given: dict[str, int] = {}
    for name, value in scalars.items():
        if name not in names:
            raise TypeError(f"develop_files() got an unexpected keyword "
                            f"argument '{name}'")
        if value is None:
            continue
        try:
            given[name] = operator.index(value)
        except TypeError:
            raise TypeError(f"{name} must be an integer, not "
                            f"{type(value).__name__}") from None
    if not isinstance(format, str) or format.lower() not in _FORMATS:
        raise ValueError(f"format must be one of {', '.join(_FORMATS)}, "
                         f"got {format!r}")
    # As the tool's --format: any case, written in lower case.
    format = format.lower()
    try:
        depth = operator.index(depth)
    except TypeError:
        raise TypeError(f"depth must be an integer, not "
                        f"{type(depth).__name__}") from None
    if depth not in _DEPTHS:
        raise ValueError(f"depth must be 16, 12 or 8, got {depth}")
    if compression is not None:
        wanted = (f"compression must be None, 'none', 'fast' or 'small', got "
                  f"{compression!r}")
        if not isinstance(compression, str):
            raise TypeError(wanted)
        if compression.lower() not in _COMPRESSIONS:
            raise ValueError(wanted)
        if format == "ppm" and compression.lower() != "none":
            raise ValueError(f"compression {compression!r}: a PPM file is "
                             f"never compressed")
    camera: dict[str, Any] = {"white_balance": white_balance, "rotate": rotate,
              "pattern": pattern, "exposure": exposure,
              "auto_bright": auto_bright}
    _rawdev._check_camera_options(**camera)
    record_bytes = _rawdev._full_record(record, checked_sensor)
    if isinstance(record, dict):
        record_arg: Union[bytes, dict[str, Any], None] = dict(record)
    else:
        record_arg = None if record is None else record_bytes

    # A single path would be taken as the characters of its name.
    if isinstance(inputs, (str, bytes, os.PathLike)):
        raise TypeError(f"inputs must be an iterable of paths, not one "
                        f"{type(inputs).__name__}; give [{inputs!r}] for one "
                        f"file")
    # Names as bytes too, as the rest of the package takes them (os.fsdecode
    # keeps those that are not UTF-8).
    sources = [pathlib.Path(os.path.abspath(os.fsdecode(p))) for p in inputs]
    folder = pathlib.Path(os.path.abspath(os.fsdecode(output_folder)))
    targets = [folder / f"{source.stem}.{format}" for source in sources]
    seen: dict[pathlib.Path, pathlib.Path] = {}
    for source, target in zip(sources, targets):
        if target in seen:
            raise ValueError(f"{seen[target]} and {source} would both be "
                             f"written to {target}")
        if target.exists() and source.exists() and target.samefile(source):
            raise ValueError(f"{source}: its picture {target} would be "
                             f"written over it; name another folder or "
                             f"format")
        seen[target] = source
    if folder.exists() and not folder.is_dir():
        raise OutputFolderError(folder)
    # Tasks go to a cluster's scheduler; Dask's local schedulers (threads,
    # processes, synchronous) have no client.
    if not callable(getattr(client, "map", None)):
        raise TypeError(f"client must be a distributed.Client, not "
                        f"{type(client).__name__} (on one machine: "
                        f"Client(LocalCluster()), or Client(processes=False) "
                        f"for threads of this process)")
    folder.mkdir(parents=True, exist_ok=True)

    futures = client.map(_develop_file, [str(s) for s in sources],
                         [str(t) for t in targets], sensor=sensor,
                         record=record_arg, scalars=given, camera=camera,
                         depth=depth, compression=compression, pure=False)
    try:
        wait(futures)
    except BaseException:
        client.cancel(futures)
        raise
    # A task returns its own failure; a failure outside it (a worker lost)
    # is the future's.
    finished = [f for f in futures if f.status != "error"]
    results = dict(zip(finished, client.gather(finished)))
    failures: dict[pathlib.Path, BaseException] = {}
    for source, future in zip(sources, futures):
        result = (future.exception() if future.status == "error"
                  else results[future])
        if isinstance(result, BaseException):
            failures[source] = result
    if failures:
        raise DevelopFilesError(failures, len(sources))
    return targets

