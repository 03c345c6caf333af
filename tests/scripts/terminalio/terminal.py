# terminalio.Terminal over tile grids of the built-in font: drawing, the
# cursor sequences, the status line, and the same picture however the text
# is cut into writes (sequences and UTF-8 characters cut in two included).
import displayio
import terminalio

font = terminalio.FONT
print(font.get_bounding_box(), font.get_glyph(65).tile_index, font.get_glyph(0x263A))
g = font.get_glyph(ord("~"))
print(g.tile_index, g.width, g.height, g.dx, g.dy, g.shift_x, g.shift_y, g.bitmap is font.bitmap)
palette = displayio.Palette(2)


def make(cols=12, rows=5, status_cols=8):
    tiles = font.bitmap.width // 6
    area = displayio.TileGrid(font.bitmap, pixel_shader=palette, width=cols, height=rows, tile_width=6,
                              tile_height=12)
    status = displayio.TileGrid(font.bitmap, pixel_shader=palette, width=status_cols, height=1, tile_width=6,
                                tile_height=12)
    assert tiles == 95
    return terminalio.Terminal(area, font, status_bar=status), area, status


def text_of(grid):
    """The grid's text, row by row of its storage (the scroll area's origin
    names the row shown at the top)."""
    return ["".join(chr(grid[x, y] + 32) for x in range(grid.width)) for y in range(grid.height)]


def screen(t, area, status):
    rows = text_of(area)
    return [r.rstrip() for r in rows], "".join(text_of(status)).rstrip(), t.cursor_x, t.cursor_y


def err(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


t, area, status = make()
t.write(b"AB\rC")
print(screen(t, area, status))
t.write(b"\nx")  # a line feed keeps the column, also when it scrolls
print(screen(t, area, status))
t.write(b"\x1b[2J\x1b[1;4Hy\nx")
print(screen(t, area, status))
print(screen(t, area, status))
t.write(b"\x1b[2J")
print(screen(t, area, status))
t.write(b"\x1b[5;3Hfifth\x1b[1;1Hfirst")
print(screen(t, area, status))
t.write(b"\x1b]0;hello\x1b\\\x1b]2;title\x1b\\")
print(screen(t, area, status))
t.write("\u00e9!".encode())  # no glyph: nothing drawn, the cursor stays
print(screen(t, area, status))
t.write(b"\x1b[?25l\x1b[?2004hplain\x1b[K")
print(screen(t, area, status))
err(lambda: terminalio.Terminal(displayio.TileGrid(font.bitmap, pixel_shader=palette, tile_width=6,
                                                   tile_height=12), font))
err(lambda: terminalio.Terminal(area, palette))
err(lambda: terminalio.Terminal(5, font))

# A long text with every kind of sequence, cut at every position and in
# random runs: always the same screen.
TEXT = ("line one\r\nline two\ttabbed\r\n\x1b]0;status \u263a text\x1b\\\x1b[3D<\x1b[K"
        "\x1b[2;4Hmoved \u00e9\u00e9 \x1b]7;dropped\x1b\\back\x1b[12345D\x1b[1;2;3Hz\x1b[99;99H!"
        "\x1b[?1049h\x1bxq\x1b]x\x1b[2J after clear\r\n" + "wrap " * 12 + "\x08\x08ok\n\n\n\x1b]0;two\x1b\\end")
data = TEXT.encode()
t, area, status = make()
t.write(data)
whole = screen(t, area, status)
print(whole)
same = True
for k in range(len(data) + 1):
    t, area, status = make()
    t.write(data[:k])
    t.write(data[k:])
    same = same and screen(t, area, status) == whole
seed = 1
for trial in range(30):
    t, area, status = make()
    i = 0
    while i < len(data):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        n = 1 + seed % 7
        t.write(data[i:i + n])
        i += n
    same = same and screen(t, area, status) == whole
print("split writes give the same screen:", same)
