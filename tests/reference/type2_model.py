"""Reference model of the type-2 development (sig_proc_ex with sensor_type 2).

Each band runs input gain and linearisation, the optional raw pre-filter, demosaic, the
optional median, colour blend, tone curves, colour differences, the edge signal, chroma
attenuation and curves, edge enhancement, the chroma pre-filter and the final filters over
flat lists of ints (one list per plane), then writes its RGB rows.
"""
from fixed import (Context, build_tone_curve, clamp_range, convert_pixel, core, i16, read_arguments, s16, sar,
                   sign_extend, tdiv, u32, w32)


# ------------------------------------------------------------------ record
def bits(word, a, b):
    return (word >> a) & ((1 << (b - a + 1)) - 1)


def type2_read_params(c, p):
    ver = i16(p, 720)
    c.params_version = ver
    if ver > 2:
        c.hv_detail_attenuation = i16(p, 36)
        c.prefilter_mode = i16(p, 72)
        c.directional_threshold = p[76]
        c.directional_slope = p[78]
        w = u32(p, 232)
        c.false_colour_threshold = bits(w, 0, 8)
        c.false_colour_slope = bits(w, 16, 20)
        c.chroma_offset_only = bits(u32(p, 484), 0, 0)
    else:
        c.hv_detail_attenuation = 0
        c.prefilter_mode = 0
        c.directional_threshold = 0
        c.directional_slope = 0
        c.false_colour_threshold = 511
        c.false_colour_slope = 0
        c.chroma_offset_only = 0
    c.black_level = [p[8], p[9], p[10], p[11]]
    c.post_offset_0 = p[24]
    c.post_offset_12 = p[25]
    c.post_offset_3 = p[26]
    c.wb_gain = [s16(c.red_gain), i16(p, 14), i16(p, 16), s16(c.blue_gain)]
    w = u32(p, 20)
    c.raw_column_phase = bits(w, 0, 0)
    c.raw_row_phase = bits(w, 1, 1)
    c.white_level = clamp_range(i16(p, 28), 4095, 0)  # clamped when read
    w = u32(p, 56)
    c.demosaic_column_phase = bits(w, 0, 0)
    c.demosaic_row_phase = bits(w, 1, 1)
    c.luma_median_detail_limit = i16(p, 64)
    c.chroma_median_detail_limit = i16(p, 66)
    c.luma_median_deviation_limit = i16(p, 68)
    c.chroma_median_deviation_limit = i16(p, 70)
    w = u32(p, 80)
    c.texture_threshold = bits(w, 0, 9)
    c.texture_slope = bits(w, 16, 20)
    c.flat_detail_gain = i16(p, 84)
    w = u32(p, 88)
    c.median_edge_threshold = bits(w, 0, 8)
    c.median_edge_slope = bits(w, 16, 19)
    c.prefilter_strength = i16(p, 92)
    w = u32(p, 96)
    c.red_detail_gain = bits(w, 0, 3)
    c.blue_detail_gain = bits(w, 8, 11)
    c.detail_coring = bits(w, 16, 20)

    # tone group
    tm = c.tone_mode & 0xFFFFFFFF
    def curve_words(off):
        pts = []
        for k in range(10):
            ww = u32(p, off + 4 * k)
            pts.append(bits(ww, 0, 9))
            pts.append(bits(ww, 16, 25))
        return pts
    if tm == 1:
        w = u32(p, 32)
        c.tone_strength = bits(w, 0, 6)
        b = bits(w, 24, 31)
        wt = bits(w, 12, 17)
        c.tone_shape = 0 if b == 0 else s16(64 * b - wt - 1)
        c.pre_curve_points = curve_words(100) + [i16(p, 224)]
        c.post_curve_points = curve_words(140) + [i16(p, 228)]
    else:
        G = {0: 768, 2: 864, 3: 960, 4: 1056}.get(tm, 1152)
        c.tone_strength = i16(p, G)
        c.tone_shape = i16(p, G + 4)
        c.pre_curve_points = curve_words(G + 8) + [i16(p, G + 48)]
        c.post_curve_points = curve_words(G + 52) + [i16(p, G + 92)]

    # colour fields
    def sb(o):
        return s16(sign_extend(p[o], 8))
    c.colour_matrix = [[p[180], sb(181), sb(182)],
                       [sb(184), p[185], sb(186)],
                       [sb(188), sb(189), p[190]]]
    w = u32(p, 204)
    c.cb_red_weight = s16(sign_extend(bits(w, 0, 12), 10))
    c.cb_blue_weight = bits(w, 16, 28)
    w = u32(p, 208)
    c.cr_red_weight = bits(w, 0, 12)
    c.cr_blue_weight = s16(sign_extend(bits(w, 16, 28), 10))
    c.luma_red_weight = i16(p, 192)
    c.luma_green_weight = i16(p, 196)
    c.luma_blue_weight = i16(p, 200)
    c.luma_offset = i16(p, 212)
    c.chroma_coring = i16(p, 220)

    # sharpness group
    sm = c.sharpness_mode & 0xFFFFFFFF
    if sm == 1:
        c.coarse_h_gain, c.coarse_h_coring = i16(p, 408), i16(p, 410)
        c.fine_edge_gain, c.fine_edge_coring = i16(p, 412), i16(p, 414)
        c.coarse_v_gain, c.coarse_v_coring = i16(p, 420), i16(p, 422)
        s2 = 708
        c.coarse_knee_pos, c.coarse_slope_pos = i16(p, s2), i16(p, s2 + 2)
        c.coarse_knee_neg, c.coarse_slope_neg = i16(p, s2 + 4), i16(p, s2 + 6)
        c.coarse_limit_pos, c.coarse_limit_neg = i16(p, s2 + 8), i16(p, s2 + 10)
    else:
        f1, f2 = {0: (1408, 1488), 2: (1420, 1500), 3: (1432, 1512)}.get(sm, (1444, 1524))
        c.fine_edge_gain, c.fine_edge_coring = i16(p, f1), i16(p, f1 + 2)
        c.coarse_h_gain, c.coarse_h_coring = i16(p, f1 + 4), i16(p, f1 + 6)
        c.coarse_v_gain, c.coarse_v_coring = i16(p, f1 + 8), i16(p, f1 + 10)
        c.coarse_knee_pos, c.coarse_slope_pos = i16(p, f2), i16(p, f2 + 2)
        c.coarse_knee_neg, c.coarse_slope_neg = i16(p, f2 + 4), i16(p, f2 + 6)
        c.coarse_limit_pos, c.coarse_limit_neg = i16(p, f2 + 8), i16(p, f2 + 10)

    # fixed edge and chroma fields
    c.luma_edge_gain = i16(p, 416)
    c.luma_edge_coring = i16(p, 418)
    c.chroma_dark_knee = i16(p, 424)
    c.chroma_dark_mode = i16(p, 426)
    c.chroma_edge_threshold = i16(p, 432)
    c.chroma_edge_mode = i16(p, 434)
    c.edge_dark_knee = i16(p, 436)
    c.edge_dark_mode = i16(p, 438)
    c.edge_bright_knee = i16(p, 440)
    c.edge_bright_mode = i16(p, 442)
    c.luma_ceiling = i16(p, 444)
    c.chroma_filter_mode = i16(p, 448)
    c.cb_knee_pos, c.cb_slope_pos, c.cb_knee_neg, c.cb_slope_neg = [i16(p, o) for o in (452, 454, 456, 458)]
    c.cr_knee_pos, c.cr_slope_pos, c.cr_knee_neg, c.cr_slope_neg = [i16(p, o) for o in (460, 462, 464, 466)]
    c.fine_knee_pos, c.fine_slope_pos, c.fine_knee_neg, c.fine_slope_neg = [i16(p, o) for o in (468, 470, 472, 474)]
    c.edge_mix = i16(p, 476)
    c.luma_pair_mode = i16(p, 480)
    c.fine_limit_pos = i16(p, 488)
    c.fine_limit_neg = i16(p, 490)
    c.cb_offset = i16(p, 492)
    c.cr_offset = i16(p, 494)

    # filter block
    if i16(p, 496) == 1:
        w = u32(p, 500)
        h13 = [s16(sign_extend(bits(w, a, a + 5), 6)) for a in (0, 8, 16)]
        w = u32(p, 504)
        h46 = [s16(sign_extend(bits(w, a, a + 5), 6)) for a in (0, 8, 16)]
        c.luma_h_taps = h13 + h46
        w = u32(p, 508)
        if ver == 2:
            c.luma_v_taps = [s16(sign_extend(bits(w, a, a + 4), 5)) for a in (0, 8, 16, 24)]
        else:
            c.luma_v_taps = [s16(sign_extend(bits(w, a, a + 5), 6)) for a in (0, 8, 16, 24)]
        w = u32(p, 512)
        c.chroma_h_taps = [bits(w, a, a + 3) for a in (0, 8, 16)]
        w = u32(p, 516)
        c.chroma_v_taps = [bits(w, a, a + 3) for a in (0, 8, 16, 24)]
        c.luma_h_shift = i16(p, 520)
        c.luma_v_shift = i16(p, 522)
        c.chroma_h_shift = i16(p, 524)
        c.chroma_v_shift = i16(p, 526)
        c.horizontal_filter_mode = i16(p, 532)
        c.vertical_filter_mode = i16(p, 534)
    else:
        c.luma_h_taps = [0, 0, 0, 0, 0, 1]
        c.luma_v_taps = [0, 0, 0, 1]
        c.chroma_h_taps = [0, 0, 1]
        c.chroma_v_taps = [0, 0, 0, 1]
        c.luma_h_shift = 0
        c.luma_v_shift = 0
        c.chroma_h_shift = 0
        c.chroma_v_shift = 1
        c.horizontal_filter_mode = 0
        c.vertical_filter_mode = 0
    # shifts clamped into their ranges when read
    c.luma_h_shift = clamp_range(c.luma_h_shift, 14, 0)
    c.luma_v_shift = clamp_range(c.luma_v_shift, 14, 0)
    c.chroma_h_shift = clamp_range(c.chroma_h_shift, 31, 0)
    c.chroma_v_shift = clamp_range(c.chroma_v_shift, 31, 0)

    # adjustments
    c.fine_edge_gain = clamp_range(tdiv(w32(c.fine_edge_gain * i16(p, 1458)), 100), 63, 0)
    c.coarse_v_gain = clamp_range(tdiv(w32(c.coarse_v_gain * i16(p, 1456)), 100), 63, 0)
    c.coarse_h_gain = clamp_range(tdiv(w32(c.coarse_h_gain * i16(p, 1462)), 100), 63, 0)
    c.fine_edge_coring = clamp_range(s16(c.fine_edge_coring + i16(p, 1460)), 63, 0)
    c.coarse_h_coring = clamp_range(s16(c.coarse_h_coring + i16(p, 1464)), 63, 0)
    c.coarse_v_coring = clamp_range(s16(c.coarse_v_coring + i16(p, 1466)), 63, 0)
    c.texture_threshold = clamp_range(s16(c.texture_threshold + i16(p, 1470)), 1023, 0)
    c.flat_detail_gain = clamp_range(s16(c.flat_detail_gain - i16(p, 1468)), 31, 0)

    # bright-area chroma knee
    r = i16(p, 1484)
    if r == 0:
        U = 100
    else:
        U = s16(tdiv(w32(100 * c.red_gain), r))
    lo, hi, k_lo, k_hi = i16(p, 1476), i16(p, 1478), i16(p, 1480), i16(p, 1482)
    if U > hi:
        kn = k_hi
    elif U < lo:
        kn = k_lo
    elif hi == lo:
        kn = k_hi
    else:
        kn = s16(tdiv(w32((U - lo) * k_hi + (hi - U) * k_lo), hi - lo))
    c.chroma_bright_knee = kn
    c.chroma_bright_mode = i16(p, 1472) if U < lo else i16(p, 1474)


# ------------------------------------------------------------------ input gain and linearisation
def type2_input_gain(raw, win, c):
    n = w32(c.window_rows * c.raw_columns)
    off = c.raw_offset
    g = c.exposure_gain
    for i in range(n):
        s = raw[off + i]
        win[i] = clamp_range(tdiv(w32(s * g), 256), 4095, 0)


def type2_linearise(win, c):
    table = build_tone_curve(c.tone_strength / 64.0, c.tone_shape, 4095.9)
    rc = c.raw_columns
    bl = c.black_level
    wg = c.wb_gain
    po = [c.post_offset_0, c.post_offset_12, c.post_offset_12, c.post_offset_3]
    div = [256, 512, 512, 256]
    wl = c.white_level
    for y in range(c.window_rows):
        rp = (c.raw_row_phase + y + 1) % 2
        for x in range(rc):
            cp = (c.raw_column_phase + x) % 2
            pos = cp + 2 * rp
            k = y * rc + x
            s = win[k]
            v = clamp_range(s16(s - bl[pos]), 4095, 0)
            w = s16(s16(tdiv(w32(wg[pos] * v), div[pos])) - po[pos])
            cc = clamp_range(w, wl, 0)
            win[k] = clamp_range(table[cc], 4095, 0)


# ------------------------------------------------------------------ raw pre-filters
def filtered_sites(src, dst, border, c):
    """Copies the window to dst and yields the index of every sample the pre-filter replaces: the
    sites of the filtered colour at least border samples inside the window."""
    rc = c.raw_columns
    wr = c.window_rows
    dst[:wr * rc] = src[:wr * rc]
    for y in range(border, wr - border):
        for x in range(border, rc - border):
            if (c.raw_column_phase + x) % 2 == (c.raw_row_phase + y) % 2:
                yield y * rc + x


def type2_prefilter_median(src, dst, c):
    rc = c.raw_columns
    S = c.prefilter_strength
    met = c.median_edge_threshold
    mes = c.median_edge_slope
    for k in filtered_sites(src, dst, 2, c):
        cval = src[k]
        p1 = src[k - rc - 1]
        p2 = src[k - rc + 1]
        p3 = src[k + rc - 1]
        p4 = src[k + rc + 1]
        s4 = p1 + p2 + p3 + p4
        d = clamp_range(tdiv(2 * cval - tdiv(s4, 2), 4), 511, -511)
        g = abs(d)
        m = sorted([cval, p1, p2, p3, p4])[2]
        if g < met:
            h = S
        else:
            h = S - tdiv(w32((g - met) * mes), 8)
        if h > 32:
            h = 32
        if h < 0:
            h = 0
        dst[k] = s16(cval + tdiv(w32((m - cval) * h), 32))


def type2_prefilter_directional(src, dst, c):
    rc = c.raw_columns
    S = c.prefilter_strength
    if S > 32:
        S = 32
    dt = c.directional_threshold
    ds = c.directional_slope
    for k in filtered_sites(src, dst, 1, c):
        cval = src[k]
        ps = [src[k - rc - 1], src[k - rc + 1], src[k + rc - 1], src[k + rc + 1]]
        T = cval + ps[0] + ps[1] + ps[2] + ps[3]
        Ms = []
        Ds = []
        for kk in range(4):
            M = tdiv(T - ps[kk], 4)
            acc = abs(M - cval)
            for jj in range(4):
                if jj != kk:
                    acc += abs(M - ps[jj])
            D = tdiv(acc, 4)
            if D > 511:
                D = 511
            Ms.append(M)
            Ds.append(D)
        a = 0 if Ds[0] < Ds[1] else 1
        b = 2 if Ds[2] < Ds[3] else 3
        sel = a if Ds[a] < Ds[b] else b
        D = Ds[sel]
        M = Ms[sel]
        q = tdiv(D, 4)
        if q < dt:
            v = 0
        else:
            v = tdiv(w32((q - dt) * ds), 16)
        w = S - v if v <= S else 0
        dst[k] = s16(cval + tdiv(w32((M - cval) * w), 32))


# ------------------------------------------------------------------ demosaic
def type2_demosaic(rawp, q2, planes, c):
    (dR, dG, dB, lR, lG, lB, cR, cG, cB, gdet, hdet, vdet, chf) = planes
    pw = c.plane_width
    rc = c.raw_columns
    tt = c.texture_threshold
    ts = c.texture_slope
    fdg = c.flat_detail_gain
    hva = c.hv_detail_attenuation
    for i in range(c.plane_rows):
        H = (i + c.demosaic_row_phase + 1) % 2
        for j in range(pw):
            F = (j + c.demosaic_column_phase) % 2
            base = i * rc + j

            def idx(r, cc):
                rr = 5 - r if H else r
                c2 = 5 - cc if F else cc
                return base + rr * rc + c2

            def P(r, cc):
                return rawp[idx(r, cc)]

            def Q(r, cc):
                return q2[idx(r, cc)]
            red = clamp_range(tdiv(P(1, 3) + 2 * P(3, 3) + P(3, 1), 4), 4095, 0)
            blue = clamp_range(tdiv(P(4, 2) + 2 * P(2, 2) + P(2, 4), 4), 4095, 0)
            green = s16(tdiv(P(3, 2) + P(2, 3), 2))
            g0 = Q(3, 2)
            g1 = Q(2, 3)
            q41, q43, q34, q21, q12, q14 = Q(4, 1), Q(4, 3), Q(3, 4), Q(2, 1), Q(1, 2), Q(1, 4)
            detail = clamp_range(2 * (g0 + g1) - tdiv(q43 + q34, 2) - tdiv(q41 + g0, 2) - tdiv(q21 + q12, 2)
                                 - tdiv(g1 + q14, 2), 2047, -2047)
            T1 = abs(q41 - g0) + 4 * abs(g0 - g1) + abs(q43 - q34) + abs(q21 - q12) + abs(g1 - q14)
            T2 = abs(q43 - g0) + abs(g0 - q21) + abs(q34 - g1) + abs(g1 - q12)
            texture = clamp_range(tdiv(s16(tdiv(s16(T1) + s16(2 * T2), 2)), 4), 1023, 0)
            dr = tdiv(s16(2 * P(3, 3) - P(1, 3) - P(3, 1)), 4)
            db = tdiv(s16(2 * P(2, 2) - P(4, 2) - P(2, 4)), 4)
            chf_v = clamp_range(tdiv(abs(dr) + abs(db), 4), 511, 0)
            # block detail: symmetric, taken unmirrored
            def R(r, cc):
                return rawp[base + r * rc + cc]
            centre = tdiv(R(2, 2) + R(2, 3) + R(3, 2) + R(3, 3), 2)
            left = tdiv(R(2, 0) + R(2, 1) + R(3, 0) + R(3, 1), 4)
            right = tdiv(R(2, 4) + R(2, 5) + R(3, 4) + R(3, 5), 4)
            top = tdiv(R(0, 2) + R(0, 3) + R(1, 2) + R(1, 3), 4)
            bottom = tdiv(R(4, 2) + R(4, 3) + R(5, 2) + R(5, 3), 4)
            hor = clamp_range(centre - left - right, 1023, -1023)
            ver = clamp_range(centre - top - bottom, 1023, -1023)
            if texture < tt:
                a = 0
            else:
                a = tdiv(w32((texture - tt) * ts), 8)
                if a > 32:
                    a = 32

            def blend(X):
                flat = tdiv(w32(X * fdg), 16)
                return s16(flat + tdiv(w32((X - flat) * a), 32))
            k = i * pw + j
            dR[k] = lR[k] = cR[k] = red
            dG[k] = lG[k] = cG[k] = green
            dB[k] = lB[k] = cB[k] = blue
            gdet[k] = blend(detail)
            if hva == 1:
                hdet[k] = blend(hor)
                vdet[k] = blend(ver)
            else:
                hdet[k] = hor
                vdet[k] = ver
            chf[k] = chf_v


# ------------------------------------------------------------------ median and colour blend
def type2_median(src, lout, cout, gdet, c):
    pw = c.plane_width
    pr = c.plane_rows
    lmd, lmv = c.luma_median_detail_limit, c.luma_median_deviation_limit
    cmd, cmv = c.chroma_median_detail_limit, c.chroma_median_deviation_limit
    for i in range(pr):
        for j in range(pw):
            k = i * pw + j
            cval = src[k]
            if i == 0 or i == pr - 1 or j == 0 or j == pw - 1:
                lout[k] = cval
                cout[k] = cval
                continue
            nb = [src[(i + di) * pw + j + dj] for di in (-1, 0, 1) for dj in (-1, 0, 1)]
            m = sorted(nb)[4]
            g = s16(abs(tdiv(gdet[k], 4)))
            l = s16(tdiv(abs(cval - m), 4))
            lout[k] = m if (g < lmd and l < lmv) else cval
            cout[k] = m if (g < cmd and l < cmv) else cval


def type2_colour_blend(cR, cG, cB, gdet, chf, c):
    n = c.plane_width * c.plane_rows
    dcor = s16(4 * c.detail_coring)
    rg, bg = c.red_detail_gain, c.blue_detail_gain
    fct, fcs = c.false_colour_threshold, c.false_colour_slope
    for k in range(n):
        dc = core(gdet[k], dcor)
        R1 = clamp_range(s16(cR[k] + tdiv(rg * dc, 32)), 4095, 0)
        B1 = clamp_range(s16(cB[k] + tdiv(bg * dc, 32)), 4095, 0)
        h = chf[k]
        if h < fct:
            o = 0
        else:
            o = tdiv(w32((h - fct) * fcs), 16)
            if o > 63:
                o = 63
        G = cG[k]
        cR[k] = s16(R1 + tdiv(s16(G - R1) * o, 64))
        cB[k] = s16(B1 + tdiv(s16(G - B1) * o, 64))


# ------------------------------------------------------------------ tone curves
SEGMENTS = [(128 * s, 128) for s in range(8)] + [(1024 + 256 * (s - 8), 256) for s in range(8, 19)] + \
           [(3840 + 128 * (s - 19), 128) for s in range(19, 21)]


def type2_segment_curve(which, c):
    pts = [0] + list(c.pre_curve_points if which == 0 else c.post_curve_points)
    table = [0] * 4096
    for s, (xs, L) in enumerate(SEGMENTS):
        d4 = s16(4 * s16(pts[s + 1] - pts[s]))
        for k in range(L):
            table[xs + k] = s16(4 * pts[s] + tdiv(d4 * k, L))
    return table


def type2_tone_curves(cR, cG, cB, c):
    T1 = type2_segment_curve(0, c)
    T2 = type2_segment_curve(1, c)
    m = c.colour_matrix
    n = c.plane_width * c.plane_rows
    for k in range(n):
        assert 0 <= cR[k] < 4096 and 0 <= cG[k] < 4096 and 0 <= cB[k] < 4096, "tone-curve index out of range"
        a = T1[cR[k]]
        b = T1[cG[k]]
        cc = T1[cB[k]]
        X = s16(tdiv(w32(m[0][0] * a + m[0][1] * b + m[0][2] * cc), 128))
        Y = s16(tdiv(w32(m[1][0] * X + m[1][1] * b + m[1][2] * cc), 128))
        Z = tdiv(w32(m[2][0] * X + m[2][1] * Y + m[2][2] * cc), 128)
        cR[k] = T2[clamp_range(X, 4095, 0)]
        cG[k] = T2[clamp_range(Y, 4095, 0)]
        cB[k] = T2[clamp_range(Z, 4095, 0)]


# ------------------------------------------------------------------ colour differences
def type2_colour_difference(lR, lG, lB, cR, cG, cB, Yp, CBp, CRp, c):
    n = c.plane_width * c.plane_rows
    lrw, lgw, lbw = c.luma_red_weight, c.luma_green_weight, c.luma_blue_weight
    lo4 = 4 * c.luma_offset
    sat = c.saturation
    t = s16(4 * c.chroma_coring)
    for k in range(n):
        s = w32(lrw * lR[k] + lgw * lG[k] + lbw * lB[k])
        Yp[k] = clamp_range(s16(tdiv(s, 1024) + lo4), 4095, 0)
        dr = cR[k] - cG[k]
        db = cB[k] - cG[k]
        u = s16(sar(w32(c.cb_red_weight * dr + c.cb_blue_weight * db), 9))
        v = s16(sar(w32(c.cr_red_weight * dr + c.cr_blue_weight * db), 9))
        cb = clamp_range(tdiv(w32(u * sat), 256), 2047, -2048)
        cr = clamp_range(tdiv(w32(v * sat), 256), 2047, -2048)
        CBp[k] = core(cb, t)
        CRp[k] = core(cr, t)


# ------------------------------------------------------------------ edge signal and edge enhancement
def knee(x, kp, sp, kn, sn, lp, ln):
    x = s16(x)
    kp4 = s16(4 * kp)
    # the 16-bit 4 * kn negated beyond 16 bits: 4 * kn = -32768 gives +32768
    lower = -s16(4 * kn)
    if x > kp4:
        T, s = kp4, sp
    elif x < lower:
        T, s = lower, sn
    else:
        T, s = 0, 8
    return clamp_range(T + tdiv(w32((x - T) * s), 8), 4 * lp, -4 * ln)


def type2_edge_signal(Yp, gdet, hdet, vdet, esig, emag, c):
    pw = c.plane_width
    mix = c.edge_mix if c.edge_mix <= 16 else 16
    lec4 = s16(4 * c.luma_edge_coring)
    fec4 = s16(4 * c.fine_edge_coring)
    chc4 = s16(4 * c.coarse_h_coring)
    cvc4 = s16(4 * c.coarse_v_coring)
    for i in range(c.plane_rows):
        for j in range(pw):
            k = i * pw + j
            d = gdet[k]
            h = hdet[k]
            v = vdet[k]
            e = w32(d + tdiv(w32((s16(h + v) - d) * mix), 16))
            emag[k] = s16(abs(tdiv(e, 4)))
            # the row ends have no second difference: 0, still cored (a negative coring lifts it)
            if j == 0 or j == pw - 1:
                L = 0
            else:
                L = s16(2 * Yp[k] - Yp[k + 1] - Yp[k - 1])
            lterm = tdiv(w32(c.luma_edge_gain * core(clamp_range(L, 2047, -2047), lec4)), 32)
            f = s16(tdiv(w32(c.fine_edge_gain * core(d, fec4)), 32))
            fine = knee(f, c.fine_knee_pos, c.fine_slope_pos, c.fine_knee_neg, c.fine_slope_neg,
                        c.fine_limit_pos, c.fine_limit_neg)
            cs = s16(tdiv(w32(c.coarse_h_gain * core(h, chc4)), 32) + tdiv(w32(c.coarse_v_gain * core(v, cvc4)), 32))
            coarse = knee(cs, c.coarse_knee_pos, c.coarse_slope_pos, c.coarse_knee_neg, c.coarse_slope_neg,
                          c.coarse_limit_pos, c.coarse_limit_neg)
            esig[k] = clamp_range(fine + coarse + lterm, 1023, -1024)


def gain_from_r(r):
    r = s16(r)
    return 128 - r if r <= 128 else 0


def knee_gain(q, dark_knee, dark_mode, bright_knee, bright_mode, steepest):
    """Full gain 128 between the knees. Past a knee by d, modes 1 to steepest lower it by d / 4, d / 2,
    d, 2d, 4d, 8d in turn (never below 0), mode 0 keeps it, any other mode cuts it to 0."""
    if q < dark_knee:
        d, mode = dark_knee - q, dark_mode
    elif q >= bright_knee:
        d, mode = q - bright_knee, bright_mode
    else:
        return 128
    if mode == 0:
        return 128
    if 1 <= mode <= steepest:
        return gain_from_r([None, tdiv(d, 4), tdiv(d, 2), d, 2 * d, 4 * d, 8 * d][mode])
    return 0


def type2_edge_enhance(Yp, esig, c):
    n = c.plane_width * c.plane_rows
    cap = s16(c.luma_ceiling * 32 + 3615)
    for k in range(n):
        Y = Yp[k]
        E = esig[k]
        g = knee_gain(tdiv(Y, 4), c.edge_dark_knee, c.edge_dark_mode, c.edge_bright_knee, c.edge_bright_mode, 5)
        Yc = clamp_range(Y, cap, 0)
        Yp[k] = clamp_range(Yc + tdiv(w32(E * g), 128), 4095, 0)


# ------------------------------------------------------------------ chroma attenuation and chroma curves
def type2_chroma_luma_attenuate(Yp, CBp, CRp, c):
    n = c.plane_width * c.plane_rows
    for k in range(n):
        g = knee_gain(tdiv(Yp[k], 4), c.chroma_dark_knee, c.chroma_dark_mode, c.chroma_bright_knee,
                      c.chroma_bright_mode, 6)
        CBp[k] = s16(tdiv(CBp[k] * g, 128))
        CRp[k] = s16(tdiv(CRp[k] * g, 128))


def type2_chroma_edge_attenuate(emag, CBp, CRp, c):
    n = c.plane_width * c.plane_rows
    thr = c.chroma_edge_threshold
    mode = c.chroma_edge_mode
    for k in range(n):
        e = emag[k]
        if e < thr:
            g = 128
        else:
            d = s16(e - thr)
            if mode == 0:
                g = 128
            elif 1 <= mode <= 5:
                r = [None, d, 2 * d, 4 * d, 8 * d, 16 * d][mode]
                g = gain_from_r(r)
            else:
                g = 0
        CBp[k] = s16(tdiv(CBp[k] * g, 128))
        CRp[k] = s16(tdiv(CRp[k] * g, 128))


def chroma_curve1(x, kp, sp, kn, sn):
    kp4 = 4 * kp
    kn4 = 4 * kn
    if x > kp4:
        T, s = kp4, sp
    elif x < -kn4:
        T, s = -kn4, sn
    else:
        T, s = 0, 8
    y = s16(T + tdiv(w32((x - T) * s), 8))
    if y > 2047:
        y = 2047
    if y < -2048:
        y = -2048
    return y


def type2_chroma_curve(CBp, CRp, c):
    n = c.plane_width * c.plane_rows
    for k in range(n):
        CBp[k] = chroma_curve1(CBp[k], c.cb_knee_pos, c.cb_slope_pos, c.cb_knee_neg, c.cb_slope_neg)
        CRp[k] = chroma_curve1(CRp[k], c.cr_knee_pos, c.cr_slope_pos, c.cr_knee_neg, c.cr_slope_neg)


# ------------------------------------------------------------------ chroma pre-filter and final filters
def prefilter_cd(x, k, j, w, mode):
    if j < 2 or j >= w - 2:
        return x[k]
    if mode == 1:
        return sar(x[k] + x[k + 1], 1)
    if mode == 2:
        return sar(x[k - 1] + 2 * x[k] + x[k + 1], 2)
    if mode == 3:
        return sar(sar(x[k] + 2 * x[k + 1] + x[k + 2], 2) + sar(x[k - 1] + 2 * x[k] + x[k + 1], 2), 1)
    if mode == 4:
        return sar(x[k - 1] + x[k] + x[k + 1] + x[k + 2], 2)
    if mode == 5:
        return sar(sar(x[k] + 2 * x[k + 1] + x[k + 2], 2) + sar(x[k - 2] + 2 * x[k - 1] + x[k], 2), 1)
    return x[k]


def type2_chroma_prefilter(Yp, CBp, CRp, dR, dG, dB, c):
    w = c.plane_width
    cbo = s16(16 * c.cb_offset)
    cro = s16(16 * c.cr_offset)
    for i in range(c.plane_rows):
        for j in range(w):
            k = i * w + j
            if c.luma_pair_mode == 1 and 0 < j < w - 1:
                yl = tdiv(Yp[k] + Yp[k + 1], 2)
            else:
                yl = Yp[k]
            fb = prefilter_cd(CBp, k, j, w, c.chroma_filter_mode)
            fr = prefilter_cd(CRp, k, j, w, c.chroma_filter_mode)
            if c.chroma_offset_only == 1:
                fb = 0
                fr = 0
            dR[k] = s16(yl)
            dG[k] = clamp_range(cbo + fb, 2047, -2048)
            dB[k] = clamp_range(cro + fr, 2047, -2048)


def vertical_startup(s, k, i, w, mode):
    if i == 0:
        return s[k]
    if mode == 1:
        return tdiv(s[k - w] + s[k], 2)
    if mode == 2:
        if i == 1:
            return tdiv(s[k - w] + s[k], 2)
        return tdiv(s[k - 2 * w] + 2 * s[k - w] + s[k], 4)
    return s[k]


def vertical_pass(src, dst, taps, scale, high, low, c):
    """Four-tap filter down the columns (start-up blends in the first three rows), clamped."""
    w = c.plane_width
    t1, t2, t3, t4 = taps
    for i in range(c.plane_rows):
        for j in range(w):
            k = i * w + j
            if i < 3:
                v = vertical_startup(src, k, i, w, c.vertical_filter_mode)
            else:
                v = scale(w32(t1 * src[k - 3 * w] + t2 * src[k - 2 * w] + t3 * src[k - w] + t4 * src[k]))
            dst[k] = clamp_range(v, high, low)


def type2_luma_filters(src, dst, scr, c):
    w = c.plane_width
    pr = c.plane_rows
    vdiv = 1 << c.luma_v_shift
    hdiv = 1 << c.luma_h_shift
    ht = c.luma_h_taps
    hm = c.horizontal_filter_mode
    vertical_pass(src, scr, c.luma_v_taps, lambda s: tdiv(s, vdiv), 8191, -8192, c)
    t = scr
    for i in range(pr):
        for j in range(w):
            k = i * w + j
            if j == 0:
                v = t[k]
            elif j < 5:
                v = luma_h_startup(t, k, j, hm)
            else:
                v = tdiv(w32(ht[0] * t[k - 5] + ht[1] * t[k - 4] + ht[2] * t[k - 3] + ht[3] * t[k - 2]
                             + ht[4] * t[k - 1] + ht[5] * t[k]), hdiv)
            dst[k] = clamp_range(v, 4095, 0)


def luma_h_startup(t, k, j, mode):
    two = tdiv(t[k - 1] + t[k], 2)
    if mode == 1:
        return two
    if mode in (2, 3, 4):
        if j == 1:
            return two
        three = tdiv(t[k - 2] + 2 * t[k - 1] + t[k], 4)
        if j == 2 or mode == 2:
            return three
        four = tdiv(t[k - 3] + t[k - 2] + t[k - 1] + t[k], 4)
        if j == 3 or mode == 3:
            return four
        return tdiv(t[k - 4] + 2 * t[k - 3] + 2 * t[k - 2] + 2 * t[k - 1] + t[k], 8)
    return t[k]


def type2_chroma_filters(il, scr, c):
    w = c.plane_width
    pr = c.plane_rows
    vs = c.chroma_v_shift
    hs = c.chroma_h_shift
    ht = c.chroma_h_taps
    hm = c.horizontal_filter_mode
    vertical_pass(il, scr, c.chroma_v_taps, lambda s: sar(s, vs), 2047, -2048, c)
    t = scr
    for i in range(pr):
        for j in range(w):
            k = i * w + j
            if j < 2:
                v = t[k]
            elif j < 4:
                if hm in (3, 4):
                    v = tdiv(t[k - 2] + t[k], 2)
                elif hm in (0, 1, 2):
                    v = t[k]
                else:
                    v = 0
            else:
                v = sar(w32(ht[0] * t[k - 4] + ht[1] * t[k - 2] + ht[2] * t[k]), hs)
            il[k] = clamp_range(v, 2047, -2048)


def type2_final_filters(dR, dG, dB, Yp, CBp, CRp, lR, lG, lB, c):
    n = c.plane_width * c.plane_rows
    for k in range(0, n, 2):
        lR[k] = dG[k]
        lR[k + 1] = dB[k]
    type2_luma_filters(dR, Yp, lG, c)
    type2_chroma_filters(lR, lB, c)
    for k in range(0, n, 2):
        CBp[k] = CBp[k + 1] = lR[k]
        CRp[k] = CRp[k + 1] = lR[k + 1]


# ------------------------------------------------------------------ output
def type2_output(Yp, CBp, CRp, out, c):
    w = c.plane_width
    # later bands start three context rows above their first output row
    top = 0 if c.first_band == 1 else 3
    for i in range(c.band_rows):
        for x in range(c.out_width):
            p = (i + top) * w + x + 5
            o = c.out_offset + 3 * (i * c.out_width + x)
            out[o:o + 3] = convert_pixel(Yp[p], CBp[p], CRp[p])


# ------------------------------------------------------------------ driver
class Planes:
    """The band's working planes: two raw-sized windows, the rest plane-sized."""

    WINDOWS = ("raw_window", "filtered_window")
    PLANES = ("demosaic_red", "demosaic_green", "demosaic_blue", "luma_red", "luma_green", "luma_blue",
              "chroma_red", "chroma_green", "chroma_blue", "luma", "cb", "cr", "edge_signal", "green_detail",
              "edge_magnitude", "colour_hf", "h_block_detail", "v_block_detail")

    def __init__(self, raw_columns, plane_width):
        for name in self.WINDOWS:
            setattr(self, name, [0] * (raw_columns * 18))
        for name in self.PLANES:
            setattr(self, name, [0] * (plane_width * 13))


def type2_process_band(raw, out, c, P):
    type2_input_gain(raw, P.raw_window, c)
    type2_linearise(P.raw_window, c)
    second = P.raw_window
    if c.prefilter_strength != 0 and c.prefilter_mode == 0:
        type2_prefilter_median(P.raw_window, P.filtered_window, c)
        second = P.filtered_window
    elif c.prefilter_strength != 0 and c.prefilter_mode == 1:
        type2_prefilter_directional(P.raw_window, P.filtered_window, c)
        second = P.filtered_window
    type2_demosaic(P.raw_window, second,
                   [P.demosaic_red, P.demosaic_green, P.demosaic_blue, P.luma_red, P.luma_green, P.luma_blue,
                    P.chroma_red, P.chroma_green, P.chroma_blue, P.green_detail, P.h_block_detail,
                    P.v_block_detail, P.colour_hf], c)
    if (c.luma_median_detail_limit > 0 and c.luma_median_deviation_limit > 0) or \
            (c.chroma_median_detail_limit > 0 and c.chroma_median_deviation_limit > 0):
        type2_median(P.demosaic_red, P.luma_red, P.chroma_red, P.green_detail, c)
        type2_median(P.demosaic_green, P.luma_green, P.chroma_green, P.green_detail, c)
        type2_median(P.demosaic_blue, P.luma_blue, P.chroma_blue, P.green_detail, c)
    type2_colour_blend(P.chroma_red, P.chroma_green, P.chroma_blue, P.green_detail, P.colour_hf, c)
    type2_tone_curves(P.chroma_red, P.chroma_green, P.chroma_blue, c)
    type2_colour_difference(P.luma_red, P.luma_green, P.luma_blue, P.chroma_red, P.chroma_green, P.chroma_blue,
                            P.luma, P.cb, P.cr, c)
    type2_edge_signal(P.luma, P.green_detail, P.h_block_detail, P.v_block_detail, P.edge_signal,
                      P.edge_magnitude, c)
    type2_chroma_luma_attenuate(P.luma, P.cb, P.cr, c)
    type2_chroma_edge_attenuate(P.edge_magnitude, P.cb, P.cr, c)
    type2_chroma_curve(P.cb, P.cr, c)
    type2_edge_enhance(P.luma, P.edge_signal, c)
    type2_chroma_prefilter(P.luma, P.cb, P.cr, P.demosaic_red, P.demosaic_green, P.demosaic_blue, c)
    type2_final_filters(P.demosaic_red, P.demosaic_green, P.demosaic_blue, P.luma, P.cb, P.cr,
                        P.luma_red, P.luma_green, P.luma_blue, c)
    type2_output(P.luma, P.cb, P.cr, out, c)


def develop(raw, rows, columns, red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain, saturation,
            params, progress, out):
    """raw: list of int16 values; params: the 1536-byte record; out: list, written in place.
    progress: None or callable(done, total) -> int. Returns 1, or 0 when refused or stopped."""
    rows16 = s16(rows)
    cols16 = s16(columns)
    # a width that cannot be developed and missing buffers are refused before an empty frame succeeds
    if cols16 < 17 or cols16 % 2 != 0:
        return 0
    if raw is None or params is None or out is None:
        return 0
    if rows16 <= 5:
        return 1
    c = Context()
    c.raw_columns = cols16
    c.plane_width = s16(cols16 - 6)
    c.out_width = s16(cols16 - 16)
    c.window_rows = 18
    c.plane_rows = 13
    c.band_rows = 10
    read_arguments(c, red_gain, blue_gain, sharpness_mode, tone_mode, exposure_gain, saturation)
    type2_read_params(c, params)
    T = rows16 - 5
    N = T // 10
    rem = T % 10
    P = Planes(cols16, cols16 - 6)

    if N == 0:
        # a frame shorter than one band develops as a single first band
        c.out_offset = 0
        c.raw_offset = 0
        c.first_band = 1
        c.band_rows = T
        c.plane_rows = T
        c.window_rows = T + 5
        type2_process_band(raw, out, c, P)
        if progress is not None and progress(T, T) == 0:
            return 0
        return 1
    for j in range(N):
        c.out_offset = 3 * c.out_width * c.band_rows * j
        if j == 0:
            c.raw_offset = 0
            c.first_band = 1
            c.window_rows = 15
            c.plane_rows = 10
        else:
            c.raw_offset = c.raw_columns * (10 * j - 3)
            c.first_band = 0
            c.window_rows = 18
            c.plane_rows = 13
        type2_process_band(raw, out, c, P)
        if progress is not None and progress((j + 1) * 10, T) == 0:
            return 0
        if j == 0:
            # later bands start three rows earlier, an odd step in the mosaic phase
            c.raw_row_phase = 1 - c.raw_row_phase
            c.demosaic_row_phase = 1 - c.demosaic_row_phase
    if rem > 0:
        c.out_offset = 3 * c.out_width * 10 * N
        c.raw_offset = c.raw_columns * (10 * N - 3)
        c.band_rows = rem
        c.window_rows = rem + 8
        c.plane_rows = rem + 3
        c.first_band = 0
        type2_process_band(raw, out, c, P)
        if progress is not None and progress(10 * N + rem, T) == 0:
            return 0
    return 1
