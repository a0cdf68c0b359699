"""rawdev: bit-exact development of raw sensor frames into 12-bit RGB.

Arrays in and out with numpy::

    import rawdev
    raw = rawdev.read_mosaic("frame.pgm")            # uint16 (rows, columns)
    rgb = rawdev.develop(raw, sensor=2)              # uint16 (rows - 5, columns - 16, 3)
    rawdev.write_picture("frame.png", rgb)           # as rawdev develop writes it
    raw, record, scalars = rawdev.read_camera_file("frame.dng")
    rgb = rawdev.develop(raw, record, sensor=2, **scalars)
    with rawdev.imread("frame.dng") as raw:          # as rawpy users know it
        rgb = raw.postprocess(output_bps=16)         # the tool's picture

develop takes the built-in record and settings unless told otherwise; records
are bytes or dicts of named fields (record_fields, build_record). Batches of
files develop on a Dask cluster with rawdev.distributed.develop_files.
"""

from ._rawdev import (
    Cancelled,
    CameraFileError,
    build_record,
    curves,
    default_record,
    default_settings,
    demo_mosaic,
    develop,
    read_camera_file,
    read_mosaic,
    record_fields,
    record_settings,
    write_picture,
)
from .imread import ImageSizes, RawImage, imread

__all__ = [
    "Cancelled",
    "CameraFileError",
    "ImageSizes",
    "RawImage",
    "build_record",
    "curves",
    "default_record",
    "default_settings",
    "demo_mosaic",
    "develop",
    "imread",
    "read_camera_file",
    "read_mosaic",
    "record_fields",
    "record_settings",
    "write_picture",
]
__version__ = "0.1.0"
