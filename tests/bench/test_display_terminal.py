"""End-to-end: the console on the display. A program on the drive starts a
320x240 TFT and prints; the board then shows the end of the run, waits, and
a key opens the prompt; a display made before a reload shows the next run's
boot messages. The panel's picture must be what a reference
terminal (tests/display/terminal_reference.py) makes of the console bytes
the terminal received - everything after the display started - drawn with
the built-in font from its source: the program's lines, the supervisor's
messages, the prompt's banner and ">>> ", and the status line with the
prompt's status at the top beside the logo. A 240x135 display gets the
terminal's narrow layout, an 800x480 one scale 2, a 60x40 one a short status line, a 10x30 one no
status line at all (it is narrower than the logo) and one cell of text. With
a font file and a scale in the settings file the terminal draws with that
font's glyphs at that scale."""
import os
import string
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "display"))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402
from test_velordisk import put_file  # noqa: E402
import terminal_reference as tref  # noqa: E402

TFT_INIT = "bytes((0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x0A))"
CODE = string.Template("""import board, displayio, fourwire, busdisplay
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=24000000)
display = busdisplay.BusDisplay(bus, $init, width=$width, height=$height)
print("Hello from the terminal!")
for i in range($lines):
    print("line", i, "{[(gjpqy|_)]}", "~" * (i % 7))
print("tab\\tbed, a very long line that wraps at the edge of the display and goes on " * 2)
""")
# The display made by the first run stays through a reload, so the next
# run's boot messages are drawn on it too.
RELOAD_CODE = string.Template("""import supervisor
if supervisor.runtime.run_reason != supervisor.RunReason.SUPERVISOR_RELOAD:
    import board, displayio, fourwire, busdisplay
    displayio.release_displays()
    bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=24000000)
    display = busdisplay.BusDisplay(bus, $init, width=$width, height=$height)
    print("first run")
    supervisor.reload()
print("second run")
""")


def read_png(path):
    data = open(path, "rb").read()
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[:4], "big"), int.from_bytes(body[4:8], "big")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    return [[raw[y * stride + 1 + 3 * x] << 16 | raw[y * stride + 2 + 3 * x] << 8 | raw[y * stride + 3 + 3 * x]
             for x in range(width)] for y in range(height)]


def panel_color(rgb):
    """A colour as the RGB565 panel shows it."""
    r, g, b = (rgb >> 19) & 31, (rgb >> 10) & 63, (rgb >> 3) & 31
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2))


def layout(width, height):
    """Scale, columns, scroll rows and status columns of the terminal: scale
    2 once the display is wider than 120 glyphs."""
    scale = 1 if width // tref.GW <= 120 else 2
    cols = max(1, width // (scale * tref.GW))
    rows = max(2, height // (scale * tref.GH)) - 1
    status = max(0, (width // scale - 12 - 1) // tref.GW)
    return scale, cols, rows, min(status, cols)


def builtin_picture(stream, width, height):
    scale, cols, rows, status = layout(width, height)
    term = tref.Terminal(cols, rows, status)
    term.write(stream)
    return term, tref.render(term, width, height, FONT, LOGO, scale)


def run(tmp, width, height, lines, files=(), picture=builtin_picture, code=CODE):
    with tempfile.TemporaryDirectory(dir=tmp) as d:
        b = Board(d, "--clock", "virtual", "--board", "test", "--bench", os.path.join(tmp, "tft.bench"),
                  keep_titles=True)
        b.read_until(WAIT_TEXT)
        b.ctl("quit")
        b.proc.wait(timeout=10)
        img = os.path.join(d, "disk.img")
        put_file(img, "/code.py", code.substitute(init=TFT_INIT, width=width, height=height, lines=lines).encode())
        for name, data in files:
            put_file(img, name, data)
        b = Board(d, "--clock", "virtual", "--board", "test", "--bench", os.path.join(tmp, "tft.bench"),
                  keep_titles=True)
        seen = b.read_until(WAIT_TEXT)
        b.send(b"x")
        seen += b.read_until(b">>> ")
        # The terminal starts with the display, in the program's run: what
        # the console sent from the program's start on, less what came before
        # the display (nothing: the program prints only after).
        start = seen.index(b"\x1b]0;\xf0\x9f\x90\x8dcode.py | ")
        start = seen.index(b"\x1b\\", start) + 2
        stream = seen[start:]
        term, want = picture(stream, width, height)
        want = [[panel_color(v) for v in row] for row in want]
        # The display refreshes in the background: the picture is looked at
        # until the last refresh has reached the panel.
        png = os.path.join(d, "shot.png")
        problem = None
        for _ in range(50):
            b.ctl("advance", "100")
            time.sleep(0.1)
            b.ctl("screenshot", png)
            got = read_png(png)
            problem = compare(got, want, width, height)
            if problem is None:
                break
        b.ctl("quit")
        b.proc.wait(timeout=10)
    check(problem is None, problem)
    return term, stream


def compare(got, want, width, height):
    for y in range(height):
        for x in range(width):
            if got[y][x] != want[y][x]:
                return "%dx%d: panel (%d, %d) shows %06x, the reference %06x" % (width, height, x, y, got[y][x],
                                                                             want[y][x])
    return None


FONT = tref.load_font()
LOGO = tref.load_logo()

# A font file of a few glyphs of 8 x 16 (the rest of the text has no glyph
# and is left out): used with the settings' font path and scale.
FILE_GLYPHS = {
    0x20: (8, 0, 0, []),
    ord("X"): (8, 1, 0, ["#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#"]),
    ord("o"): (8, 1, 0, [".###.", "#...#", "#...#", ".###."]),
    ord("."): (8, 3, 0, ["##", "##"]),
    ord(">"): (8, 0, 1, ["#....", ".##..", "...##", ".##..", "#...."]),
    ord("g"): (8, 1, -3, [".###.", "#...#", "#...#", ".####", "....#", ".###."]),
}


def file_font_picture(stream, width, height):
    scale, cw, size = 2, 8, 16
    sw = width // scale
    cols = max(1, width // (scale * cw))
    rows = max(2, height // (scale * size)) - 1
    status = min(max(0, (sw - 12 - 1) // cw), cols)
    term = tref.Terminal(cols, rows, status, glyphs=set(FILE_GLYPHS))
    term.write(stream)
    return term, tref.render_file_font(term, width, height, scale, FILE_GLYPHS, cw, size, 13, LOGO)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "tft.bench"), "w") as f:
            f.write("spi add D10 tft\n")
        term, stream = run(tmp, 320, 240, 6)
        text = stream.decode(errors="replace")
        for piece in ("Hello from the terminal!", "Code done running.", "Press any key to enter the REPL",
                      "Halvane Velorin 10.4.0-alpha.2", ">>> "):
            check(piece in text, "%r reached the terminal: %r" % (piece, text[-800:]))
        status = "".join(chr(g + 32) for g in term.status).rstrip()
        check(status == "REPL | 10.4.0-alpha.2", "the status line reads %r" % status)
        _, stream = run(tmp, 320, 240, 0, code=RELOAD_CODE)
        text = stream.decode(errors="replace")
        for piece in ("first run", "soft reboot", "code.py output:", "second run", ">>> "):
            check(piece in text, "%r reached the terminal after a reload: %r" % (piece, text[-800:]))
        # Enough lines to scroll the whole area past its ring's end.
        run(tmp, 320, 240, 30)
        # The narrow layout (40 columns of 10 rows under the status line)
        # and a display narrower than the status line wants.
        run(tmp, 240, 135, 12)
        # Wider than 120 glyphs: scale 2, 66 columns of 19 rows.
        with open(os.path.join(tmp, "tft.bench"), "w") as f:
            f.write("spi add D10 tft width=800 height=480\n")
        check(layout(800, 480)[:3] == (2, 66, 19), "the wide layout")
        run(tmp, 800, 480, 25)
        with open(os.path.join(tmp, "tft.bench"), "w") as f:
            f.write("spi add D10 tft width=60 height=40\n")
        run(tmp, 60, 40, 3)
        with open(os.path.join(tmp, "tft.bench"), "w") as f:
            f.write("spi add D10 tft width=10 height=30\n")
        run(tmp, 10, 30, 1)
        # The settings file's font and scale.
        import lvfont_writer
        with open(os.path.join(tmp, "tft.bench"), "w") as f:
            f.write("spi add D10 tft\n")
        font = lvfont_writer.write(FILE_GLYPHS, 16, 13, advance=8)
        settings = b'VELORDISK_TERMINAL_FONT = "/my.font"\nVELORDISK_TERMINAL_SCALE = 2\n'
        run(tmp, 320, 240, 2, files=[("/my.font", font), ("/settings.toml", settings)],
            picture=file_font_picture)
        print("ok")


if __name__ == "__main__":
    main()
