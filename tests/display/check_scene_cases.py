#!/usr/bin/env python3
"""Particular scenes through the scene driver: which rectangles a change
makes the display redraw, and pictures whose right answer is known by hand.

    check_scene_cases.py DRIVER
"""
import os
import subprocess
import sys
import tempfile

HEAD = """import displayio, vectorio, tilepalettemapper
CONFIG = dict(width=%d, height=%d, rotation=%d, depth=%d)
pal = displayio.Palette(4)
pal[0] = 0xFF0000
pal[1] = 0x00FF00
pal[2] = 0x0000FF
pal[3] = 0xFFFFFF
"""

# (name, (width, height, rotation, depth), program body, check(frames))
# where frames is [(areas, rows)] and areas is [(x1, y1, x2, y2)].
CASES = []


def case(name, display, body):
    def wrap(check):
        CASES.append((name, display, body, check))
        return check
    return wrap


RED, GREEN, BLUE, WHITE = 0xF800, 0x07E0, 0x001F, 0xFFFF


@case("moving a 10x10 grid by 1 redraws one 11x10 rectangle, by 50 two 10x10 ones", (80, 20, 0, 16), """
b = displayio.Bitmap(10, 10, 2)
t = displayio.TileGrid(b, pixel_shader=pal, x=5, y=5)
root = displayio.Group()
root.append(t)
STEPS = 2
def step(i):
    t.x = 6 if i == 0 else 56
""")
def _(frames):
    assert frames[1][0] == [(5, 5, 16, 15)], frames[1][0]
    assert frames[2][0] == [(56, 5, 66, 15), (6, 5, 16, 15)], frames[2][0]


@case("a removed layer's old area is redrawn once", (30, 20, 0, 16), """
b = displayio.Bitmap(4, 3, 2)
t = displayio.TileGrid(b, pixel_shader=pal, x=2, y=1)
root = displayio.Group(scale=2, x=1)
root.append(t)
STEPS = 2
def step(i):
    if i == 0:
        root.pop()
""")
def _(frames):
    assert frames[1][0] == [(5, 2, 13, 8)], frames[1][0]
    assert frames[2][0] == [], frames[2][0]
    assert all(v == 0 for row in frames[1][1] for v in row)


@case("a changed pixel of a one-cell grid is redrawn where it shows (scaled, placed, rotated)", (40, 30, 90, 16), """
b = displayio.Bitmap(8, 8, 4)
t = displayio.TileGrid(b, pixel_shader=pal, x=1, y=2)
root = displayio.Group(scale=2, x=3, y=4)
root.append(t)
STEPS = 1
def step(i):
    b[3, 5] = 2
""")
def _(frames):
    # User pixel x 3 + (1 + 3) * 2 = 11, y 4 + (2 + 5) * 2 = 18, two wide;
    # rotation 90 puts user (x, y) at panel (29 - y, x).
    assert frames[1][0] == [(10, 11, 12, 13)], frames[1][0]
    rows = frames[1][1]
    assert rows[11][10] == BLUE and rows[12][11] == BLUE and rows[11][12] == RED, rows[11][9:14]


@case("a changed bitmap shown in several cells redraws them all", (20, 10, 0, 16), """
b = displayio.Bitmap(2, 2, 4)
t = displayio.TileGrid(b, pixel_shader=pal, width=3)
root = displayio.Group()
root.append(t)
STEPS = 1
def step(i):
    b[1, 0] = 3
""")
def _(frames):
    assert frames[1][0] == [(0, 0, 6, 2)], frames[1][0]
    assert [frames[1][1][0][x] for x in range(6)] == [RED, WHITE] * 3


@case("sorting a group redraws what its members drew", (20, 10, 0, 16), """
b = displayio.Bitmap(4, 4, 4)
one = displayio.TileGrid(b, pixel_shader=pal, x=0)
b2 = displayio.Bitmap(4, 4, 4)
b2.fill(1)
two = displayio.TileGrid(b2, pixel_shader=pal, x=2)
root = displayio.Group()
root.append(one)
root.append(two)
STEPS = 1
def step(i):
    root.sort(key=lambda l: -l.x)
""")
def _(frames):
    assert frames[0][1][0][2] == GREEN
    assert frames[1][0] == [(0, 0, 6, 4)], frames[1][0]
    assert frames[1][1][0][2] == RED and frames[1][1][0][5] == GREEN


@case("a palette change redraws every grid using it; flip_x draws the first column at the right edge",
      (12, 4, 0, 16), """
b = displayio.Bitmap(3, 1, 4)
b[0] = 1
t = displayio.TileGrid(b, pixel_shader=pal, x=1)
t.flip_x = True
u = displayio.TileGrid(displayio.Bitmap(2, 2, 4), pixel_shader=pal, x=8)
root = displayio.Group()
root.append(t)
root.append(u)
STEPS = 1
def step(i):
    pal[0] = 0x000000
""")
def _(frames):
    assert frames[0][1][0][1:4] == [RED, RED, GREEN], frames[0][1][0]
    assert frames[1][0] == [(1, 0, 4, 1), (8, 0, 10, 2)], frames[1][0]
    assert frames[1][1][0][1:4] == [0, 0, GREEN]


@case("a child hidden on its own stays hidden when its hidden group is shown again", (10, 4, 0, 16), """
b = displayio.Bitmap(2, 2, 4)
t = displayio.TileGrid(b, pixel_shader=pal)
u = displayio.TileGrid(b, pixel_shader=pal, x=4)
g = displayio.Group()
g.append(t)
g.append(u)
root = displayio.Group()
root.append(g)
STEPS = 3
def step(i):
    if i == 0:
        g.hidden = True
    elif i == 1:
        t.hidden = True
    else:
        g.hidden = False
""")
def _(frames):
    assert frames[1][1][0][0] == 0 and frames[1][1][0][4] == 0
    assert frames[3][1][0][0] == 0 and frames[3][1][0][4] == RED, frames[3][1][0]


@case("a source of 300 tiles shows tile 299", (4, 2, 0, 16), """
b = displayio.Bitmap(300, 1, 4)
b[299] = 2
b[298] = 1
t = displayio.TileGrid(b, pixel_shader=pal, tile_width=1, width=2)
t[0] = 299
t[1] = 298
root = displayio.Group()
root.append(t)
""")
def _(frames):
    assert frames[0][1][0][:3] == [BLUE, GREEN, 0], frames[0][1][0]


@case("scales whose product passes the transform's range draw one magnified pixel", (16, 8, 180, 16), """
b = displayio.Bitmap(2, 1, 4)
b[0] = 2
b[1] = 1
t = displayio.TileGrid(b, pixel_shader=pal)
inner = displayio.Group(scale=200)
inner.append(t)
root = displayio.Group(scale=200)
root.append(inner)
""")
def _(frames):
    assert all(v == BLUE for row in frames[0][1] for v in row), frames[0][1][0]


@case("a display 240 x 135 at rotation 90 is a 135 x 240 panel", (240, 135, 90, 16), """
b = displayio.Bitmap(1, 1, 4)
t = displayio.TileGrid(b, pixel_shader=pal)
root = displayio.Group()
root.append(t)
""")
def _(frames):
    rows = frames[0][1]
    assert len(rows) == 240 and len(rows[0]) == 135
    assert rows[0][134] == RED and rows[0][0] == 0


@case("a 32-bit bitmap fills every value with all 32 bits", (3, 2, 0, 32), """
buf = bytearray(3 * 2 * 4)
b = bitmap_from_buffer(3, 2, 32, buf)
b.fill(0x89ABCDEF)
print(hex(b[0]), hex(b[5]), buf[:4] == bytes((0xEF, 0xCD, 0xAB, 0x89)))
b[1] = 0xFFFFFFFF
print(hex(b[1]))
t = displayio.TileGrid(b, pixel_shader=displayio.ColorConverter())
root = displayio.Group()
root.append(t)
""")
def _(frames):
    assert frames[0][1] == [[0x89ABCDEF, 0xFFFFFFFF, 0x89ABCDEF], [0x89ABCDEF] * 3], frames[0][1]


@case("shapes: a circle of radius 1 is five pixels; a 3x2 rectangle at (10, 20); a star's centre filled",
      (40, 30, 0, 16), """
root = displayio.Group()
root.append(vectorio.Circle(pixel_shader=pal, radius=1, x=3, y=3, color_index=1))
root.append(vectorio.Rectangle(pixel_shader=pal, width=3, height=2, x=10, y=20, color_index=2))
star = [(0, 4), (10, 4), (2, 10), (5, 0), (8, 10)]
root.append(vectorio.Polygon(pixel_shader=pal, points=star, x=20, y=5, color_index=3))
""")
def _(frames):
    rows = frames[0][1]
    lit = {(x, y) for y in range(8) for x in range(8) if rows[y][x] == GREEN}
    assert lit == {(3, 3), (2, 3), (4, 3), (3, 2), (3, 4)}, lit
    blue = {(x, y) for y in range(30) for x in range(40) if rows[y][x] == BLUE}
    assert blue == {(x, y) for x in (10, 11, 12) for y in (20, 21)}, sorted(blue)
    assert rows[5 + 5][20 + 5] == WHITE  # the centre of the star
    # Nothing on the polygon's largest x (30) or y (15).
    assert all(rows[y][30] != WHITE for y in range(30)) and all(rows[15][x] != WHITE for x in range(40))


@case("shapes: moving by a little redraws one rectangle, far two; setting x to itself redraws nothing, "
      "setting hidden to itself redraws the shape", (80, 20, 0, 16), """
c = vectorio.Rectangle(pixel_shader=pal, width=10, height=10, x=5, y=5, color_index=1)
root = displayio.Group()
root.append(c)
STEPS = 4
def step(i):
    if i == 0:
        c.x = 7
    elif i == 1:
        c.x = 60
    elif i == 2:
        c.x = 60
    else:
        c.hidden = False
""")
def _(frames):
    assert frames[1][0] == [(5, 5, 17, 15)], frames[1][0]
    assert sorted(frames[2][0]) == [(7, 5, 17, 15), (60, 5, 70, 15)], frames[2][0]
    assert frames[3][0] == [], frames[3][0]
    assert frames[4][0] == [(60, 5, 70, 15)], frames[4][0]


@case("shapes: colour index 0 made transparent lets the grid behind show; a scale-2 group doubles the "
      "position only", (40, 20, 0, 16), """
p = displayio.Palette(2)
p[0] = 0x00FF00
p[1] = 0x0000FF
p.make_transparent(0)
b = displayio.Bitmap(40, 20, 4)
b.fill(0)
root = displayio.Group()
root.append(displayio.TileGrid(b, pixel_shader=pal))
root.append(vectorio.Rectangle(pixel_shader=p, width=4, height=4, x=0, y=0))
g = displayio.Group(scale=2)
g.append(vectorio.Rectangle(pixel_shader=p, width=3, height=3, x=5, y=2, color_index=1))
root.append(g)
""")
def _(frames):
    rows = frames[0][1]
    assert rows[1][1] == RED, hex(rows[1][1])
    blue = {(x, y) for y in range(20) for x in range(40) if rows[y][x] == BLUE}
    assert blue == {(x, y) for x in (10, 11, 12) for y in (4, 5, 6)}, sorted(blue)


@case("a tile palette mapper remaps each tile's values; values at or past its input count pass as they are; "
      "a new mapping redraws its tile only", (8, 2, 0, 16), """
b = displayio.Bitmap(2, 2, 4)
b[0] = 0
b[1] = 1
b[2] = 2
b[3] = 3
m = tilepalettemapper.TilePaletteMapper(pal, 2)
t = displayio.TileGrid(b, pixel_shader=m, width=4, height=1)
root = displayio.Group()
root.append(t)
m[1] = [1, 0]
m[2, 0] = [3]
STEPS = 1
def step(i):
    m[3] = [2, 2]
""")
def _(frames):
    rows = frames[0][1]
    # Tile 0 identity; tile 1 swapped; tile 2 maps 0 to white; 2 and 3 pass.
    assert rows[0][0:2] == [RED, GREEN] and rows[1][0:2] == [BLUE, WHITE], rows
    assert rows[0][2:4] == [GREEN, RED] and rows[1][2:4] == [BLUE, WHITE], rows
    assert rows[0][4:6] == [WHITE, GREEN], rows
    assert rows[0][6:8] == [RED, GREEN], rows
    assert frames[1][0] == [(6, 0, 8, 2)], frames[1][0]
    after = frames[1][1]
    assert after[0][6:8] == [BLUE, BLUE] and after[1][6:8] == [BLUE, WHITE], after


ABANDON = HEAD % (32, 16, 0, 16) + """
bg = displayio.Bitmap(4, 4, 4)
for i in range(16):
    bg[i] = i % 3
root = displayio.Group()
root.append(displayio.TileGrid(bg, pixel_shader=pal, width=8, height=4))
sprite = displayio.TileGrid(displayio.Bitmap(4, 4, 4), pixel_shader=pal, x=2, y=2)
sprite.bitmap.fill(3)
root.append(sprite)
STEPS = 2
def step(i):
    if i == 0:
        sprite.x = 10
"""


def abandoned(driver, env, tmp):
    """A sub-rectangle whose bus transaction cannot begin is abandoned, and
    its area is drawn by the next refresh."""
    path = os.path.join(tmp, "abandon.py")
    with open(path, "w") as f:
        f.write(ABANDON)

    def frames(fail_at):
        proc = subprocess.run([driver, "--bus", str(fail_at), path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, env=env, timeout=60)
        assert proc.returncode == 0, proc.stderr
        return [rows for _, rows in parse(proc.stdout)[0]]
    truth = frames(0)
    # The full frame (two sub-rectangles of three transactions each), then
    # the move: its window's two transactions, then the memory write, which
    # fails.
    broken = frames(9)
    assert broken[0] == truth[0], "the first frame is whole"
    assert broken[1] != truth[1], "the failed write left the move undrawn"
    assert broken[2] == truth[2], "the next refresh drew what was abandoned"


def parse(out):
    frames, printed = [], []
    lines = out.splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith("rows"):
            i += 1
            continue
        if not lines[i].startswith("areas "):
            printed.append(lines[i])
            i += 1
            continue
        nums = list(map(int, lines[i].split()[2:]))
        areas = [tuple(nums[k:k + 4]) for k in range(0, len(nums), 4)]
        w, h = map(int, lines[i + 1].split()[1:])
        rows = [[int(v, 16) for v in line.split()] for line in lines[i + 2:i + 2 + h]]
        frames.append((areas, rows))
        i += 2 + h
    return frames, printed


def main():
    driver = sys.argv[1]
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, display, body, check in CASES:
            path = os.path.join(tmp, "case.py")
            with open(path, "w") as f:
                f.write(HEAD % display + body)
            for mode in ([], ["--general"]):
                proc = subprocess.run([driver] + mode + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      text=True, env=env, timeout=60)
                try:
                    assert proc.returncode == 0, proc.stdout[-1000:] + proc.stderr[-1000:]
                    frames, printed = parse(proc.stdout)
                    check(frames)
                    if name.startswith("a 32-bit"):
                        assert printed == ["0x89abcdef 0x89abcdef True", "0xffffffff"], printed
                except AssertionError as e:
                    failed += 1
                    print("FAIL %s%s: %s" % (name, " (general)" if mode else "", e))
        try:
            abandoned(driver, env, tmp)
        except AssertionError as e:
            failed += 1
            print("FAIL abandoned area: %s" % e)
    print("%d cases, %d failures" % (len(CASES) + 1, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
