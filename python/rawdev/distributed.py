"""Batches of mosaic files developed on a Dask distributed cluster.

Every worker needs this package installed and must see the input and output
files at the same paths as the client (a shared folder), since each task
reads its mosaic and writes its picture itself.
"""

from __future__ import annotations

import operator
import os
import pathlib
import collections.abc
from typing import Any, Optional, Union

from . import _rawdev

_PathLike = Union[str, "os.PathLike[str]"]

_FORMATS = ("png", "tif", "tiff", "ppm")


class DevelopFilesError(Exception):
    """Some files of a batch failed; the others were developed.

    failures maps each failed input path to the exception its task raised;
    the message names every one of them.
    """

    def __init__(self, failures: dict[pathlib.Path, BaseException], total: int):
        self.failures = failures
        lines = [f"{len(failures)} of {total} files failed:"]
        # Errors of the tasks name their file; others get its name here.
        for source, error in failures.items():
            text = str(error)
            if not text.startswith(str(source)):
                text = f"{source}: {type(error).__name__}: {text}"
            lines.append(f"  {text}")
        super().__init__("\n".join(lines))


def _develop_file(source: str, target: str, sensor: int, record: bytes,
                  settings: dict[str, Any]) -> str:
    """One task: read, develop and write a frame as rawdev develop does.

    Errors name the file they concern.
    """
    raw = _rawdev.read_mosaic(source)
    try:
        rgb = _rawdev.develop(raw, record, sensor=sensor, **settings)
    except (ValueError, MemoryError) as error:
        raise type(error)(f"{source}: {error}") from None
    _rawdev.write_picture(target, rgb)
    return target


def develop_files(client: Any, inputs: collections.abc.Iterable[_PathLike],
                  output_folder: _PathLike, *, sensor: int,
                  record: Union[bytes, bytearray, memoryview, dict[str, Any], None] = None,
                  format: str = "png",
                  **scalars: Optional[int]) -> list[pathlib.Path]:
    """Develop mosaic files on a Dask cluster, one task per frame.

    client: a distributed.Client.
    inputs: mosaic files as rawdev develop reads them (PGM, PNG or TIFF).
    output_folder: where OUTPUT_FOLDER/STEM.FORMAT is written for each input,
        with the bytes rawdev develop writes for the same settings; created
        if missing.
    sensor: 1 or 2.
    record: bytes-like, a dict of named fields or None (the built-in record),
        as in rawdev.develop.
    format: "png", "tif", "tiff" or "ppm".
    scalars: red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain,
        saturation, as in rawdev.develop (None or left out: the built-in
        value of the sensor).

    Returns the written files in the order of inputs. When some files fail,
    waits for the others and then raises DevelopFilesError naming every
    failed file and its reason. Arguments are checked before any task is
    sent: ValueError for a bad sensor, record, format or scalar value, or two
    inputs with the same stem; TypeError for an unknown keyword.
    """
    from distributed import wait

    settings = _rawdev.default_settings(sensor)
    for name, value in scalars.items():
        if name not in settings:
            raise TypeError(f"develop_files() got an unexpected keyword "
                            f"argument '{name}'")
        if value is not None:
            settings[name] = operator.index(value)
    if format not in _FORMATS:
        raise ValueError(f"format must be one of {', '.join(_FORMATS)}, "
                         f"got {format!r}")
    record_bytes = _rawdev._full_record(record, sensor)

    sources = [pathlib.Path(os.path.abspath(p)) for p in inputs]
    folder = pathlib.Path(os.path.abspath(output_folder))
    targets = [folder / f"{source.stem}.{format}" for source in sources]
    seen: dict[pathlib.Path, pathlib.Path] = {}
    for source, target in zip(sources, targets):
        if target in seen:
            raise ValueError(f"{seen[target]} and {source} would both be "
                             f"written to {target}")
        seen[target] = source
    folder.mkdir(parents=True, exist_ok=True)

    futures = client.map(_develop_file, [str(s) for s in sources],
                         [str(t) for t in targets], sensor=sensor,
                         record=record_bytes, settings=settings, pure=False)
    try:
        wait(futures)
    except BaseException:
        client.cancel(futures)
        raise
    failures = {source: future.exception()
                for source, future in zip(sources, futures)
                if future.status == "error"}
    if failures:
        raise DevelopFilesError(failures, len(sources))
    return targets

