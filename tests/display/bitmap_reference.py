"""Reference versions of the bitmap tools and filters, written plainly from
their definitions over the reference Bitmap model (reference.py): a flat
list of values, row by row. Floats that the firmware computes in single
precision are rounded to it here at the same steps (f32), and floats that
pass through Python objects as a Python float object holds them (wf).
"""
import math
import struct

import reference as ref


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def wf(x):
    """A float as a Python float object holds it: single precision whose two
    lowest mantissa bits are replaced by a copy of the two above them."""
    b = struct.unpack("<I", struct.pack("<f", x))[0]
    if x != x:
        return x
    b = (b & ~3) | ((b >> 2) & 3)
    return struct.unpack("<f", struct.pack("<I", b))[0]


def rnd(x):
    """Round to nearest, halves away from zero."""
    r = math.floor(abs(x) + 0.5)
    return int(r if x >= 0 else -r)


def cdiv(a, b):
    """C integer division (toward zero)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def vmask(b):
    return 0xFFFFFFFF if b.bits >= 32 else (1 << b.bits) - 1


def get(b, x, y):
    return b.values[y * b.width + x]


def put(b, x, y, v):
    if 0 <= x < b.width and 0 <= y < b.height:
        b.values[y * b.width + x] = v & vmask(b)


# ---- bitmaptools -------------------------------------------------------------

def fill_region(b, x1, y1, x2, y2, v):
    x1, x2 = min(x1, x2), max(x1, x2)
    y1, y2 = min(y1, y2), max(y1, y2)
    for y in range(max(y1, 0), min(y2, b.height)):
        for x in range(max(x1, 0), min(x2, b.width)):
            put(b, x, y, v)


def draw_line(b, x1, y1, x2, y2, v):
    if x1 == x2:
        for y in range(min(y1, y2), max(y1, y2) + 1):
            put(b, x1, y, v)
        return
    if y1 == y2:
        for x in range(min(x1, x2), max(x1, x2) + 1):
            put(b, x, y1, v)
        return
    dx, dy = abs(x2 - x1), abs(y2 - y1)
    steep = dy > dx
    if (y1 > y2) if steep else (x1 > x2):
        x1, y1, x2, y2 = x2, y2, x1, y1
    major, minor = (dy, dx) if steep else (dx, dy)
    step = (1 if x2 > x1 else -1) if steep else (1 if y2 > y1 else -1)
    err = major // 2
    m = x1 if steep else y1
    for i in range(major + 1):
        if steep:
            put(b, m, y1 + i, v)
        else:
            put(b, x1 + i, m, v)
        err -= minor
        if err < 0:
            m += step
            err += major


def draw_circle(b, cx, cy, r, v):
    i, d = 0, 3 - 2 * r
    while r >= i:
        for px, py in ((cx + i, cy + r), (cx - i, cy + r), (cx + i, cy - r), (cx - i, cy - r),
                       (cx + r, cy + i), (cx - r, cy + i), (cx + r, cy - i), (cx - r, cy - i)):
            put(b, px, py, v)
        if d > 0:
            d += 4 * (i - r) + 10
            r -= 1
        else:
            d += 4 * i + 6
        i += 1


def draw_polygon(b, xs, ys, v, close=True):
    for i in range(len(xs) - 1):
        draw_line(b, xs[i], ys[i], xs[i + 1], ys[i + 1], v)
    if close and len(xs) > 1:
        draw_line(b, xs[-1], ys[-1], xs[0], ys[0], v)


def boundary_fill(b, x, y, fill, replaced=None):
    old = get(b, x, y) if replaced is None else replaced
    if old == fill:
        return
    todo, seen = [(x, y)], set()
    while todo:
        px, py = todo.pop()
        if (px, py) in seen or not (0 <= px < b.width and 0 <= py < b.height):
            continue
        seen.add((px, py))
        if get(b, px, py) != old:
            continue
        put(b, px, py, fill)
        todo += [(px, py - 1), (px - 1, py), (px + 1, py), (px, py + 1)]


def replace_color(b, old, new):
    b.values = [new if v == old else v for v in b.values]


def blit(dest, src, x, y, x1=0, y1=0, x2=None, y2=None, skip_source=None, skip_dest=None):
    x2 = src.width if x2 is None else x2
    y2 = src.height if y2 is None else y2
    x1, x2 = min(x1, x2), max(x1, x2)
    y1, y2 = min(y1, y2), max(y1, y2)
    s_vals, d_vals = list(src.values), list(dest.values)
    for j in range(y2 - y1):
        for i in range(x2 - x1):
            dx, dy = x + i, y + j
            if not (0 <= dx < dest.width and 0 <= dy < dest.height):
                continue
            v = s_vals[(y1 + j) * src.width + x1 + i]
            if skip_source is not None and v == skip_source:
                continue
            if skip_dest is not None and d_vals[dy * dest.width + dx] == skip_dest:
                continue
            put(dest, dx, dy, v)


def arrayblit(b, data, elem_size, x1=0, y1=0, x2=None, y2=None, skip=None):
    """data: the elements as read (unsigned for 1 and 2 bytes, signed for 4)."""
    x2 = b.width if x2 is None else x2
    y2 = b.height if y2 is None else y2
    x1, x2 = min(x1, x2), max(x1, x2)
    y1, y2 = min(y1, y2), max(y1, y2)
    i = 0
    for y in range(y1, y2):
        for x in range(x1, x2):
            v = data[i]
            i += 1
            if skip is not None and v == skip:
                continue
            put(b, x, y, v & 0xFFFFFFFF)


def readinto(b, data, bits, element_size=1, reverse_pixels=False, swap_bytes=False, reverse_rows=False):
    """data: the stream's bytes."""
    row_bytes = -(-bits * b.width // (8 * element_size)) * element_size
    pos = 0
    for r in range(b.height):
        y = b.height - 1 - r if reverse_rows else r
        row = bytearray(data[pos:pos + row_bytes])
        pos += row_bytes
        if swap_bytes and element_size in (2, 4):
            for i in range(0, len(row) - element_size + 1, element_size):
                row[i:i + element_size] = row[i:i + element_size][::-1]
        for x in range(b.width):
            if bits < 8:
                per = 8 // bits
                k = x % per
                shift = k * bits if reverse_pixels else (per - 1 - k) * bits
                v = (row[x // per] >> shift) & ((1 << bits) - 1)
            elif bits == 8:
                v = row[x]
            elif bits == 16:
                v = row[2 * x] | row[2 * x + 1] << 8
            elif bits == 24:
                v = row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]
            else:
                v = struct.unpack_from("<I", row, 4 * x)[0]
            put(b, x, y, v)


def rotozoom(dest, src, ox, oy, dclip, px, py, sclip, angle, scale, skip=None):
    """Every pixel of the destination clip mapped back into the source: its
    centre, rotated back and scaled, in fixed point with 24 fraction bits
    stepped from the clip's corner (constants worked out in double
    precision, rounded half to even as the firmware's rounding does)."""
    one = 1 << 24
    fixed = lambda v: int(round(v * one))  # noqa: E731
    a, k = wf(angle), wf(scale)
    c, s = math.cos(a), math.sin(a)
    (dx0, dy0), (dx1, dy1) = dclip
    (sx0, sy0), (sx1, sy1) = sclip
    du_dx, du_dy, dv_dx, dv_dy = fixed(c / k), fixed(s / k), fixed(-s / k), fixed(c / k)
    fx, fy = dx0 + 0.5 - ox, dy0 + 0.5 - oy
    u0, v0 = fixed(px + (fx * c + fy * s) / k), fixed(py + (fy * c - fx * s) / k)
    for y in range(dy0, dy1):
        for x in range(dx0, dx1):
            u = u0 + (y - dy0) * du_dy + (x - dx0) * du_dx
            v = v0 + (y - dy0) * dv_dy + (x - dx0) * dv_dx
            iu, iv = u >> 24, v >> 24
            if sx0 <= iu < sx1 and sy0 <= iv < sy1:
                val = get(src, iu, iv)
                if skip is None or val != skip:
                    put(dest, x, y, val)


def swap16(v):
    return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF)


def alphablend(dest, s1, s2, cs, factor1=None, factor2=None, screen=False, skip1=None, skip2=None, mask=None):
    factor1 = 0.5 if factor1 is None else wf(factor1)
    factor2 = f32(1.0 - factor1) if factor2 is None else wf(factor2)
    f1 = int(f32(factor1 * 256.0))
    f2_all = int(f32(factor2 * 256.0))
    swapped = cs.endswith("_SWAPPED")

    def both(a, b, f2):
        pa, pb = f1 * a, f2 * b
        v = pb + pa - cdiv(pa * pb, 65536) if screen else pb + cdiv((256 - f2) * pa, 256)
        d = f1 + f2 - cdiv(f1 * f2, 256)
        return None if d <= 0 else cdiv(v, d)

    for y in range(dest.height):
        for x in range(dest.width):
            p1, p2 = get(s1, x, y), get(s2, x, y)
            f2 = f2_all
            use1 = skip1 is None or p1 != skip1
            use2 = skip2 is None or p2 != skip2
            if mask is not None:
                m = get(mask, x, y)
                f2 = cdiv(f2 * m + 127, 255)
                use2 = use2 and m != 0
            if not use1 and not use2:
                continue
            clamp = lambda v: max(0, min(255, v))  # noqa: E731
            if cs == "L8":
                if use1 and use2:
                    r = both(p1, p2, f2)
                    r = 0 if r is None else clamp(r)
                elif use1:
                    r = clamp(cdiv(f1 * p1, 256))
                else:
                    r = clamp(cdiv(f2 * p2, 256))
                put(dest, x, y, r)
                continue
            if swapped:
                p1, p2 = swap16(p1), swap16(p2)
            c1 = [(p1 >> 8) & 0xF8, (p1 >> 3) & 0xFC, (p1 << 3) & 0xF8]
            c2 = [(p2 >> 8) & 0xF8, (p2 >> 3) & 0xFC, (p2 << 3) & 0xF8]
            out, ok = [], True
            for a, b in zip(c1, c2):
                if use1 and use2:
                    r = both(a, b, f2)
                    if r is None:
                        ok = False
                        r = 0
                elif use1:
                    r = cdiv(f1 * a, 256)
                else:
                    r = cdiv(f2 * b, 256)
                out.append(clamp(r))
            if not ok:
                continue
            v = (out[0] >> 3) << 11 | (out[1] >> 2) << 5 | (out[2] >> 3)
            put(dest, x, y, swap16(v) if swapped else v)


DITHER = {
    "Atkinson": (2, 32, [(2, 0, 32), (-1, 1, 32), (0, 1, 32), (0, 2, 32)]),
    "FloydStenberg": (1, 112, [(-1, 1, 48), (0, 1, 80), (1, 1, 16)]),
}


def luma565(v, cs):
    if cs == "L8":
        return v & 0xFF
    if cs.endswith("_SWAPPED"):
        v = swap16(v)
    r, g, b = (v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8
    if cs.startswith("BGR"):
        r, b = b, r
    return (154 * g + 78 * r + 29 * b) >> 8


def dither(dest, src, cs, algorithm="Atkinson"):
    """Serpentine error diffusion: an error buffer as large as the picture."""
    mx, dl, terms = DITHER[algorithm]
    w, h = dest.width, dest.height
    err = [[0] * (w + 2 * mx + 4) for _ in range(h + 3)]
    for y in range(h):
        rev = y % 2 == 1
        carry = 0
        for i in range(w):
            x = w - 1 - i if rev else i
            e = carry + luma565(get(src, x, y), cs) + err[y][x + mx]
            on = e > 127
            a = e - (255 if on else 0)
            for dx, dy, wt in terms:
                dx = -dx if rev else dx
                err[y + dy][x + mx + dx] += cdiv(wt * a, 256)
            carry = cdiv(dl * a, 256)
            put(dest, x, y, (0xFFFF if dest.bits == 16 else 1) if on else 0)


# ---- bitmapfilter -------------------------------------------------------------

def unpack(v):
    c = swap16(v)
    return c >> 11, (c >> 5) & 63, c & 31


def pack(r, g, b):
    return swap16(r << 11 | g << 5 | b)


def r8(r):
    return (r << 3) | (r >> 2)


def g8(g):
    return (g << 2) | (g >> 4)


def luma(r, g, b):
    return (38 * r8(r) + 75 * g8(g) + 15 * r8(b)) >> 7


def masked(mask, x, y):
    return mask is not None and get(mask, x, y) != 0


def clampv(v, hi):
    return max(0, min(hi, v))


def morph(b, weights, mul=None, add=0, threshold=False, offset=0, invert=False, mask=None):
    n = int(math.isqrt(len(weights)))
    k = n // 2
    if mul is None:
        total = sum(weights)
        mul = 1.0 if total == 0 else f32(1.0 / total)
    else:
        mul = wf(mul)
    m = rnd(f32(mul * 65536.0))
    add_b = rnd(f32(wf(add) * 4128768.0))
    orig = list(b.values)
    w, h = b.width, b.height
    for y in range(h):
        for x in range(w):
            if masked(mask, x, y):
                continue
            sr = sg = sb = 0
            i = 0
            for j in range(-k, k + 1):
                yy = min(max(y + j, 0), h - 1)
                for ii in range(-k, k + 1):
                    xx = min(max(x + ii, 0), w - 1)
                    r, g, bl = unpack(orig[yy * w + xx])
                    sr += weights[i] * r
                    sg += weights[i] * g
                    sb += weights[i] * bl
                    i += 1
            r = clampv((add_b + m * sr) >> 16, 31)
            g = clampv((2 * add_b + m * sg) >> 16, 63)
            bl = clampv((add_b + m * sb) >> 16, 31)
            if threshold:
                before = luma(*unpack(orig[y * w + x]))
                b.values[y * w + x] = 0xFFFF if ((luma(r, g, bl) - offset < before) != invert) else 0
            else:
                b.values[y * w + x] = pack(r, g, bl)


MIX_SCALES = [65536.0, 32768.0, 65536.0, f32(31.0 * 65535.0), 131072.0, 65536.0, 131072.0, f32(63.0 * 65535.0),
              65536.0, 32768.0, 65536.0, f32(31.0 * 65535.0)]


def mix_weights(kind, values):
    """The twelve weights of a weight record."""
    w = [0.0] * 12
    if kind == "ChannelScale":
        w[0], w[5], w[10] = values
    elif kind == "ChannelScaleOffset":
        w[0], w[3], w[5], w[7], w[10], w[11] = values
    elif kind == "ChannelMixer":
        for row in range(3):
            for col in range(3):
                w[4 * row + col] = values[3 * row + col]
    else:
        w = list(values)
    return w


def mix(b, weights12, mask=None):
    f = [rnd(f32(wf(v) * s)) for v, s in zip(weights12, MIX_SCALES)]
    for y in range(b.height):
        for x in range(b.width):
            if masked(mask, x, y):
                continue
            r, g, bl = unpack(get(b, x, y))
            nr = clampv((f[0] * r + f[1] * g + f[2] * bl + f[3]) >> 16, 31)
            ng = clampv((f[4] * r + f[5] * g + f[6] * bl + f[7]) >> 16, 63)
            nb = clampv((f[8] * r + f[9] * g + f[10] * bl + f[11]) >> 16, 31)
            b.values[y * b.width + x] = pack(nr, ng, nb)


def int8(v):
    v &= 0xFF
    return v - 256 if v >= 128 else v


def solarize(b, threshold=0.5, mask=None):
    t = rnd(f32(wf(threshold) * 256.0))
    for y in range(b.height):
        for x in range(b.width):
            if masked(mask, x, y):
                continue
            r, g, bl = unpack(get(b, x, y))
            yy = luma(r, g, bl)
            if yy <= t:
                continue
            rr, gg, bb = r8(r), g8(g), r8(bl)
            y2 = clampv(2 * t - yy, 255)
            u = int8(cdiv(64 * bb - 21 * rr - 43 * gg, 128))
            v = int8(cdiv(64 * rr - 10 * bb - 54 * gg, 128))
            nr = clampv(y2 + ((v * 91881) >> 16), 255)
            ng = clampv(y2 - ((v * 46802 + u * 22554) >> 16), 255)
            nb = clampv(y2 + ((u * 116130) >> 16), 255)
            b.values[y * b.width + x] = pack(nr >> 3, ng >> 2, nb >> 3)


def table_of(f, top):
    """f: a function over single-precision floats."""
    out = []
    for i in range(top + 1):
        v = f32(float(top) * f(wf(f32(float(i) / float(top)))))
        out.append(clampv(rnd(v), top))
    return out


def lookup(b, fs, mask=None):
    """fs: one function, or three (red, green, blue)."""
    fr, fg, fb = fs if isinstance(fs, tuple) else (fs, fs, fs)
    tr, tg, tb = table_of(fr, 31), table_of(fg, 63), table_of(fb, 31)
    for y in range(b.height):
        for x in range(b.width):
            if masked(mask, x, y):
                continue
            r, g, bl = unpack(get(b, x, y))
            b.values[y * b.width + x] = pack(tr[r], tg[g], tb[bl])


def false_color(b, colors, mask=None):
    table = [((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F) for c in colors]
    for y in range(b.height):
        for x in range(b.width):
            if masked(mask, x, y):
                continue
            b.values[y * b.width + x] = swap16(table[luma(*unpack(get(b, x, y)))])


def blend_precompute(f):
    t = []
    for i in range(64):
        for j in range(64):
            v = f(wf(f32(i / 63.0)), wf(f32(j / 63.0)))
            v = 0.0 if not v > 0.0 else min(v, 1.0)
            t.append(clampv(rnd(f32(v * 63.0)), 63))
    return t


def blend(dest, s1, s2, table, mask=None):
    wide = lambda v: (v << 1) | (v & 1)  # noqa: E731
    a_vals, b_vals = list(s1.values), list(s2.values)
    for y in range(dest.height):
        for x in range(dest.width):
            i = y * dest.width + x
            if masked(mask, x, y):
                dest.values[i] = a_vals[i]
                continue
            ar, ag, ab = unpack(a_vals[i])
            br, bg, bb = unpack(b_vals[i])
            dest.values[i] = pack(table[wide(ar) * 64 + wide(br)] // 2, table[ag * 64 + bg],
                                  table[wide(ab) * 64 + wide(bb)] // 2)
