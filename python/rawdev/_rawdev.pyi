"""Type stubs of the extension module; the docstrings are in the module."""

import os
from typing import Any, Callable, Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

Buffer = Union[bytes, bytearray, memoryview, npt.NDArray[Any]]
Record = Union[Buffer, dict[str, Any], None]
Sensor = Literal[1, 2]
Path = Union[str, "os.PathLike[str]"]

class Cancelled(KeyboardInterrupt):
    done_rows: int
    total_rows: int

def develop(
    raw: npt.NDArray[Union[np.int16, np.uint16]],
    record: Record = None,
    *,
    sensor: Sensor,
    red_gain: Optional[int] = None,
    blue_gain: Optional[int] = None,
    sharpness_mode: Optional[int] = None,
    tone_mode: Optional[int] = None,
    exposure_gain: Optional[int] = None,
    saturation: Optional[int] = None,
    progress: Optional[Callable[[int, int], Optional[bool]]] = None,
    threads: int = 1,
    out: Optional[npt.NDArray[np.uint16]] = None,
) -> npt.NDArray[np.uint16]: ...
def default_record(sensor: Sensor) -> bytes: ...
def default_settings(sensor: Sensor) -> dict[str, int]: ...
def demo_mosaic(sensor: Sensor) -> npt.NDArray[np.uint16]: ...
def record_fields(record: Record, sensor: Sensor) -> dict[str, Any]: ...
def record_settings(
    record: Record,
    sensor: Sensor,
    *,
    red_gain: Optional[int] = None,
    blue_gain: Optional[int] = None,
    sharpness_mode: Optional[int] = None,
    tone_mode: Optional[int] = None,
) -> dict[str, Any]: ...
def build_record(
    fields: dict[str, Any], sensor: Sensor, base: Optional[Buffer] = None
) -> bytes: ...
def curves(
    record: Record,
    sensor: Sensor,
    *,
    red_gain: Optional[int] = None,
    blue_gain: Optional[int] = None,
    sharpness_mode: Optional[int] = None,
    tone_mode: Optional[int] = None,
    exposure_gain: Optional[int] = None,
    saturation: Optional[int] = None,
) -> dict[str, npt.NDArray[np.int16]]: ...
def read_mosaic(
    path: Path, *, size: Optional[Tuple[int, int]] = None
) -> npt.NDArray[np.uint16]: ...
def write_picture(
    path: Path, rgb: npt.NDArray[np.uint16], *, depth: Literal[16, 12, 8] = 16
) -> None: ...
def _full_record(record: Record, sensor: Sensor) -> bytes: ...
