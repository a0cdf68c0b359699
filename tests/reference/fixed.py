"""Integer and floating-point primitives shared by the reference models.

Python integers are unbounded, so every width is modelled explicitly:
  w32(x)   low 32 bits read as signed
  s16(x)   low 16 bits read as signed
  tdiv     division truncating toward zero (Python's // floors), result wrapped to 32 bits
  sar      arithmetic (flooring) right shift of a 32-bit value
Python floats are IEEE doubles and math.pow is the C library's pow.
"""
import math
import struct
from functools import lru_cache


def w32(x):
    return ((x + 0x80000000) & 0xFFFFFFFF) - 0x80000000


def s16(x):
    return ((x + 0x8000) & 0xFFFF) - 0x8000


def tdiv(a, b):
    """Truncating division of 32-bit values; INT_MIN / -1 wraps to INT_MIN."""
    a = w32(a)
    b = w32(b)
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return w32(q)


def tmod(a, b):
    a = w32(a)
    b = w32(b)
    return w32(a - tdiv(a, b) * b)


def sar(a, n):
    return w32(a) >> n


def clamp_range(value, high, low):
    v, h, l = s16(value), s16(high), s16(low)
    if v > h:
        return h
    if v < l:
        return l
    return v


def clamp_zero_high(value, high):
    v, h = s16(value), s16(high)
    if v < 0:
        return 0
    if v > h:
        return h
    return v


def core(value, threshold):
    """Moves a 16-bit value toward zero by threshold; inside the dead zone it becomes 0."""
    v, t = s16(value), s16(threshold)
    if v >= t:
        return s16(v - t)
    if v <= -t:
        return s16(v + t)
    return 0


def sign_extend(value, n):
    """Reads the low n bits as signed, deciding on the 16-bit reading of value."""
    if s16(value) < 1 << (n - 1):
        return value
    return w32(value - (1 << n))


def sign_extend32(value, n):
    """As sign_extend, deciding on the whole 32-bit value."""
    if value < (1 << n) // 2:
        return value
    return w32(value - (1 << n))


# ------------------------------------------------------------------ record fields (little-endian)
class Context:
    """The settings of one call, as plain attributes."""


def i32(p, off):
    return struct.unpack_from("<i", p, off)[0]


def u32(p, off):
    return struct.unpack_from("<I", p, off)[0]


def i16(p, off):
    return struct.unpack_from("<h", p, off)[0]


def u16(p, off):
    return struct.unpack_from("<H", p, off)[0]


def read_arguments(c, red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain, saturation):
    """The scalar arguments of the call, each a 32-bit int."""
    c.red_gain = w32(red_gain)
    c.blue_gain = w32(blue_gain)
    c.sharpness_mode = w32(sharpness_mode)
    c.tone_mode = w32(tone_mode)
    c.exposure_gain = w32(exposure_gain)
    c.saturation = w32(saturation)


def hi16(p, off):
    """The upper unsigned half of the word at off."""
    return u16(p, off + 2)


# ------------------------------------------------------------------ tone curve
K_INV = 1.0 / 4095.0


@lru_cache(maxsize=256)
def build_tone_curve(strength, shape, full_scale):
    """The 4096-entry tone table: a contrast curve of the given strength, times a shoulder
    chosen by shape (0: none; band 1 and 2 blend two exponential shoulders by the weight)."""
    shape = w32(shape)
    n = 0 if shape == 0 else tdiv(shape, 64) + 1
    w = 63 - tmod(shape, 64)
    table = []
    pw = math.pow
    for i in range(4096):
        x = i * K_INV
        A = (1.0 - pw(1.0 - x, 2.8)) * 0.3
        B = A + pw(x, 0.45) * 0.7
        C = ((B - x) * (1.0 - pw(10.0, x - 1.0) * 0.1)) * strength + x
        D = (1.0 - pw(100000.0, -x)) * 1.003
        if D > 1.0:
            D = 1.0
        E = 1.0 - pw(1e10, -x)
        if n == 1:
            F = 1.0 - pw(1e24, -x)
            G = (F - E) * float(w) * (1.0 / 64.0) + E
        elif n == 2:
            G = (E - D) * float(w) * (1.0 / 64.0) + D
        else:
            G = 1.0
        v = (G * C) * full_scale
        table.append(s16(w32(math.trunc(v))))
    return tuple(table)


# ------------------------------------------------------------------ output
def convert_pixel(y, cb, cr):
    """Luma and colour differences to a 12-bit red, green, blue triple."""
    y, cb, cr = float(y), float(cb), float(cr)
    red = (cr * 1.4) + y
    green = (y - cb * 0.344) - cr * 0.713
    blue = (cb * 1.771) + y
    return (clamp_range(math.trunc(red), 4095, 0), clamp_range(math.trunc(green), 4095, 0),
            clamp_range(math.trunc(blue), 4095, 0))
