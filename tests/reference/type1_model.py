"""Reference model of the type-1 development (sig_proc_ex with sensor_type 1).

Each band runs separation, chroma edge suppression and smoothing, the primary matrix, the
tone curves, colour differences, luma detail, chroma attenuation, edge enhancement and the
final chroma filter over flat lists of ints (one list per plane), then writes its RGB rows.
"""
from fixed import (Context, build_tone_curve, clamp_zero_high, convert_pixel, core, hi16, i32,
                   read_arguments, s16, sign_extend32, tdiv, u16, u32, w32)


def core32(v, t):
    """Coring in 32 bits: v moved toward zero by t, 0 from -t to t."""
    if v > t:
        return w32(v - t)
    if v < w32(-t):
        return w32(v + t)
    return 0


def mul(a, b):
    return w32(a * b)


def add(*xs):
    return w32(sum(xs))


# ---------------------------------------------------------------- parameter record
def alt_block_chosen(c, p):
    """1 when the gains match one of the white-balance pairs that select the second colour block."""
    r, b = c.red_gain, c.blue_gain
    count = 0
    for k in range(8):
        off = 332 + 4 * k
        if hi16(p, off) == r and u16(p, off) == b:
            count += 1
    if hi16(p, 296) == r and u16(p, 296) == b and (u32(p, 652) & 1) == 1:
        count += 1
    return 1 if count > 0 else 0


def _interp(g, high, low, vh, vl):
    """The setting at red gain g, linear between (low, vl) and (high, vh), held outside."""
    if g >= high:
        return vh
    if g <= low:
        return vl
    num = w32(mul(w32(g - low), vh) + mul(w32(high - g), vl))
    q = float(num) / float(w32(high - low))
    return w32(int(q))


def read_params(c, p):
    c.sep_luma_mode = i32(p, 0)
    c.luma_black_level = i32(p, 4)
    c.column_phase = u32(p, 12) & 1
    c.row_phase = (u32(p, 12) >> 1) & 1
    c.clip_offset = i32(p, 20)
    c.sep_chroma_limit = i32(p, 28)
    c.colour_knee = [p[32 + k] for k in range(4)]
    c.chroma1_luma_weight = sign_extend32(u16(p, 44), 5)
    c.chroma2_luma_weight = sign_extend32(hi16(p, 44), 5)
    c.luma_step_threshold = u16(p, 48)
    c.luma_step_mode = hi16(p, 48)
    c.chroma2_step_threshold = u16(p, 52)
    c.chroma2_step_mode = hi16(p, 52)
    c.chroma_smooth_mode = i32(p, 56)
    c.red_offset = p[100]
    c.green_offset = p[101]
    c.blue_offset = p[102]
    # tone presets: list of (luma_strength, luma_shape, chroma_strength, chroma_shape)
    tp = [None] * 6

    def packed(word):
        strength = word & 0xFFF
        band = (word >> 24) & 0xFF
        weight = (word >> 12) & 0x3F
        shape = 0 if band == 0 else band * 64 - weight - 1
        return strength, shape

    ls, lsh = packed(u32(p, 108))
    cs, csh = packed(u32(p, 112))
    tp[1] = (ls, lsh, cs, csh)
    for idx, off in ((0, 256), (2, 264), (3, 272), (4, 280), (5, 288)):
        tp[idx] = (hi16(p, off), u16(p, off), hi16(p, off + 4), u16(p, off + 4))
    c.tone_preset = tp
    c.y_red_weight = i32(p, 124)
    c.y_green_weight = i32(p, 128)
    c.y_blue_weight = i32(p, 132)
    c.y_offset = i32(p, 148)
    c.cd_coring = w32(u32(p, 152) << 4)
    sp = [None] * 5
    h1 = u16(p, 156)
    c.h_detail_coring = w32(hi16(p, 156) << 2)
    v1 = u16(p, 160)
    c.v_detail_coring = w32(hi16(p, 160) << 2)
    l1 = i32(p, 164)
    sp[1] = (h1, v1, l1)
    c.luma_detail_coring = w32(u32(p, 168) << 2)
    c.chroma_dark_knee = u16(p, 172)
    c.chroma_dark_mode = hi16(p, 172)
    c.chroma_edge_threshold = u16(p, 180)
    c.chroma_edge_mode = hi16(p, 180)
    c.cr_half_knee_pos = u16(p, 184) << 4
    c.cr_half_knee_neg = hi16(p, 184) << 4
    c.sharpen_dark_knee = u16(p, 188)
    c.sharpen_dark_mode = hi16(p, 188)
    c.sharpen_bright_knee = u16(p, 192)
    c.sharpen_bright_mode = hi16(p, 192)
    c.final_chroma_mode = i32(p, 200)
    c.final_luma_mode = i32(p, 204)
    for idx, off in ((0, 428), (2, 440), (3, 452), (4, 464)):
        sp[idx] = (u16(p, off), u16(p, off + 4), u16(p, off + 8))
    c.sharpen_preset = sp

    alt = alt_block_chosen(c, p)
    blk = 556 if alt else 476
    c.chroma_bright_mode = u16(p, blk + 0)
    c.detail_bright_knee = u16(p, blk + 12)
    c.detail_bright_mode = hi16(p, blk + 12)
    c.colour_gain = [p[blk + 16 + k] for k in range(4)]
    c.chroma1_weight = [p[blk + 20 + k] for k in range(4)]
    c.chroma2_weight = [p[blk + 24 + k] for k in range(4)]
    c.red_from_luma = i32(p, blk + 28)
    c.red_from_chroma1 = i32(p, blk + 32)
    c.red_from_chroma2 = sign_extend32(i32(p, blk + 36), 10)
    c.green_from_luma = i32(p, blk + 40)
    c.green_from_chroma1 = i32(p, blk + 44)
    c.green_from_chroma2 = i32(p, blk + 48)
    c.blue_from_luma = i32(p, blk + 52)
    c.blue_from_chroma1 = sign_extend32(i32(p, blk + 56), 10)
    c.blue_from_chroma2 = i32(p, blk + 60)
    c.cb_rg_weight = sign_extend32(u16(p, blk + 64), 8)
    c.cb_bg_weight = u16(p, blk + 68)
    c.cr_rg_weight = u16(p, blk + 72)
    c.cr_bg_weight = sign_extend32(u16(p, blk + 76), 8)

    g = int(c.red_gain * 0.78125)
    c.chroma_bright_knee = _interp(g, u16(p, 636), u16(p, 640), u16(p, 476 + 4), u16(p, 556 + 4))
    c.luma_ceiling = _interp(g, u16(p, 644), u16(p, 648), u16(p, 476 + 8), u16(p, 556 + 8))


# ---------------------------------------------------------------- gain curves
# A falloff f(distance past a knee, mode) lowers the full gain 128 to g_of(f), never below 0.
def f_detail(d, m):
    return {0: 0, 1: tdiv(d, 4), 2: tdiv(d, 2), 3: d, 4: mul(2, d), 5: mul(4, d), 6: 128, 7: 128}.get(m, 0)


def f_chroma_luma(d, m):
    return {0: 0, 1: tdiv(d, 4), 2: tdiv(d, 2), 3: d, 4: mul(2, d), 5: mul(4, d), 6: mul(8, d)}.get(m, 128)


def f_chroma_edge(d, m):
    return {0: 0, 1: d, 2: mul(2, d), 3: mul(4, d), 4: mul(8, d), 5: mul(16, d)}.get(m, 128)


def f_sharpen(d, m):
    return {0: 0, 1: tdiv(d, 4), 2: tdiv(d, 2), 3: d, 4: mul(2, d), 5: mul(4, d)}.get(m, 0)


def g_of(f):
    return w32(128 - f) if f <= 128 else 0


def knee_gain(q, dark_knee, dark_mode, bright_knee, bright_mode, falloff):
    """Full gain 128 between the knees, falling off below the dark and from the bright knee."""
    if q < dark_knee:
        return g_of(falloff(w32(dark_knee - q), dark_mode))
    if q < bright_knee:
        return 128
    return g_of(falloff(w32(q - bright_knee), bright_mode))



# ---------------------------------------------------------------- separation
COLOUR = {(1, 0): 0, (1, 1): 1, (0, 1): 2, (0, 0): 3}


def colour_of(y, x, c):
    return COLOUR[((y + c.row_phase) % 2, (x + c.column_phase) % 2)]


def type1_separate(raw, c):
    W = c.plane_width
    rc = c.raw_columns
    wr = c.window_rows
    n = wr * rc
    gained = []
    for k in range(n):
        s = raw[c.raw_offset + k]
        q = s16(tdiv(mul(s, c.exposure_gain), 256))
        if q > 4095:
            q = 4095
        gained.append(q)
    pref = [0] * n
    for y in range(wr):
        base = y * rc
        for x in range(rc):
            if 2 <= x <= rc - 3:
                g = gained
                pref[base + x] = s16(tdiv(add(g[base + x - 2], g[base + x + 2], 2 * g[base + x]), 4))
            else:
                pref[base + x] = gained[base + x]
    size = c.band_rows * W
    lum = [0] * size
    c1p = [0] * size
    c2p = [0] * size
    hd = [0] * size
    vd = [0] * size
    clip = s16(c.clip_offset + 3840)
    for i in range(c.band_rows):
        for j in range(W):
            v = [[0] * 4 for _ in range(4)]
            b2 = [[0] * 4 for _ in range(4)]
            for r in range(4):
                for cc in range(4):
                    idx = (i + r) * rc + j + cc
                    k = colour_of(i + r, j + cc, c)
                    vv = s16(tdiv(mul(gained[idx], c.colour_gain[k]), 128))
                    if vv > clip:
                        vv = clip
                    v[r][cc] = vv
                    b2[r][cc] = pref[idx]
            J = s16(v[1][1] + v[1][2] + v[2][1] + v[2][2])
            Ks = s16(v[1][0] + v[1][3] + v[2][0] + v[2][3])
            Ws = s16(v[0][1] + v[0][2] + v[3][1] + v[3][2])
            m = c.sep_luma_mode
            if m == 1:
                L = tdiv(add(mul(7, J), Ks), 8)
            elif m == 2:
                L = tdiv(add(mul(3, J), Ks), 4)
            elif m == 3:
                L = tdiv(add(Ws, mul(6, J), Ks), 8)
            elif m == 4:
                L = tdiv(add(Ws, mul(2, J), Ks), 4)
            else:
                L = J
            luma = s16(L - c.luma_black_level)
            if luma < 0:
                luma = 0
            Y2 = tdiv(v[1][1] + v[1][2] + v[2][1] + v[2][2], 2)
            M = s16(Y2 - tdiv(v[1][0] + v[1][3] + v[2][0] + v[2][3], 2))
            N = s16(Y2 - tdiv(v[0][1] + v[0][2] + v[3][1] + v[3][2], 2))
            M = max(-2048, min(2047, M))
            N = max(-2048, min(2047, N))
            t = tdiv(J, 16)
            if t < c.detail_bright_knee:
                a = 128
            else:
                a = g_of(f_detail(w32(t - c.detail_bright_knee), c.detail_bright_mode))
            hdet = s16(tdiv(mul(M, a), 128))
            vdet = s16(tdiv(mul(N, a), 128))
            e = [0] * 4
            for rr in (1, 2):
                for cc in (1, 2):
                    k = colour_of(i + rr, j + cc, c)
                    ro = 3 if rr == 1 else 0
                    ek = s16(tdiv(add(mul(3, b2[rr][cc]), b2[ro][cc]), 4))
                    knee = s16(add(mul(c.colour_knee[k], 8), 2055))
                    if ek > knee:
                        ek = tdiv(knee + ek, 2)
                    e[k] = ek
            w1, w2 = c.chroma1_weight, c.chroma2_weight
            c1 = add(
                tdiv(add(mul(w1[0], e[0]), -mul(w1[1], e[1]), mul(w1[2], e[2]), -mul(w1[3], e[3])), 16),
                tdiv(mul(c.chroma1_luma_weight, J), 512),
            )
            c2 = add(
                tdiv(add(mul(w2[0], e[0]), -mul(w2[1], e[1]), -mul(w2[2], e[2]), mul(w2[3], e[3])), 16),
                tdiv(mul(c.chroma2_luma_weight, J), 512),
            )
            lim = c.sep_chroma_limit
            nlim = w32(-lim)
            out = []
            for cv in (c1, c2):
                cv = s16(cv)
                # upper bound first, then lower: with a negative limit every value ends at -limit
                if cv > lim:
                    cv = lim
                if cv < nlim:
                    cv = nlim
                out.append(s16(cv))
            p = i * W + j
            lum[p] = luma
            c1p[p] = out[0]
            c2p[p] = out[1]
            hd[p] = hdet
            vd[p] = vdet
    return lum, c1p, c2p, hd, vd


# ---------------------------------------------------------------- chroma edge suppression and smoothing
def gain24(d, t, m):
    return 128 if d < t else g_of(f_chroma_edge(w32(d - t), m))


def type1_chroma_edge_suppress(T, C1, C2, c):
    W = c.plane_width
    H = c.band_rows
    A = [0] * (W * H)
    B = [0] * (W * H)
    for i in range(H):
        o = i * W
        for j in range(W):
            if j == 0 or j == W - 1:
                d = 0
            else:
                d = max(abs(tdiv(C2[o + j], 8) - tdiv(C2[o + j - 1], 8)),
                        abs(tdiv(C2[o + j + 1], 8) - tdiv(C2[o + j], 8)))
            g1 = gain24(d, c.chroma2_step_threshold, c.chroma2_step_mode)
            B[o + j] = s16(tdiv(mul(g1, C2[o + j]), 128))
    newC2 = list(C2)
    for i in range(H):
        o = i * W
        for j in range(W):
            if j == 0 or j == W - 1:
                s1 = C1[o + j]
                sB = B[o + j]
            else:
                s1 = tdiv(C1[o + j - 1] + 2 * C1[o + j] + C1[o + j + 1], 4)
                sB = tdiv(B[o + j - 1] + 2 * B[o + j] + B[o + j + 1], 4)
            if j < 2 or j > W - 3:
                d = 0
            else:
                d = max(abs(tdiv(T[o + j], 32) - tdiv(T[o + j - 2], 32)),
                        abs(tdiv(T[o + j], 32) - tdiv(T[o + j + 2], 32)))
            g2 = gain24(d, c.luma_step_threshold, c.luma_step_mode)
            A[o + j] = s16(tdiv(mul(g2, s1), 128))
            newC2[o + j] = s16(tdiv(mul(g2, sB), 128))
    return A, newC2


def type1_chroma_smooth(C1, C2, c):
    W = c.plane_width
    H = c.band_rows
    m = c.chroma_smooth_mode
    res = []
    for P in (C1, C2):
        o2 = list(P)
        for i in range(H):
            o = i * W
            for j in range(2, W - 2):
                cj = lambda d: P[o + j + d]
                if m == 0:
                    r = cj(0)
                elif m == 1:
                    r = tdiv(cj(0) + cj(1), 2)
                elif m == 2:
                    r = tdiv(cj(-1) + 2 * cj(0) + cj(1), 4)
                else:
                    r = tdiv(tdiv(cj(-2) + 2 * cj(-1) + cj(0), 4) + tdiv(cj(0) + 2 * cj(1) + cj(2), 4), 2)
                o2[o + j] = s16(r)
        res.append(o2)
    return res[0], res[1]


# ---------------------------------------------------------------- primary matrix
def type1_primary_matrix(T, Mp, Lp, c):
    n = c.plane_width * c.band_rows
    R = [0] * n
    G = [0] * n
    Bp = [0] * n
    for idx in range(n):
        t, m, l = T[idx], Mp[idx], Lp[idx]
        s = add(tdiv(mul(t, c.red_from_luma), 256), tdiv(mul(m, c.red_from_chroma1), 128),
                tdiv(mul(l, c.red_from_chroma2), 128))
        h = tdiv(s, 2)
        r = s16(h - c.red_offset)
        R[idx] = clamp_zero_high(tdiv(mul(r, c.red_gain), 128), 4095)
        s = w32(tdiv(mul(t, c.green_from_luma), 256) - tdiv(mul(m, c.green_from_chroma1), 128)
                - tdiv(mul(l, c.green_from_chroma2), 128))
        G[idx] = clamp_zero_high(w32(tdiv(s, 2) - c.green_offset), 4095)
        s = add(tdiv(mul(t, c.blue_from_luma), 256), tdiv(mul(m, c.blue_from_chroma1), 128),
                tdiv(mul(l, c.blue_from_chroma2), 128))
        b = s16(tdiv(s, 2) - c.blue_offset)
        Bp[idx] = clamp_zero_high(tdiv(mul(b, c.blue_gain), 128), 4095)
    return R, G, Bp


# ---------------------------------------------------------------- tone curves
def type1_tone_curves(R, G, B, c):
    tm = c.tone_mode
    p = c.tone_preset[tm] if 1 <= tm <= 5 else c.tone_preset[0]
    cr, cg, cb = list(R), list(G), list(B)
    lt = build_tone_curve(float(p[0]) * (1.0 / 64.0), p[1], 4095.0)
    ct = build_tone_curve(float(p[2]) * (1.0 / 64.0), p[3], 4095.0)
    R = [clamp_zero_high(lt[v], 4095) for v in R]
    G = [clamp_zero_high(lt[v], 4095) for v in G]
    B = [clamp_zero_high(lt[v], 4095) for v in B]
    cr = [clamp_zero_high(ct[v], 4095) for v in cr]
    cg = [clamp_zero_high(ct[v], 4095) for v in cg]
    cb = [clamp_zero_high(ct[v], 4095) for v in cb]
    return R, G, B, cr, cg, cb


# ---------------------------------------------------------------- colour differences
def type1_colour_difference(R, G, B, cR, cG, cB, c):
    n = c.plane_width * c.band_rows
    Y = [0] * n
    Cb = [0] * n
    Cr = [0] * n
    cc = c.cd_coring
    for i in range(n):
        s = add(mul(R[i], c.y_red_weight), mul(G[i], c.y_green_weight), mul(B[i], c.y_blue_weight))
        y = w32(tdiv(s, 1024) - c.y_offset)
        Y[i] = 4095 if y > 4095 else s16(y)
        dR = cR[i] - cG[i]
        dB = cB[i] - cG[i]
        vals = []
        for wr, wb in ((c.cb_rg_weight, c.cb_bg_weight), (c.cr_rg_weight, c.cr_bg_weight)):
            v = core32(tdiv(mul(add(mul(wr, dR), mul(wb, dB)), c.saturation), 32768), cc)
            v = max(-2048, min(2047, v))
            vals.append(v)
        Cb[i], Cr[i] = vals
    return Y, Cb, Cr


# ---------------------------------------------------------------- luma detail, chroma attenuation, edge enhancement
def type1_luma_detail(Y, c):
    W = c.plane_width
    H = c.band_rows
    D = [0] * (W * H)
    E = [0] * (W * H)
    cc = c.luma_detail_coring
    for i in range(H):
        o = i * W
        for j in range(1, W - 1):
            s = s16(2 * Y[o + j] - Y[o + j + 1] - Y[o + j - 1])
            s = max(-2047, min(2047, s))
            E[o + j] = abs(s) // 4
            D[o + j] = s16(core32(s, cc))
    return D, E


def type1_chroma_attenuate(Y, Cb, Cr, E, c):
    n = c.plane_width * c.band_rows
    Cb2 = [0] * n
    Cr2o = [0] * n
    for i in range(n):
        q = s16(tdiv(Y[i], 4))
        g1 = knee_gain(q, c.chroma_dark_knee, c.chroma_dark_mode, c.chroma_bright_knee, c.chroma_bright_mode,
                       f_chroma_luma)
        cb1 = s16(tdiv(mul(Cb[i], g1), 128))
        cr1 = s16(tdiv(mul(Cr[i], g1), 128))
        if cr1 > c.cr_half_knee_pos:
            cr2 = tdiv(add(cr1, c.cr_half_knee_pos), 2)
        elif cr1 < w32(-c.cr_half_knee_neg):
            cr2 = tdiv(w32(cr1 - c.cr_half_knee_neg), 2)
        else:
            cr2 = cr1
        cr2 = s16(cr2)
        e = E[i]
        if e < c.chroma_edge_threshold:
            g2 = 128
        else:
            d = w32(e - c.chroma_edge_threshold)
            g2 = g_of(f_chroma_edge(d, c.chroma_edge_mode))
        Cb2[i] = s16(tdiv(mul(cb1, g2), 128))
        Cr2o[i] = s16(tdiv(mul(cr2, g2), 128))
    return Cb2, Cr2o


def type1_edge_enhance(Y, Hd, Vd, D, c):
    sm = c.sharpness_mode
    p = c.sharpen_preset[sm] if 1 <= sm <= 4 else c.sharpen_preset[0]
    ceiling = add(mul(c.luma_ceiling, 32), 3615)
    n = c.plane_width * c.band_rows
    out = [0] * n
    for i in range(n):
        t1 = s16(tdiv(mul(p[0], core(Hd[i], c.h_detail_coring)), 16))
        t2 = s16(tdiv(mul(p[1], core(Vd[i], c.v_detail_coring)), 16))
        t3 = s16(tdiv(mul(p[2], D[i]), 16))
        e = t1 + t2 + t3
        e = max(-4096, min(4095, e))
        y = Y[i]
        if y > ceiling:
            y = s16(ceiling)
        q = tdiv(y, 4)
        g = knee_gain(q, c.sharpen_dark_knee, c.sharpen_dark_mode, c.sharpen_bright_knee, c.sharpen_bright_mode,
                      f_sharpen)
        r = s16(add(tdiv(mul(g, e), 128), y))
        out[i] = 4095 if r > 4095 else (0 if r < 0 else r)
    return out


# ---------------------------------------------------------------- final chroma filter
def type1_final_chroma_filter(Y, Cb, Cr, c):
    W = c.plane_width
    H = c.band_rows
    Yo = list(Y)
    if c.final_luma_mode == 1:
        for i in range(H):
            o = i * W
            for j in range(1, W - 1):
                Yo[o + j] = tdiv(Y[o + j] + Y[o + j + 1], 2)
    m = c.final_chroma_mode
    res = []
    for P in (Cb, Cr):
        o2 = list(P)
        if 1 <= m <= 5:
            for i in range(H):
                o = i * W
                for j in range(2, W - 2):
                    q = lambda d: P[o + j + d]
                    if m == 1:
                        r = tdiv(q(0) + q(1), 2)
                    elif m == 2:
                        r = tdiv(q(-1) + 2 * q(0) + q(1), 4)
                    elif m == 3:
                        r = tdiv(tdiv(q(0) + 2 * q(1) + q(2), 4) + tdiv(2 * q(-1) + 2 * q(0), 4), 2)
                    elif m == 4:
                        r = tdiv(q(-1) + q(0) + q(1) + q(2), 4)
                    else:
                        r = tdiv(tdiv(q(-2) + 2 * q(-1) + q(0), 4) + tdiv(q(0) + 2 * q(1) + q(2), 4), 2)
                    o2[o + j] = s16(r)
        res.append(o2)
    return Yo, res[0], res[1]


# ---------------------------------------------------------------- output
def type1_output(Y, Cb, Cr, out, c):
    for i in range(c.band_rows):
        for x in range(c.out_width):
            p = i * c.plane_width + x + 6
            o = c.out_offset + 3 * (i * c.out_width + x)
            out[o:o + 3] = convert_pixel(Y[p], Cb[p], Cr[p])


# ---------------------------------------------------------------- driver
def process_band(raw, out, c):
    lum, c1, c2, hd, vd = type1_separate(raw, c)
    c1, c2 = type1_chroma_edge_suppress(lum, c1, c2, c)
    c1, c2 = type1_chroma_smooth(c1, c2, c)
    R, G, B = type1_primary_matrix(lum, c1, c2, c)
    R, G, B, cR, cG, cB = type1_tone_curves(R, G, B, c)
    Y, Cb, Cr = type1_colour_difference(R, G, B, cR, cG, cB, c)
    D, E = type1_luma_detail(Y, c)
    Cb, Cr = type1_chroma_attenuate(Y, Cb, Cr, E, c)
    Y = type1_edge_enhance(Y, hd, vd, D, c)
    Y, Cb, Cr = type1_final_chroma_filter(Y, Cb, Cr, c)
    type1_output(Y, Cb, Cr, out, c)


def develop(raw, rows, columns, red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain,
            saturation, params, progress, out):
    """raw: list of int16 values; params: the 656-byte record; out: list, written in place.
    progress: None or callable(done, total) -> int. Returns 1, or 0 when progress stopped it."""
    c = Context()
    columns16 = s16(columns)
    c.raw_columns = columns16
    c.plane_width = s16(columns16 - 4)
    c.out_width = s16(columns16 - 16)
    c.window_rows = 13
    c.band_rows = 10
    read_arguments(c, red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain, saturation)
    read_params(c, params)
    total = s16(rows) - 3
    full = tdiv(total, 10)
    rest = total - full * 10
    # an even band height keeps the colour phase of the mosaic from band to band
    phase_step = c.band_rows % 2
    for k in range(full):
        c.raw_offset = w32(k * c.band_rows * c.raw_columns)
        c.out_offset = w32(k * c.band_rows * c.out_width * 3)
        process_band(raw, out, c)
        if progress is not None and progress((k + 1) * c.band_rows, total) == 0:
            return 0
        c.row_phase ^= phase_step
    if rest > 0:
        c.out_offset = w32(full * 10 * c.out_width * 3)
        c.raw_offset = w32(full * 10 * c.raw_columns)
        c.band_rows = rest
        c.window_rows = rest + 3
        process_band(raw, out, c)
        if progress is not None and progress(full * 10 + rest, total) == 0:
            return 0
    return 1
