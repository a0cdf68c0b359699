"""Random type-2 cases: frames, 1536-byte records and scalar arguments, mostly plausible,
some wild, a few with 16-bit settings on boundaries. Each case is fixed by (seed, index)."""
import random
import struct

import type2_model as model  # the model these cases are checked against
from fixed import s16, tdiv, w32

SENSOR_TYPE = 2
RECORD_SIZE = 1536


def put16(p, off, v):
    struct.pack_into("<H", p, off, v & 0xFFFF)


def put_word(p, off, v):
    struct.pack_into("<I", p, off, v & 0xFFFFFFFF)


def put_fields(p, off, fields, R=None, junk=False):
    """fields: list of (bit position, width, value)."""
    w = R.getrandbits(32) if junk else 0
    for pos, width, v in fields:
        mask = ((1 << width) - 1) << pos
        w = (w & ~mask) | ((v << pos) & mask)
    put_word(p, off, w)


STRESS_OFFSETS = [14, 16, 28, 36, 64, 66, 68, 70, 72, 84, 92, 192, 196, 200, 212, 220, 224, 228] + \
    list(range(408, 496, 2)) + list(range(520, 528, 2)) + [532, 534] + list(range(708, 720, 2)) + \
    list(range(1408, 1536, 2))
SPECIAL16 = [-1, -32768, 32767, 100, 8192, -8192, 16384, 24576, -24576, 0x4000 - 1, 2048, -2048, 1024, 4096]


def wild16(R, lo, hi, p=0.1):
    if R.random() < p:
        return R.choice(SPECIAL16 + [R.randint(-32768, 32767)] * 4)
    return R.randint(lo, hi)


def curve_points(R):
    xs = [0] + [128 * s for s in range(1, 9)] + [1024 + 256 * (s - 8) for s in range(9, 20)] + [3968, 4096]
    kind = R.random()
    pts = []
    for s in range(1, 22):
        ident = xs[s] // 4
        if kind < 0.4:
            v = ident
        elif kind < 0.8:
            v = ident + R.randint(-40, 40)
        else:
            v = R.randint(0, 1023)
        pts.append(max(0, min(1023, v)) if s < 21 else v)
    if R.random() < 0.1:
        pts[20] = R.randint(-32768, 32767)
    return pts


def put_curve(p, off, off21, pts, R):
    for k in range(10):
        put_fields(p, off + 4 * k, [(0, 10, pts[2 * k]), (16, 10, pts[2 * k + 1])], R, R.random() < 0.2)
    put16(p, off21, pts[20])


def plausible_params(R, red_gain):
    p = bytearray(R.getrandbits(8) for _ in range(RECORD_SIZE)) if R.random() < 0.3 else bytearray(RECORD_SIZE)
    version = R.choice([0, 1, 2, 2, 3, 3, 3, 4, -1, R.randint(-32768, 32767)])
    put16(p, 720, version)
    for k in range(4):
        p[8 + k] = R.choice([0, R.randint(0, 64), R.randint(0, 255)])
    put16(p, 14, R.choice([512, R.randint(300, 900), wild16(R, 0, 2000, 0.2)]))
    put16(p, 16, R.choice([512, R.randint(300, 900), wild16(R, 0, 2000, 0.2)]))
    put_fields(p, 20, [(0, 1, R.getrandbits(1)), (1, 1, R.getrandbits(1))], R, R.random() < 0.3)
    for k in range(3):
        p[24 + k] = R.choice([0, 0, R.randint(0, 30), R.randint(0, 255)])
    put16(p, 28, R.choice([4095, 4095, R.randint(1000, 4095), R.choice([-5, 5000, 40000, 0, 4096, 32767])]))
    put_fields(p, 32, [(0, 7, R.randint(0, 127)), (12, 6, R.randint(0, 63)),
                       (24, 8, R.choice([0, 1, 2, 3, R.randint(0, 255)]))], R, R.random() < 0.3)
    put16(p, 36, R.choice([0, 1, 1, R.randint(-3, 5)]))
    put_fields(p, 56, [(0, 1, R.getrandbits(1)), (1, 1, R.getrandbits(1))], R, R.random() < 0.3)
    for off in (64, 66, 68, 70):
        put16(p, off, R.choice([0, R.randint(1, 60), R.randint(0, 600), wild16(R, -5, 5, 0.3)]))
    if R.random() < 0.3:
        for off in (64, 66, 68, 70):
            put16(p, off, 0)
    put16(p, 72, R.choice([0, 1, 1, R.randint(-2, 3)]))
    p[76] = R.randint(0, 255) if R.random() < 0.3 else R.randint(0, 40)
    p[78] = R.randint(0, 255) if R.random() < 0.3 else R.randint(0, 32)
    put_fields(p, 80, [(0, 10, R.randint(0, 1023) if R.random() < 0.3 else R.randint(0, 100)),
                       (16, 5, R.randint(0, 31))], R, R.random() < 0.3)
    put16(p, 84, R.choice([16, R.randint(0, 31), wild16(R, 0, 31, 0.3)]))
    put_fields(p, 88, [(0, 9, R.randint(0, 511) if R.random() < 0.3 else R.randint(0, 100)),
                       (16, 4, R.randint(0, 15))], R, R.random() < 0.3)
    put16(p, 92, R.choice([0, 0, R.randint(1, 32), R.randint(1, 60), wild16(R, -40, 40, 0.3)]))
    put_fields(p, 96, [(0, 4, R.randint(0, 15)), (8, 4, R.randint(0, 15)), (16, 5, R.randint(0, 31))], R,
               R.random() < 0.3)
    put_curve(p, 100, 224, curve_points(R), R)
    put_curve(p, 140, 228, curve_points(R), R)
    diag = lambda: R.choice([128, R.randint(100, 200), R.randint(0, 255)])
    off8 = lambda: R.choice([0, R.randint(-30, 30), R.randint(-128, 127)]) & 0xFF
    p[180], p[181], p[182] = diag(), off8(), off8()
    p[184], p[185], p[186] = off8(), diag(), off8()
    p[188], p[189], p[190] = off8(), off8(), diag()
    put16(p, 192, R.choice([306, R.randint(0, 1024), wild16(R, -2000, 2000, 0.3)]))
    put16(p, 196, R.choice([601, R.randint(0, 1024), wild16(R, -2000, 2000, 0.3)]))
    put16(p, 200, R.choice([117, R.randint(0, 1024), wild16(R, -2000, 2000, 0.3)]))
    put_fields(p, 204, [(0, 13, R.choice([(-87) & 0x3FF, R.randint(0, 8191)])),
                        (16, 13, R.choice([256, R.randint(0, 600), R.randint(0, 8191)]))], R, R.random() < 0.3)
    put_fields(p, 208, [(0, 13, R.choice([256, R.randint(0, 600), R.randint(0, 8191)])),
                        (16, 13, R.choice([(-41) & 0x3FF, R.randint(0, 8191)]))], R, R.random() < 0.3)
    put16(p, 212, R.choice([0, R.randint(-20, 20), wild16(R, -2000, 2000, 0.3)]))
    put16(p, 220, R.choice([0, R.randint(0, 8), wild16(R, -20, 100, 0.3)]))
    put_fields(p, 232, [(0, 9, R.choice([511, R.randint(0, 100), R.randint(0, 511)])), (16, 5, R.randint(0, 31))],
               R, R.random() < 0.3)
    # custom sharpness and fixed edge / chroma fields
    for off in (408, 412, 420):
        put16(p, off, R.choice([R.randint(0, 63), wild16(R, 0, 200, 0.3)]))
        put16(p, off + 2, R.choice([R.randint(0, 10), wild16(R, 0, 63, 0.3)]))
    put16(p, 416, R.choice([0, R.randint(0, 64), wild16(R, -64, 200, 0.3)]))
    put16(p, 418, R.choice([0, R.randint(0, 10), wild16(R, -10, 100, 0.3)]))
    put16(p, 424, R.choice([0, R.randint(0, 200), wild16(R, -100, 1100, 0.3)]))
    put16(p, 426, R.choice([R.randint(0, 6), R.randint(-1, 8)]))
    put16(p, 432, R.choice([R.randint(0, 200), wild16(R, -100, 1100, 0.3)]))
    put16(p, 434, R.choice([R.randint(0, 5), R.randint(-1, 7)]))
    put16(p, 436, R.choice([0, R.randint(0, 200), wild16(R, -100, 1100, 0.3)]))
    put16(p, 438, R.choice([R.randint(0, 5), R.randint(-1, 7)]))
    put16(p, 440, R.choice([1023, R.randint(700, 1023), wild16(R, -100, 1100, 0.3)]))
    put16(p, 442, R.choice([R.randint(0, 5), R.randint(-1, 7)]))
    put16(p, 444, R.choice([15, R.randint(0, 15), wild16(R, -200, 200, 0.3)]))
    put16(p, 448, R.choice([R.randint(0, 5), R.randint(-1, 7)]))
    for off in (452, 460, 468):
        put16(p, off, R.choice([R.randint(0, 500), wild16(R, -100, 3000, 0.3)]))
        put16(p, off + 2, R.choice([8, R.randint(0, 16), wild16(R, -16, 64, 0.3)]))
        put16(p, off + 4, R.choice([R.randint(0, 500), wild16(R, -100, 3000, 0.3)]))
        put16(p, off + 6, R.choice([8, R.randint(0, 16), wild16(R, -16, 64, 0.3)]))
    put16(p, 476, R.choice([R.randint(0, 16), R.randint(-8, 40)]))
    put16(p, 480, R.choice([0, 1, R.randint(-1, 3)]))
    put_fields(p, 484, [(0, 1, R.getrandbits(1) if R.random() < 0.3 else 0)], R, R.random() < 0.3)
    put16(p, 488, R.choice([255, R.randint(0, 300), wild16(R, -100, 9000, 0.3)]))
    put16(p, 490, R.choice([255, R.randint(0, 300), wild16(R, -100, 9000, 0.3)]))
    put16(p, 492, R.choice([0, R.randint(-10, 10), wild16(R, -200, 200, 0.3)]))
    put16(p, 494, R.choice([0, R.randint(-10, 10), wild16(R, -200, 200, 0.3)]))
    # filter block
    put16(p, 496, R.choice([1, 1, 0, 2, R.randint(-3, 3)]))
    if R.random() < 0.5:
        lh = [R.randint(-8, 20) for _ in range(6)]
        lv = [R.randint(-8, 20) for _ in range(4)]
    else:
        lh = [R.randint(-32, 31) for _ in range(6)]
        lv = [R.randint(-32, 31) for _ in range(4)]
    put_fields(p, 500, [(0, 6, lh[0] & 63), (8, 6, lh[1] & 63), (16, 6, lh[2] & 63)], R, R.random() < 0.3)
    put_fields(p, 504, [(0, 6, lh[3] & 63), (8, 6, lh[4] & 63), (16, 6, lh[5] & 63)], R, R.random() < 0.3)
    put_fields(p, 508, [(0, 6, lv[0] & 63), (8, 6, lv[1] & 63), (16, 6, lv[2] & 63), (24, 6, lv[3] & 63)], R,
               R.random() < 0.3)
    put_fields(p, 512, [(a, 4, R.randint(0, 15)) for a in (0, 8, 16)], R, R.random() < 0.3)
    put_fields(p, 516, [(a, 4, R.randint(0, 15)) for a in (0, 8, 16, 24)], R, R.random() < 0.3)
    for off in (520, 522):
        put16(p, off, R.choice([0, R.randint(0, 6), R.randint(0, 14), wild16(R, -3, 20, 0.4)]))
    for off in (524, 526):
        put16(p, off, R.choice([0, 1, R.randint(0, 6), R.randint(0, 31), wild16(R, -3, 40, 0.4)]))
    put16(p, 532, R.choice([R.randint(0, 4), R.randint(-1, 6)]))
    put16(p, 534, R.choice([R.randint(0, 2), R.randint(-1, 4)]))
    # custom second sharpness block
    for off in (708, 712):
        put16(p, off, R.choice([R.randint(0, 200), wild16(R, -100, 3000, 0.3)]))
        put16(p, off + 2, R.choice([8, R.randint(0, 16), wild16(R, -16, 64, 0.3)]))
    put16(p, 716, R.choice([255, R.randint(0, 300), wild16(R, -100, 9000, 0.3)]))
    put16(p, 718, R.choice([255, R.randint(0, 300), wild16(R, -100, 9000, 0.3)]))
    # tone presets
    for G in (768, 864, 960, 1056, 1152):
        put16(p, G, R.choice([0, 64, R.randint(0, 128), wild16(R, -64, 400, 0.3)]))
        put16(p, G + 4, R.choice([0, R.randint(1, 130), R.randint(-70, 200), wild16(R, 0, 0, 0.3)]))
        put_curve(p, G + 8, G + 48, curve_points(R), R)
        put_curve(p, G + 52, G + 92, curve_points(R), R)
    # sharpness presets
    for b in range(4):
        f = 1408 + 12 * b
        for k in range(3):
            put16(p, f + 4 * k, R.choice([R.randint(0, 63), wild16(R, 0, 200, 0.3)]))
            put16(p, f + 4 * k + 2, R.choice([R.randint(0, 10), wild16(R, 0, 63, 0.3)]))
        s2 = 1488 + 12 * b
        if s2 + 12 <= 1536:
            for k in range(2):
                put16(p, s2 + 4 * k, R.choice([R.randint(0, 200), wild16(R, -100, 3000, 0.3)]))
                put16(p, s2 + 4 * k + 2, R.choice([8, R.randint(0, 16), wild16(R, -16, 64, 0.3)]))
            put16(p, s2 + 8, R.choice([255, R.randint(0, 300), wild16(R, -100, 9000, 0.3)]))
            put16(p, s2 + 10, R.choice([255, R.randint(0, 300), wild16(R, -100, 9000, 0.3)]))
    # adjustments (these overlap the fourth sharpness preset's first block)
    if R.random() < 0.7:
        for off in (1456, 1458, 1462):
            put16(p, off, R.choice([100, 100, R.randint(0, 200), wild16(R, -100, 300, 0.3)]))
        for off in (1460, 1464, 1466, 1468, 1470):
            put16(p, off, R.choice([0, 0, R.randint(-10, 10), wild16(R, -100, 100, 0.3)]))
    put16(p, 1472, R.choice([R.randint(0, 6), R.randint(-1, 8)]))
    put16(p, 1474, R.choice([R.randint(0, 6), R.randint(-1, 8)]))
    ref = R.choice([0, 256, R.randint(100, 600), wild16(R, -300, 300, 0.3)])
    put16(p, 1484, ref)
    if R.random() < 0.5 and ref != 0:
        U = s16(tdiv(w32(100 * red_gain), s16(ref)))
    else:
        U = 100
    lo = U - R.randint(-20, 40)
    hi = lo + R.choice([0, R.randint(1, 80), R.randint(-20, 80)])
    put16(p, 1476, lo)
    put16(p, 1478, hi)
    put16(p, 1480, R.choice([R.randint(0, 1023), wild16(R, -2000, 2000, 0.3)]))
    put16(p, 1482, R.choice([R.randint(0, 1023), wild16(R, -2000, 2000, 0.3)]))
    return bytes(p)


def gen_case(seed, index):
    R = random.Random(seed * 1000003 + index)
    u = R.random()
    if u < 0.06:
        rows = R.randint(6, 14)
    elif u < 0.08:
        rows = R.choice([0, 1, 5, -3, 65536 + R.randint(15, 30), 65536 * 3 + R.randint(6, 30)])
    else:
        rows = R.randint(15, 45)
    columns = 2 * R.randint(9, 32)
    if R.random() < 0.02:
        columns += 65536
    elif R.random() < 0.02:
        columns = R.choice([17, 19, 35, 16, 10, 0, -18, 65535, 32768 + 18])
    wild = R.random() < 0.25

    def gain(lo, hi):
        if wild and R.random() < 0.5:
            return R.choice([-1, -256, 0, 0x7FFFFFFF, -0x80000000, 65536 + R.randint(0, 600),
                             R.randint(-2 ** 31, 2 ** 31 - 1), R.randint(-40000, 40000)])
        return R.randint(lo, hi)

    red_gain = gain(150, 700)
    blue_gain = gain(150, 700)
    sharpness_mode = R.choice([0, 1, 2, 3, 4, R.randint(-3, 7), R.randint(-2 ** 31, 2 ** 31 - 1)])
    tone_mode = R.choice([0, 1, 2, 3, 4, 5, R.randint(-3, 8), R.randint(-2 ** 31, 2 ** 31 - 1)])
    exposure_gain = (R.choice([256, 256, R.randint(100, 1024), R.randint(2000, 9000), R.randint(-600, 0)])
                     if not wild else gain(0, 3000))
    saturation = R.choice([R.randint(0, 600), 256]) if not wild else gain(-1000, 40000)
    if R.random() < 0.2:
        params = bytes(R.getrandbits(8) for _ in range(RECORD_SIZE))
    else:
        params = plausible_params(R, red_gain)
        if R.random() < 0.2:
            # stress: a handful of 16-bit settings at values that wrap or sit on a boundary
            p = bytearray(params)
            for _ in range(R.randint(1, 8)):
                off = R.choice(STRESS_OFFSETS)
                put16(p, off, R.choice(SPECIAL16 + [0, 1, 2, 7, 8, 15, 16, 17, 63, 64, 127, 128, 129, 511, 4095]))
            params = bytes(p)
    r16 = s16(rows)
    c16 = s16(columns)
    nraw = max(r16, 0) * max(c16, 0)
    kind = R.random()
    raw = []
    base = R.randint(0, 3000)
    amp = R.choice([20, 100, 400, 1500])
    for n in range(nraw):
        y, x = divmod(n, c16)
        u = R.random()
        if kind < 0.15:
            v = R.randint(-32768, 32767) if u < 0.3 else R.randint(0, 4095)
        elif kind < 0.35:
            v = R.randint(0, 4095)
        else:
            v = base + ((x * 37 + y * 11) % amp) + R.randint(-50, 50) + (300 if (x + y) % 2 else 0) \
                + (200 if x % 2 else 0)
            v = max(0, min(4095, v))
        if u < 0.005:
            v = R.randint(-32768, 32767)
        elif u < 0.01:
            v = R.choice([-5, 4096, 5000, 8191, -1])
        raw.append(v)
    stop_at = R.randint(1, 5) if R.random() < 0.15 else None
    use_cb = R.random() < 0.85 or stop_at is not None
    return dict(rows=rows, columns=columns, red_gain=red_gain, blue_gain=blue_gain, sharpness_mode=sharpness_mode,
                tone_mode=tone_mode, exposure_gain=exposure_gain, saturation=saturation, params=params, raw=raw,
                stop_at=stop_at, use_cb=use_cb)


def out_width(case):
    """Output pixels per row."""
    return max(s16(case["columns"]) - 16, 0)


def out_size(case):
    """Output samples of the whole frame."""
    return max(s16(case["rows"]) - 5, 0) * out_width(case) * 3
