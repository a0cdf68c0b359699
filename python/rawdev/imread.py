"""Camera files opened as rawpy users open them.

::

    with rawdev.imread("IMG.dng") as raw:
        sensor = raw.raw_image_visible          # uint16, the visible area
        rgb = raw.postprocess()                 # uint8 (H, W, 3)
        rgb16 = raw.postprocess(output_bps=16)  # as rawdev develop writes it

The file is decoded once, in a child process, so a decoder crash on a
malformed file is a CameraFileError and this process goes on. postprocess
maps rawpy's arguments to the tool's camera-file options (docs/imread.md has
the table) and develops as ``rawdev develop`` does.
"""

from __future__ import annotations

import collections.abc
import math
import numbers
import os
from typing import (BinaryIO, Literal, NamedTuple, Optional, Sequence, Union,
                    cast)

import numpy as np
import numpy.typing as npt

from . import _rawdev

__all__ = ["ImageSizes", "RawImage", "imread"]


class ImageSizes(NamedTuple):
    """The sensor's geometry as LibRaw reports it, in sensor sites.

    raw_height, raw_width: the whole sensor (raw_image).
    height, width: the visible area (raw_image_visible), top_margin rows
        and left_margin columns from the sensor's top left corner.
    flip: how the picture is to be turned, LibRaw's flip: 0 none, 3 half a
        turn, 5 a quarter turn anticlockwise, 6 clockwise (bit 2 swaps rows
        and columns, then bit 1 reverses the rows and bit 0 the columns).
    """

    raw_height: int
    raw_width: int
    height: int
    width: int
    top_margin: int
    left_margin: int
    flip: int


def _positive(value: float, name: str) -> float:
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not "
                        f"{type(value).__name__}")
    number = float(value)
    if not math.isfinite(number) or number <= 0:
        raise ValueError(f"{name} must be a positive number, got {value!r}")
    return number


def _flag(value: bool, name: str) -> bool:
    """True or False, as a Python or numpy bool, as the package's other
    flags take them."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, not "
                        f"{type(value).__name__}")
    return bool(value)


class RawImage:
    """A camera file opened by imread; use it as a context manager.

    The arrays are views of the decoded sensor: they stay valid after
    close(), and changes to raw_image are developed by postprocess.
    """

    def __init__(self, decoded: _rawdev._CameraFile):
        self._decoded: Optional[_rawdev._CameraFile] = decoded
        self._metadata = decoded._metadata

    def __enter__(self) -> "RawImage":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def close(self) -> None:
        """Let go of the decoded file; arrays already taken stay valid."""
        self._decoded = None

    def _open(self) -> _rawdev._CameraFile:
        if self._decoded is None:
            raise ValueError("the camera file is closed")
        return self._decoded

    @property
    def raw_image(self) -> npt.NDArray[np.uint16]:
        """The whole sensor, uint16 (raw_height, raw_width), as stored."""
        return self._open().raw_image

    @property
    def raw_image_visible(self) -> npt.NDArray[np.uint16]:
        """The visible area of raw_image (a view), uint16 (height, width)."""
        s = self.sizes
        return self.raw_image[s.top_margin:s.top_margin + s.height,
                              s.left_margin:s.left_margin + s.width]

    @property
    def raw_pattern(self) -> npt.NDArray[np.uint8]:
        """Colour indices (into color_desc) of the 2 x 2 cell at the visible
        area's top left corner: 0 red, 1 green, 2 blue, 3 the second green."""
        self._open()
        return np.array(self._metadata["cell"], dtype=np.uint8).reshape(2, 2)

    @property
    def raw_colors(self) -> npt.NDArray[np.uint8]:
        """The colour index of every site of raw_image, uint8 (raw_height,
        raw_width): raw_pattern repeated from the visible area's top left
        corner."""
        s = self.sizes
        rows = (np.arange(s.raw_height) - s.top_margin) % 2
        columns = (np.arange(s.raw_width) - s.left_margin) % 2
        return self.raw_pattern[rows[:, None], columns[None, :]]

    @property
    def raw_colors_visible(self) -> npt.NDArray[np.uint8]:
        """The colour index of every site of raw_image_visible, uint8
        (height, width)."""
        s = self.sizes
        return self.raw_colors[s.top_margin:s.top_margin + s.height,
                               s.left_margin:s.left_margin + s.width]

    @property
    def color_desc(self) -> bytes:
        """One letter per colour index, as LibRaw describes them (b"RGBG")."""
        self._open()
        return self._metadata["colours"]

    @property
    def black_level_per_channel(self) -> list[int]:
        """The black level of each colour index, in the file's units."""
        self._open()
        return list(self._metadata["black_level_per_channel"])

    @property
    def white_level(self) -> int:
        """The white level (largest sample value), in the file's units."""
        self._open()
        return self._metadata["white_level"]

    @property
    def camera_whitebalance(self) -> list[float]:
        """The as-shot white-balance multipliers by colour index (zeros when
        the file has none)."""
        self._open()
        return list(self._metadata["camera_whitebalance"])

    @property
    def daylight_whitebalance(self) -> list[float]:
        """LibRaw's daylight white-balance multipliers by colour index."""
        self._open()
        return list(self._metadata["daylight_whitebalance"])

    @property
    def color_matrix(self) -> npt.NDArray[np.float32]:
        """Camera red, green and blue to linear sRGB, float32 (3, 3)."""
        self._open()
        return np.array(self._metadata["camera_to_srgb"], dtype=np.float32)

    @property
    def sizes(self) -> ImageSizes:
        """The sensor's geometry (ImageSizes)."""
        self._open()
        m = self._metadata
        return ImageSizes(m["raw_height"], m["raw_width"], m["height"],
                          m["width"], m["top_margin"], m["left_margin"],
                          m["flip"])

    def postprocess(self, use_camera_wb: bool = True,
                    use_auto_wb: bool = False,
                    user_wb: Optional[Sequence[float]] = None,
                    output_bps: int = 8, no_auto_bright: bool = False,
                    bright: float = 1.0, exp_shift: Optional[float] = None,
                    user_flip: Optional[int] = None,
                    pattern: Optional[str] = None) -> npt.NDArray[
                        Union[np.uint8, np.uint16]]:
        """Develop the sensor as ``rawdev develop`` does; returns RGB
        (H, W, 3), uint8 for output_bps=8 and uint16 for output_bps=16.

        With the defaults, postprocess(output_bps=16) is the picture
        ``rawdev develop FILE`` writes, sample for sample, and output_bps=8
        is ``rawdev develop FILE --8bit``. The arguments map to the tool's
        options:

        user_wb: (R, G, B) or rawpy's (R, G, B, G2) multipliers:
            --white-balance R,G,B (the second green takes G). Else
            use_auto_wb=True: --white-balance auto (grey world). Else
            use_camera_wb=True: --white-balance as-shot, the default, which
            falls back to auto when the file has none; use_camera_wb=False:
            --white-balance daylight.
        no_auto_bright=True: --no-auto-bright.
        bright, exp_shift: brightness factors (exp_shift None is 1):
            --exposure log2(bright * exp_shift) EV, on top of the automatic
            brightening; their product is 1/256..256 (-8..8 EV).
        user_flip: None turns the picture as the file says; 0 is
            --no-rotate; 1..7 turn it by that LibRaw flip instead (3 half a
            turn, 5 a quarter turn anticlockwise, 6 clockwise), which the
            tool does not offer.
        pattern: None keeps the file's colour-filter tag; 'RGGB', 'BGGR',
            'GRBG' or 'GBRG', in any case, is --pattern.

        Raises CameraFileError when the file cannot be developed and
        ValueError or TypeError for a malformed argument.
        """
        use_camera_wb = _flag(use_camera_wb, "use_camera_wb")
        use_auto_wb = _flag(use_auto_wb, "use_auto_wb")
        no_auto_bright = _flag(no_auto_bright, "no_auto_bright")
        if user_wb is not None:
            if isinstance(user_wb, (str, bytes)) or not isinstance(
                    user_wb, collections.abc.Iterable):
                raise TypeError(f"user_wb must be 3 or 4 multipliers, not "
                                f"{type(user_wb).__name__}")
            gains = [_positive(g, "user_wb") for g in user_wb]
            if len(gains) not in (3, 4):
                raise ValueError(f"user_wb must hold 3 or 4 multipliers, "
                                 f"got {len(gains)}")
            white_balance: Union[str, Sequence[float]] = gains[:3]
        elif use_auto_wb:
            white_balance = "auto"
        elif use_camera_wb:
            white_balance = "as-shot"
        else:
            white_balance = "daylight"
        factor = _positive(bright, "bright")
        if exp_shift is not None:
            factor *= _positive(exp_shift, "exp_shift")
        # The tool's --exposure takes -8..8 EV.
        if not 2.0 ** -8 <= factor <= 2.0 ** 8:
            raise ValueError(f"bright x exp_shift must be 1/256..256, got "
                             f"{factor!r}")
        return self._open()._develop(
            white_balance=white_balance, rotate=user_flip != 0,
            pattern=pattern, exposure=math.log2(factor),
            auto_bright=not no_auto_bright,
            flip=None if user_flip in (None, 0) else user_flip,
            # 8 or 16; _develop refuses any other.
            depth=cast(Literal[8, 16], output_bps))


def imread(path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]",
                       BinaryIO]) -> RawImage:
    """Open a camera raw file (DNG, or any Bayer format LibRaw reads).

    path: the file's path (str, bytes or os.PathLike), or a file object
        opened for reading bytes (open(name, "rb"), io.BytesIO), which is
        read to its end; messages name it by its name attribute, else by
        its type (<BytesIO>).

    The file is read and decoded once, in a child process; raises OSError
    when it cannot be read and CameraFileError (a ValueError) with the
    tool's message when it is not a camera file that can be developed, is
    cut short, or the decoder crashed on it.
    """
    if isinstance(path, (str, bytes, os.PathLike)):
        return RawImage(_rawdev._open_camera_file(path))
    if not callable(getattr(path, "read", None)):
        raise TypeError(f"imread takes a path or a file object opened for "
                        f"reading bytes, not {type(path).__name__}")
    data = path.read()
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"a file object for imread must give bytes, not "
                        f"{type(data).__name__}: open it in binary mode "
                        f"('rb')")
    name = getattr(path, "name", None)
    if not isinstance(name, (str, bytes, os.PathLike)):
        name = f"<{type(path).__name__}>"
    return RawImage(_rawdev._open_camera_file(name, data=bytes(data)))
