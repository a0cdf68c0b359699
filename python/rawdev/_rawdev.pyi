"""Type stubs of the extension module; the docstrings are in the module."""

import os
from typing import (
    Any,
    Callable,
    Literal,
    Optional,
    Sequence,
    SupportsIndex,
    Tuple,
    TypedDict,
    Union,
)

import numpy as np
import numpy.typing as npt

_Buffer = Union[bytes, bytearray, memoryview, npt.NDArray[Any]]
_Record = Union[_Buffer, dict[str, Any], None]
_Int = SupportsIndex  # int, or a numpy integer
_Sensor = _Int  # 1 or 2
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

class Cancelled(KeyboardInterrupt):
    done_rows: int
    total_rows: int

class CameraFileError(ValueError): ...

# white_balance: 'as-shot', 'auto', 'daylight' (in any case), 'R,G,B' or
# three multipliers.
_WhiteBalance = Union[str, Sequence[float]]
# pattern: None, 'RGGB', 'BGGR', 'GRBG' or 'GBRG', in any case.
_Pattern = Optional[str]

def develop(
    raw: npt.NDArray[Union[np.int16, np.uint16]],
    record: _Record = None,
    *,
    sensor: _Sensor,
    red_gain: Optional[_Int] = None,
    blue_gain: Optional[_Int] = None,
    sharpness_mode: Optional[_Int] = None,
    tone_mode: Optional[_Int] = None,
    exposure_gain: Optional[_Int] = None,
    saturation: Optional[_Int] = None,
    progress: Optional[Callable[[int, int], Optional[bool]]] = None,
    threads: _Int = 1,
    out: Optional[npt.NDArray[np.uint16]] = None,
) -> npt.NDArray[np.uint16]: ...
def default_record(sensor: _Sensor) -> bytes: ...
def default_settings(sensor: _Sensor) -> dict[str, int]: ...
def demo_mosaic(sensor: _Sensor) -> npt.NDArray[np.uint16]: ...
def record_fields(record: _Record, sensor: _Sensor) -> dict[str, Any]: ...
def record_settings(
    record: _Record,
    sensor: _Sensor,
    *,
    red_gain: Optional[_Int] = None,
    blue_gain: Optional[_Int] = None,
    sharpness_mode: Optional[_Int] = None,
    tone_mode: Optional[_Int] = None,
) -> dict[str, Any]: ...
def build_record(
    fields: dict[str, Any], sensor: _Sensor, base: Optional[_Buffer] = None
) -> bytes: ...
def curves(
    record: _Record,
    sensor: _Sensor,
    *,
    red_gain: Optional[_Int] = None,
    blue_gain: Optional[_Int] = None,
    sharpness_mode: Optional[_Int] = None,
    tone_mode: Optional[_Int] = None,
    exposure_gain: Optional[_Int] = None,
    saturation: Optional[_Int] = None,
) -> dict[str, npt.NDArray[np.int16]]: ...
def read_mosaic(
    path: _Path, *, size: Optional[Tuple[_Int, _Int]] = None
) -> npt.NDArray[np.uint16]: ...
class _CameraScalars(TypedDict):
    red_gain: int
    blue_gain: int
    sharpness_mode: int
    tone_mode: int
    exposure_gain: int
    saturation: int

def read_camera_file(
    path: _Path,
    *,
    white_balance: _WhiteBalance = "as-shot",
    pattern: _Pattern = None,
    exposure: float = 0.0,
    auto_bright: bool = True,
) -> Tuple[npt.NDArray[np.uint16], bytes, _CameraScalars]: ...
def _read_input(
    path: _Path,
    *,
    white_balance: _WhiteBalance = "as-shot",
    rotate: bool = True,
    pattern: _Pattern = None,
    exposure: float = 0.0,
    auto_bright: bool = True,
) -> Tuple[
    npt.NDArray[np.uint16], Optional[bytes], Optional[_CameraScalars], int, int
]: ...
def _check_camera_options(
    *,
    white_balance: _WhiteBalance,
    rotate: bool,
    pattern: _Pattern,
    exposure: float,
    auto_bright: bool,
) -> None: ...
def _orient_picture(
    rgb: npt.NDArray[np.uint16], flip: int
) -> npt.NDArray[np.uint16]: ...

class _CameraFile:
    @property
    def raw_image(self) -> npt.NDArray[np.uint16]: ...
    @property
    def _metadata(self) -> dict[str, Any]: ...
    def _develop(
        self,
        *,
        white_balance: _WhiteBalance,
        rotate: bool,
        pattern: _Pattern,
        exposure: float,
        auto_bright: bool,
        flip: Optional[int],
        depth: Literal[8, 16],
    ) -> npt.NDArray[Union[np.uint8, np.uint16]]: ...

def _open_camera_file(
    path: _Path, data: Optional[bytes] = None
) -> _CameraFile: ...
def write_mosaic(path: _Path, mosaic: npt.NDArray[np.uint16]) -> None: ...
def write_picture(
    path: _Path,
    rgb: npt.NDArray[np.uint16],
    *,
    depth: Literal[16, 12, 8] = 16,
    compression: Optional[str] = None,
) -> None: ...
def _full_record(record: _Record, sensor: _Sensor) -> bytes: ...
