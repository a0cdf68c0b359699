"""Random type-1 cases: frames, 656-byte records and scalar arguments, mostly plausible,
some wild. Each case is fixed by (seed, index)."""
import random
import struct

import type1_model as model  # the model these cases are checked against
from fixed import s16

SENSOR_TYPE = 1
RECORD_SIZE = 656


def put_word(p, off, v):
    struct.pack_into("<I", p, off, v & 0xFFFFFFFF)


def put_halves(p, off, hi, lo):
    put_word(p, off, ((hi & 0xFFFF) << 16) | (lo & 0xFFFF))


def put_bytes(p, off, bs):
    for k, b in enumerate(bs):
        p[off + k] = b & 0xFF


def rmode(R, lo, hi, wild=0.1):
    if R.random() < wild:
        return R.choice([-1, -7, 100, 65535, R.randint(-100000, 100000)])
    return R.randint(lo, hi)


def rmode16(R, lo, hi, wild=0.1):
    if R.random() < wild:
        return R.choice([65535, 7, 8, 9, 100, R.randint(0, 65535)])
    return R.randint(lo, hi)


def plausible_params(R, red_gain, blue_gain):
    p = bytearray(R.getrandbits(8) for _ in range(RECORD_SIZE)) if R.random() < 0.2 else bytearray(RECORD_SIZE)
    put_word(p, 0, rmode(R, 0, 5))
    put_word(p, 4, R.choice([0, 0, R.randint(0, 300), R.randint(-300, 300)]))
    put_word(p, 12, R.getrandbits(32) if R.random() < 0.2 else R.randint(0, 3))
    put_word(p, 20, R.choice([255, 255, R.randint(-4000, 400), 0]))
    put_word(p, 28, R.choice([2047, 2047, R.randint(0, 3000), R.randint(-100, 100), 0x7FFFFFFF]))
    put_bytes(p, 32, [R.randint(0, 255) for _ in range(4)])
    put_halves(p, 44, rmode16(R, 0, 31), rmode16(R, 0, 31))
    put_halves(p, 48, rmode16(R, 0, 9), rmode16(R, 0, 100))
    put_halves(p, 52, rmode16(R, 0, 9), rmode16(R, 0, 100))
    put_word(p, 56, rmode(R, -1, 7))
    put_bytes(p, 100, [R.randint(0, 60) for _ in range(3)])
    for off in (108, 112):
        strength = R.choice([64, R.randint(0, 128), R.randint(0, 4095)])
        band = R.choice([0, 1, 2, R.randint(0, 4), R.randint(0, 255)])
        weight = R.randint(0, 63)
        put_word(p, off, strength | (weight << 12) | (R.getrandbits(6) << 18) | (band << 24))
    put_word(p, 124, R.randint(200, 400))
    put_word(p, 128, R.randint(450, 650))
    put_word(p, 132, R.randint(50, 200))
    put_word(p, 148, R.choice([0, R.randint(-100, 100)]))
    put_word(p, 152, R.choice([0, R.randint(0, 10), R.getrandbits(32)]))
    put_halves(p, 156, R.randint(0, 20), R.randint(0, 64))
    put_halves(p, 160, R.randint(0, 20), R.randint(0, 64))
    put_word(p, 164, R.choice([R.randint(0, 64), R.randint(-64, 64)]))
    put_word(p, 168, R.choice([R.randint(0, 20), R.getrandbits(32)]))
    put_halves(p, 172, rmode16(R, 0, 8), R.randint(0, 200))
    put_halves(p, 180, rmode16(R, 0, 8), R.randint(0, 100))
    put_halves(p, 184, R.randint(0, 200), R.randint(0, 200))
    put_halves(p, 188, rmode16(R, 0, 8), R.randint(0, 200))
    put_halves(p, 192, rmode16(R, 0, 8), R.randint(500, 1100))
    put_word(p, 200, rmode(R, -1, 7))
    put_word(p, 204, rmode(R, 0, 2))
    for off in (256, 264, 272, 280, 288):
        put_halves(p, off, R.choice([64, R.randint(0, 128)]), R.choice([0, R.randint(0, 200)]))
        put_halves(p, off + 4, R.choice([64, R.randint(0, 128)]), R.choice([0, R.randint(0, 200)]))
    # white-balance pairs, sometimes matching the gains
    def pair():
        if R.random() < 0.15:
            return (red_gain, blue_gain)
        return (R.randint(0, 400), R.randint(0, 400))
    hi, lo = pair()
    put_halves(p, 296, hi, lo)
    for k in range(8):
        hi, lo = pair()
        put_halves(p, 332 + 4 * k, hi, lo)
    for off in (428, 440, 452, 464):
        for d in (0, 4, 8):
            put_halves(p, off + d, R.getrandbits(16), R.randint(0, 64))
    for blk in (476, 556):
        put_halves(p, blk + 0, R.getrandbits(16), rmode16(R, 0, 8))
        put_halves(p, blk + 4, R.getrandbits(16), R.randint(400, 1100))
        put_halves(p, blk + 8, R.getrandbits(16), R.choice([15, R.randint(0, 20)]))
        put_halves(p, blk + 12, rmode16(R, 0, 9), R.randint(0, 300))
        put_bytes(p, blk + 16, [R.randint(90, 200) for _ in range(4)])
        put_bytes(p, blk + 20, [R.randint(0, 32) for _ in range(4)])
        put_bytes(p, blk + 24, [R.randint(0, 32) for _ in range(4)])
        put_word(p, blk + 28, R.randint(200, 600))
        put_word(p, blk + 32, R.randint(-300, 300))
        put_word(p, blk + 36, R.randint(0, 1023))
        put_word(p, blk + 40, R.randint(200, 600))
        put_word(p, blk + 44, R.randint(-300, 300))
        put_word(p, blk + 48, R.randint(-300, 300))
        put_word(p, blk + 52, R.randint(200, 600))
        put_word(p, blk + 56, R.randint(0, 1023))
        put_word(p, blk + 60, R.randint(-300, 300))
        put_halves(p, blk + 64, R.getrandbits(16), R.randint(0, 255))
        put_halves(p, blk + 68, R.getrandbits(16), R.randint(0, 200))
        put_halves(p, blk + 72, R.getrandbits(16), R.randint(0, 200))
        put_halves(p, blk + 76, R.getrandbits(16), R.randint(0, 255))
    for off in (636, 640, 644, 648):
        put_halves(p, off, R.getrandbits(16), R.choice([R.randint(50, 200), R.randint(0, 65535)]))
    if R.random() < 0.3:
        # bracket the red gain in percent so the interpolation runs, with wide values that wrap the numerator
        g = int(red_gain * 0.78125)
        for hi_off, lo_off, v_off in ((636, 640, 4), (644, 648, 8)):
            put_halves(p, hi_off, R.getrandbits(16), max(0, min(65535, g + R.randint(1, 3000))))
            put_halves(p, lo_off, R.getrandbits(16), max(0, min(65535, g - R.randint(1, 3000))))
            for blk in (476, 556):
                put_halves(p, blk + v_off, R.getrandbits(16), R.choice([R.randint(0, 65535), R.randint(0, 40)]))
    put_word(p, 652, R.getrandbits(32))
    return bytes(p)


def gen_case(seed, index):
    R = random.Random(seed * 1000003 + index)
    rows = R.randint(4, 40)
    if R.random() < 0.05:
        rows = R.choice([1, 2, 3, 13, 65536 + R.randint(4, 40)])
    columns = R.randint(17, 64)
    wild = R.random() < 0.25

    def gain(typical_lo, typical_hi):
        if wild and R.random() < 0.5:
            return R.choice([-1, -128, 0, 0x7FFFFFFF, -0x80000000, 70000, R.randint(-2 ** 31, 2 ** 31 - 1)])
        return R.randint(typical_lo, typical_hi)

    red_gain = gain(64, 400)
    blue_gain = gain(64, 400)
    sharpness_mode = R.choice([0, 1, 2, 3, 4, R.randint(-3, 7)])
    tone_mode = R.choice([0, 1, 2, 3, 4, 5, R.randint(-3, 8)])
    exposure_gain = (R.choice([256, 256, R.randint(100, 1024), R.randint(2000, 9000), R.randint(-600, 0)])
                     if not wild else gain(0, 3000))
    saturation = R.choice([R.randint(100, 1500), 256]) if not wild else gain(-1000, 40000)
    if R.random() < 0.3:
        params = bytes(R.getrandbits(8) for _ in range(RECORD_SIZE))
    else:
        params = plausible_params(R, red_gain, blue_gain)
    # raw frame
    r16 = s16(rows)
    nraw_rows = max(r16, 0)
    kind = R.random()
    raw = []
    base = R.randint(0, 3000)
    for y in range(nraw_rows):
        for x in range(columns):
            u = R.random()
            if kind < 0.15:
                v = R.randint(-32768, 32767) if u < 0.4 else R.randint(0, 4095)
            elif kind < 0.3:
                v = R.randint(0, 4095)
            else:
                v = base + ((x * 37 + y * 11) % 400) + R.randint(-100, 100) + (300 if (x + y) % 2 else 0)
                v = max(0, min(4095, v))
            if u < 0.01:
                v = R.randint(-32768, 32767)
            elif u < 0.02:
                v = R.choice([-5, 4096, 5000, 8191, -1])
            raw.append(v)
    stop_at = None
    if R.random() < 0.2:
        stop_at = R.randint(1, 4)
    use_cb = R.random() < 0.85 or stop_at is not None
    go_value = R.choice([1, 1, -1, 2, 0x7FFFFFFF, -0x80000000])
    return dict(rows=rows, columns=columns, red_gain=red_gain, blue_gain=blue_gain, sharpness_mode=sharpness_mode,
                tone_mode=tone_mode, exposure_gain=exposure_gain, saturation=saturation, params=params, raw=raw,
                stop_at=stop_at, use_cb=use_cb, go_value=go_value)


def out_width(case):
    """Output pixels per row."""
    return case["columns"] - 16


def out_size(case):
    """Output samples of the whole frame."""
    return max(s16(case["rows"]) - 3, 0) * out_width(case) * 3
