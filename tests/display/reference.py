"""A reference renderer of display scenes, independent of the firmware's code.

It renders a scene model pixel by pixel the plain way: for every panel pixel
it undoes the display's rotation, walks the scene from the topmost layer down
to the first one that has an opaque pixel there, shades that pixel and encodes
it for the panel's colour space. The firmware instead composites rectangles
front to back with a coverage mask; both must give the same picture.

The model mirrors the Python-visible scene: Bitmap, Palette, Converter,
TileGrid and Group below hold the same settings as their displayio
counterparts, and `render` draws a root group on a panel.
"""
import struct

MAX_SCALE = 32767


# ---- Colour ---------------------------------------------------------------

def swap16(v):
    return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF)


def to_rgb888(fmt, v):
    """An input colour of a colour converter as 0xRRGGBB."""
    if fmt.endswith("_SWAPPED"):
        v = swap16(v)
        fmt = fmt[:-len("_SWAPPED")]
    if fmt == "RGB565":
        v &= 0xFFFF
        return ((v >> 11) << 3) << 16 | (((v >> 5) & 0x3F) << 2) << 8 | (v & 0x1F) << 3
    if fmt == "BGR565":
        v &= 0xFFFF
        return ((v & 0x1F) << 3) << 16 | (((v >> 5) & 0x3F) << 2) << 8 | (v >> 11) << 3
    if fmt in ("RGB555", "BGR555"):
        hi, g5, lo = (v >> 10) & 0x1F, (v >> 5) & 0x1F, v & 0x1F
        r5, b5 = (hi, lo) if fmt == "RGB555" else (lo, hi)
        x5 = lambda c: (c << 3) | (c >> 2)  # noqa: E731
        return x5(r5) << 16 | x5(g5) << 8 | x5(b5)
    if fmt == "L8":
        l8 = v & 0xFF
        return l8 << 16 | l8 << 8 | l8
    return v


def channels(p):
    return (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF


def luma(p):
    r, g, b = channels(p)
    return (19 * r + 182 * g + 54 * b) // 255


def chroma(p):
    r, g, b = channels(p)
    return max(r, g, b) - min(r, g, b)


def _trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def hue(p):
    r, g, b = channels(p)
    c = max(r, g, b) - min(r, g, b)
    if c == 0:
        return 0
    mx = max(r, g, b)
    if mx == r:
        h = _trunc_div((g - b) * 40, c)
        h = h - 240 * _trunc_div(h, 240)  # C remainder
    elif mx == g:
        h = _trunc_div((b - r + 2 * c) * 40, c)
    else:
        h = _trunc_div((r - g + 4 * c) * 40, c)
    if h < 0:
        h += 240
    return h & 0xFF


def near(h0, h):
    d = (h0 - h) & 0xFFFF
    if d >= 0x8000:
        d -= 0x10000
    return -10 <= d <= 10 or d < -219 or d > 219


def _f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def noise1(n):
    n &= 0xFFFFFFFF
    n ^= n >> 13
    m = (n * ((n * n * 60493 + 19990303) & 0xFFFFFFFF) + 1376312589) & 0x7FFFFFFF
    f = _f32(_f32(float(m)) / 2147483648.0)
    return int(_f32(f * 255.0))


def noise2(x, y):
    return noise1(x + y * 0xFFFF)


class Colorspace:
    """A panel's pixel format."""

    def __init__(self, depth, grayscale=False, grayscale_bit=None, pixels_in_byte_share_row=True,
                 reverse_pixels_in_byte=False, reverse_bytes_in_word=False, tricolor=False, tricolor_hue=0,
                 fourcolor=False, fourcolor_hue=0, sixcolor=False, sevencolor=False, bytes_per_cell=1):
        self.depth = depth
        self.grayscale = grayscale
        self.grayscale_bit = (8 - depth if depth < 8 else 0) if grayscale_bit is None else grayscale_bit
        self.pixels_in_byte_share_row = pixels_in_byte_share_row
        self.reverse_pixels_in_byte = reverse_pixels_in_byte
        self.reverse_bytes_in_word = reverse_bytes_in_word
        self.tricolor = tricolor
        self.tricolor_hue = tricolor_hue
        self.fourcolor = fourcolor
        self.fourcolor_hue = fourcolor_hue
        self.sixcolor = sixcolor
        self.sevencolor = sevencolor
        self.bytes_per_cell = bytes_per_cell


def encode(cs, dither, p, tile_x, tile_y):
    """0xRRGGBB encoded for the colour space: (value, opaque)."""
    r, g, b = channels(p)
    if dither:
        nr, ng, nb = noise2(tile_x, tile_y), noise2(tile_x + 33, tile_y), noise2(tile_x, tile_y + 33)
        if cs.depth == 16:
            r, g, b = r + (nr & 7), g + (ng & 3), b + (nb & 7)
        else:
            m = 0 if cs.depth >= 8 else 0xFF >> cs.depth
            r, g, b = r + (nr & m), g + (ng & m), b + (nb & m)
        r, g, b = min(r, 255), min(g, 255), min(b, 255)
        p = r << 16 | g << 8 | b
    if cs.depth == 16:
        v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
        return (swap16(v) if cs.reverse_bytes_in_word else v), True
    if cs.tricolor or cs.fourcolor:
        v = luma(p) >> (8 - cs.depth)
        c, h = chroma(p), hue(p)
        if cs.tricolor:
            if c > 16 and near(cs.tricolor_hue, h):
                v = 0 if cs.grayscale else 1
            elif not cs.grayscale:
                v = 0
        else:
            v >>= 1
            if c > 16:
                if near(cs.tricolor_hue, h):
                    v = 2
                if near(cs.fourcolor_hue, h):
                    v = 3
        return v, True
    if cs.grayscale and cs.depth <= 8:
        return (luma(p) >> cs.grayscale_bit) & ((1 << cs.depth) - 1), True
    if cs.depth in (24, 32):
        return p, True
    if cs.depth == 8:
        return (r >> 5) << 5 | (g >> 5) << 2 | (b >> 6), True
    if cs.depth == 4:
        c = chroma(p)
        if (cs.sixcolor or cs.sevencolor) and c < 64:
            return luma(p) >> 7, True
        h = hue(p)
        if cs.sixcolor:
            return (3 if h <= 9 else 2 if h <= 62 else 6 if h <= 126 else 5 if h <= 211 else 3), True
        if cs.sevencolor:
            return (4 if h <= 9 else 6 if h <= 30 else 5 if h <= 62 else 2 if h <= 126 else
                    3 if h <= 211 else 4), True
        return (r >> 7) << 3 | (g >> 7) << 2 | (b >> 7) << 1, True
    return 0, False


# ---- The scene --------------------------------------------------------------

class Bitmap:
    def __init__(self, width, height, value_count):
        self.width, self.height = width, height
        bits = 1
        while (value_count - 1) >> bits:
            bits = bits * 2 if bits < 8 else bits + 8
        self.bits = bits
        self.values = [0] * (width * height)

    def get(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.values[y * self.width + x]
        return 0


class Palette:
    def __init__(self, count, dither=False):
        self.colors = [0] * count
        self.transparent = [False] * count
        self.dither = dither

    def shade(self, cs, value, tile_x, tile_y):
        if value >= len(self.colors) or self.transparent[value]:
            return 0, False
        return encode(cs, self.dither, self.colors[value], tile_x, tile_y)


class Converter:
    def __init__(self, input_colorspace="RGB888", dither=False):
        self.input = input_colorspace
        self.dither = dither
        self.transparent = None

    def shade(self, cs, value, tile_x, tile_y):
        if value == self.transparent:
            return 0, False
        return encode(cs, self.dither, to_rgb888(self.input, value), tile_x, tile_y)


class TileGrid:
    def __init__(self, bitmap, shader, width=1, height=1, tile_width=0, tile_height=0, default_tile=0, x=0, y=0):
        self.bitmap, self.shader = bitmap, shader
        self.width, self.height = width, height
        self.tile_width = tile_width or bitmap.width
        self.tile_height = tile_height or bitmap.height
        self.bitmap_width_in_tiles = bitmap.width // self.tile_width
        self.tiles = [default_tile] * (width * height)
        self.x, self.y = x, y
        self.flip_x = self.flip_y = self.transpose_xy = self.hidden = False
        self.top_left = (0, 0)

    def pixel(self, cs, a, b):
        """The shaded pixel at local position (a, b) of the grid as shown
        (after its own transposition): (value, opaque)."""
        pw, ph = self.width * self.tile_width, self.height * self.tile_height
        u, v = (b, a) if self.transpose_xy else (a, b)
        if self.flip_x:
            u = pw - 1 - u
        if self.flip_y:
            v = ph - 1 - v
        col = (self.top_left[0] + u // self.tile_width) % self.width
        row = (self.top_left[1] + v // self.tile_height) % self.height
        tile = self.tiles[row * self.width + col]
        tx = (tile % self.bitmap_width_in_tiles) * self.tile_width + u % self.tile_width
        ty = (tile // self.bitmap_width_in_tiles) * self.tile_height + v % self.tile_height
        return self.shader.shade(cs, self.bitmap.get(tx, ty), tx & 0xFFFF, ty & 0xFFFF)

    def shown_size(self):
        pw, ph = self.width * self.tile_width, self.height * self.tile_height
        return (ph, pw) if self.transpose_xy else (pw, ph)


class Shape:
    """A vector shape: not scaled by its groups (one shape unit is one display
    pixel), its position is. `inside` is the geometry's pixel test in shape
    coordinates."""

    def __init__(self, shader, x=0, y=0, color_index=0):
        self.shader, self.x, self.y, self.color_index = shader, x, y, color_index
        self.hidden = False


class Circle(Shape):
    def __init__(self, shader, radius, **kw):
        super().__init__(shader, **kw)
        self.radius = radius

    def inside(self, x, y):
        r, ax, ay = self.radius, abs(x), abs(y)
        return r >= ax + ay or (r >= ax and r >= ay and r * r >= ax * ax + ay * ay)


class Rectangle(Shape):
    def __init__(self, shader, width, height, **kw):
        super().__init__(shader, **kw)
        self.width, self.height = width, height

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height


class Polygon(Shape):
    def __init__(self, shader, points, **kw):
        super().__init__(shader, **kw)
        self.points = list(points)

    def inside(self, x, y):
        """Non-zero winding: an edge going up across the point's row with the
        point on its left counts +1, one going down with the point on its
        right -1 (rows: y1 <= y < y2 up, y2 <= y < y1 down)."""
        w = 0
        pts = self.points
        for i in range(len(pts)):
            (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % len(pts)]
            cross = (x2 - x1) * (y - y1) - (x - x1) * (y2 - y1)
            if y1 <= y < y2 and cross > 0:
                w += 1
            elif y2 <= y < y1 and cross < 0:
                w -= 1
        return w != 0


class Group:
    def __init__(self, scale=1, x=0, y=0):
        self.scale, self.x, self.y = scale, x, y
        self.hidden = False
        self.children = []


def _layers(group, ox, oy, s, out):
    """Appends (grid, origin x, origin y, scale) for every visible grid,
    bottom first. Positions are in the user's (unrotated) pixels."""
    if group.hidden:
        return
    for child in group.children:
        cx, cy = ox + child.x * s, oy + child.y * s
        if isinstance(child, Group):
            _layers(child, cx, cy, min(s * child.scale, MAX_SCALE), out)
        elif not child.hidden:
            out.append((child, cx, cy, s))


def user_pixel(rotation, panel_w, panel_h, x, y):
    """The program's pixel shown at panel pixel (x, y)."""
    if rotation == 90:
        return y, panel_w - 1 - x
    if rotation == 180:
        return panel_w - 1 - x, panel_h - 1 - y
    if rotation == 270:
        return panel_h - 1 - y, x
    return x, y


def panel_size(width, height, rotation):
    return (height, width) if rotation in (90, 270) else (width, height)


def render(root, cs, width, height, rotation):
    """The panel's pixels, row by row, for a root group on a display that the
    program sees as width x height in the rotation."""
    layers = []
    # The root group's own position and scale apply as for any member.
    _layers(_Wrap(root), 0, 0, 1, layers)
    layers.reverse()  # topmost first
    pw, ph = panel_size(width, height, rotation)
    out = []
    for py in range(ph):
        row = []
        for px in range(pw):
            ux, uy = user_pixel(rotation, pw, ph, px, py)
            value = 0
            for grid, ox, oy, s in layers:
                if isinstance(grid, Shape):
                    if grid.inside(ux - ox, uy - oy):
                        v, opaque = grid.shader.shade(cs, grid.color_index, px & 0xFFFF, py & 0xFFFF)
                        if opaque:
                            value = v
                            break
                    continue
                sw, sh = grid.shown_size()
                if ux < ox or uy < oy:
                    continue
                a, b = (ux - ox) // s, (uy - oy) // s
                if a >= sw or b >= sh:
                    continue
                v, opaque = grid.pixel(cs, a, b)
                if opaque:
                    value = v
                    break
            row.append(value)
        out.append(row)
    return out


class _Wrap:
    """A parent for the root group: the display places the root like any
    group's member."""

    def __init__(self, root):
        self.hidden = False
        self.children = [root]
