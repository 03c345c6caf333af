"""End-to-end: display scenes on the bench's panels. A program sets up a
real display as a board would (busio bus, display bus, display with its
initialisation sequence), builds a random scene, changes it step by step
with a refresh after each, and the panel's own memory at the end (the
bench's screenshot) must equal the reference rendering, on a 320x240 and a
240x240 TFT in every rotation, on a 128x64 OLED over I2C and on a two-plane
e-paper panel. The bus transcripts must show the address windows, the
three-wire 9-bit packing and the I2C control bytes as the panels expect them,
and moving one small grid on a full scene must send only its dirty areas."""
import os
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "display"))
import reference as ref  # noqa: E402
from scenes import SceneGen  # noqa: E402

VELORIN = sys.argv[1]
ENV = dict(os.environ)
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")

TFT_INIT = "bytes((0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x0A))"
TFT_SETUP = """import board, displayio, fourwire, busdisplay
displayio.release_displays()
spi = board.SPI()
bus = fourwire.FourWire(spi, command=%(dc)s, chip_select=board.D10, reset=board.D8, baudrate=24000000)
display = busdisplay.BusDisplay(bus, %(init)s, width=%(w)d, height=%(h)d, rotation=%(rot)d, auto_refresh=False)
"""
OLED_SETUP = """import board, displayio, i2cdisplaybus, busdisplay
displayio.release_displays()
bus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C)
INIT = bytes((0xAE, 0, 0xD5, 1, 0x80, 0xA8, 1, 0x3F, 0xD3, 1, 0, 0x40, 0, 0x8D, 1, 0x14, 0x20, 1, 0x00,
              0xA1, 0, 0xC8, 0, 0xDA, 1, 0x12, 0x81, 1, 0xCF, 0xD9, 1, 0xF1, 0xDB, 1, 0x40, 0xA4, 0, 0xA6, 0,
              0xAF, 0))
display = busdisplay.BusDisplay(bus, INIT, width=%(w)d, height=%(h)d, rotation=%(rot)d, color_depth=1,
                                grayscale=True, pixels_in_byte_share_row=False, set_column_command=0x21,
                                set_row_command=0x22, data_as_commands=True, single_byte_bounds=True,
                                brightness_command=0x81, auto_refresh=False)
"""
EPAPER_SETUP = """import board, displayio, fourwire, epaperdisplay
displayio.release_displays()
spi = board.SPI()
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=4000000)
START = bytes((0x12, 0x80, 20, 0x01, 3, 0x27, 0x01, 0x00, 0x11, 1, 0x03, 0x3C, 1, 0x05, 0x22, 1, 0xF7))
STOP = bytes((0x10, 1, 0x01))
display = epaperdisplay.EPaperDisplay(bus, START, STOP, width=%(w)d, height=%(h)d, ram_width=128, ram_height=296,
    rotation=%(rot)d, set_column_window_command=0x44, set_row_window_command=0x45, set_current_column_command=0x4E,
    set_current_row_command=0x4F, write_black_ram_command=0x24, write_color_ram_command=0x26,
    highlight_color=0xFF0000, refresh_display_command=0x20, busy_pin=board.D7, refresh_time=1, seconds_per_frame=0,
    address_little_endian=True)
"""


def check(cond, msg):
    if not cond:
        raise AssertionError(msg)


def read_png(path):
    """(width, height, rows of 0xRRGGBB) of an 8-bit RGB PNG."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[:4], "big"), int.from_bytes(body[4:8], "big")
            check(body[8:10] == b"\x08\x02", "8-bit RGB expected")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    rows, stride = [], 1 + 3 * width
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        check(line[0] == 0, "filter 0 expected")
        rows.append([line[1 + 3 * x] << 16 | line[2 + 3 * x] << 8 | line[3 + 3 * x] for x in range(width)])
    return width, height, rows


def rgb_of_565(v):
    r, g, b = (v >> 11) & 31, (v >> 5) & 63, v & 31
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2))


def run(tmp, program, bench, name):
    prog = os.path.join(tmp, name + ".py")
    with open(prog, "w") as f:
        f.write(program)
    with open(os.path.join(tmp, name + ".bench"), "w") as f:
        f.write(bench)
    png, transcript = os.path.join(tmp, name + ".png"), os.path.join(tmp, name + ".tr")
    proc = subprocess.run([VELORIN, "run", "--clock", "virtual", "--board", "test", "--bench",
                           os.path.join(tmp, name + ".bench"), "--screenshot", png, "--transcript", transcript, prog],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=ENV, timeout=300)
    check(proc.returncode == 0, "%s failed:\n%s" % (name, proc.stdout.decode(errors="replace")[-3000:]))
    return proc.stdout.decode(), png, open(transcript).read().splitlines()


def spi_writes(transcript):
    """Every SPI transfer: (the bytes shown, as text; the transfer's length)."""
    out = []
    for line in transcript:
        if " spi0 out " not in line:
            continue
        body = line.split(" out ", 1)[1]
        n = int(body.rsplit("(", 1)[1].split()[0]) if body.endswith("bytes)") else None
        shown = body.split(" in ", 1)[0].split(" ...")[0]
        out.append((shown, n if n is not None else len(shown.split())))
    return out


def i2c_writes(transcript):
    """The bytes of every I2C write to the panel (0x3C), as text."""
    return [line.split(" 0x3c w", 1)[1].strip() for line in transcript if " i2c0 0x3c w" in line]


def scene_program(scene, setup, refresh="display.refresh()"):
    """The scene's program, with its display set up first, a refresh after
    the set-up and after every step."""
    body = scene.program({})
    lines = [setup, body, "display.root_group = root", refresh]
    lines.append("for i in range(STEPS):\n    step(i)\n    %s" % refresh)
    lines.append('print("ok")')
    return "\n".join(lines) + "\n"


def compare(want, got, label):
    for y, (wr, gr) in enumerate(zip(want, got)):
        for x, (a, b) in enumerate(zip(wr, gr)):
            check(a == b, "%s: panel (%d, %d) shows %06x, the reference %06x" % (label, x, y, b, a))
    check(len(want) == len(got), "%s: picture height" % label)


def tft_scenes(tmp):
    cases = [(320, 240, 0, 1), (320, 240, 90, 2), (320, 240, 180, 3), (320, 240, 270, 4), (240, 240, 90, 5),
             (240, 240, 270, 6)]
    for pw, ph, rot, seed in cases:
        w, h = ref.panel_size(pw, ph, rot)  # the size the program sees
        cs = ref.Colorspace(16, reverse_bytes_in_word=False)
        scene = SceneGen(100 + seed).scene(w, h, rot, cs, n_steps=3, dense=True)
        setup = TFT_SETUP % dict(dc="board.D9", init=TFT_INIT, w=w, h=h, rot=rot)
        bench = "spi add D10 tft dc=D9 reset=D8 width=%d height=%d\n" % (pw, ph)
        out, png, _ = run(tmp, scene_program(scene, setup), bench, "tft%d" % seed)
        check(out.endswith("ok\n"), out)
        width, height, rows = read_png(png)
        check((width, height) == (pw, ph), "panel size %dx%d" % (width, height))
        want = [[rgb_of_565(v) for v in row] for row in scene.frames[-1]]
        compare(want, rows, "TFT %dx%d rotation %d" % (pw, ph, rot))


def oled_scene(tmp):
    for rot, seed in ((0, 7), (180, 8)):
        w, h = 128, 64
        cs = ref.Colorspace(1, grayscale=True, pixels_in_byte_share_row=False)
        scene = SceneGen(200 + seed).scene(w, h, rot, cs, n_steps=3, dense=True)
        out, png, tr = run(tmp, scene_program(scene, OLED_SETUP % dict(w=w, h=h, rot=rot)), "i2c add 0x3C oled\n",
                           "oled%d" % seed)
        _, _, rows = read_png(png)
        want = [[0xFFFFFF if v else 0 for v in row] for row in scene.frames[-1]]
        compare(want, rows, "OLED rotation %d" % rot)
        # Pixels go in writes that start with the data control byte.
        data = [w for w in i2c_writes(tr) if w.startswith("40 ")]
        check(len(data) > 0, "data framing: %r" % i2c_writes(tr)[-3:])


def epaper_scene(tmp):
    w, h, rot = 128, 296, 0
    black = ref.Colorspace(1, grayscale=True, grayscale_bit=7, tricolor=True, tricolor_hue=0,
                           reverse_pixels_in_byte=True)
    color = ref.Colorspace(1, grayscale=False, tricolor=True, tricolor_hue=0, reverse_pixels_in_byte=True)
    scene = SceneGen(300).scene(w, h, rot, black, n_steps=0, dense=True)
    # A red (accent) and a white patch on top, so that every plane and colour
    # shows.
    extra = """pal_e = displayio.Palette(2)
pal_e[0] = 0xFF0000
pal_e[1] = 0xFFFFFF
bmp_e = displayio.Bitmap(4, 2, 2)
for i in range(4, 8):
    bmp_e[i] = 1
root.append(displayio.TileGrid(bmp_e, pixel_shader=pal_e, x=20, y=30))
"""
    pal_e = ref.Palette(2)
    pal_e.colors = [0xFF0000, 0xFFFFFF]
    bmp_e = ref.Bitmap(4, 2, 2)
    bmp_e.values = [0] * 4 + [1] * 4
    scene.root.children.append(ref.TileGrid(bmp_e, pal_e, x=20, y=30))
    want_black = ref.render(scene.root, black, w, h, rot)
    want_color = ref.render(scene.root, color, w, h, rot)
    check(any(any(r) for r in want_color), "the colour plane has something")
    setup = EPAPER_SETUP % dict(w=w, h=h, rot=rot)
    program = "\n".join([setup, scene.program({}), extra, "display.root_group = root", "display.refresh()",
                         "try:\n    display.refresh()\nexcept RuntimeError as e:\n    print(e)",
                         "import time\nwhile display.busy:\n    time.sleep(0.1)", 'print("ok")']) + "\n"
    bench = "spi add D10 epaper dc=D9 reset=D8 busy=D7 refresh_ms=800\n"
    out, png, tr = run(tmp, program, bench, "epaper")
    check(out == "ok\n", "a second refresh while the panel is busy is allowed (seconds_per_frame=0): %r" % out)
    _, _, rows = read_png(png)
    want = []
    for brow, crow in zip(want_black, want_color):
        want.append([0xFF0000 if c else (0xFFFFFF if b else 0) for b, c in zip(brow, crow)])
    compare(want, rows, "e-paper")
    check(any("epaper refresh" in line for line in tr), "the panel refreshed")


def transcripts(tmp):
    # Address windows of a 320-wide RAM: 2A 00 00 01 3F for columns 0-319.
    prog = TFT_SETUP % dict(dc="board.D9", init=TFT_INIT, w=320, h=240, rot=0) + """
g = displayio.Group()
b = displayio.Bitmap(320, 2, 2)
g.append(displayio.TileGrid(b, pixel_shader=displayio.Palette(2)))
display.root_group = g
display.refresh()
bus.send(0x2A, bytes((0, 0, 1, 0x3F)))
"""
    _, _, tr = run(tmp, prog, "spi add D10 tft dc=D9 reset=D8\n", "window")
    spi = [shown for shown, _ in spi_writes(tr)]
    check("2a" in spi and "00 00 01 3f" in spi, "column window bytes: %r" % spi[:20])
    check(any("tft column 0 319" in line for line in tr), "the panel took the window")
    # The initialisation's pauses: 01 80 96 waits 150 ms, 11 80 FF 500 ms,
    # an entry without a delay byte 10 ms.
    at = {}
    for line in tr:
        parts = line.split(" ", 2)
        for event in ("tft reset", "tft awake", "tft format 0x55", "tft access 0x00", "tft display on"):
            if len(parts) == 3 and parts[2] == event and event not in at:
                at[event] = int(parts[1]) / 1e6
    gaps = [at["tft awake"] - at["tft reset"], at["tft format 0x55"] - at["tft awake"],
            at["tft access 0x00"] - at["tft format 0x55"], at["tft display on"] - at["tft access 0x00"]]
    check(all(abs(g - w) < 0.5 for g, w in zip(gaps, (150, 500, 10, 10))), "pauses (ms): %r" % gaps)

    # Three-wire mode: two command bytes 2A 01 sent in one call (an entry
    # of an initialisation sequence sent as commands) are 0 00101010
    # 0 00000001, packed and padded: 15 00 40. A command then its data, as
    # send() makes them, are packed and padded separately.
    prog = """import board, displayio, fourwire, busdisplay
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), chip_select=board.D10, baudrate=1000000)
bus.send(0x2A, bytes((0x01,)))
d = busdisplay.BusDisplay(bus, bytes((0x2A, 1, 1)), width=8, height=8, data_as_commands=True, auto_refresh=False)
"""
    _, _, tr = run(tmp, prog, "spi add D10 tft dc=none\n", "ninebit")
    spi = [shown for shown, _ in spi_writes(tr)]
    check(spi[:3] == ["15 00", "80 80", "15 00 40"], "9-bit packing: %r" % spi[:4])
    check(any("tft column" in line for line in tr) is False, "the panel saw 2A with one parameter byte only")

    # I2C: commands AE D5 in one call are written as 80 AE 80 D5.
    prog = """import board, displayio, i2cdisplaybus, busdisplay
displayio.release_displays()
bus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C)
d = busdisplay.BusDisplay(bus, bytes((0xAE, 1, 0xD5)), width=128, height=64, color_depth=1, grayscale=True,
    pixels_in_byte_share_row=False, data_as_commands=True, single_byte_bounds=True, auto_refresh=False)
"""
    _, _, tr = run(tmp, prog, "i2c add 0x3C oled\n", "i2cframing")
    writes = i2c_writes(tr)
    check(writes[1:2] == ["80 ae 80 d5"], "I2C command framing: %r" % writes[:3])


def dirty_bytes(tmp):
    """Moving one small grid on a full scene sends its old and new places,
    not the frame."""
    prog = TFT_SETUP % dict(dc="board.D9", init=TFT_INIT, w=320, h=240, rot=0) + """
pal = displayio.Palette(4)
for i, c in enumerate((0x102030, 0xFF0000, 0x00FF00, 0x0000FF)):
    pal[i] = c
bg = displayio.Bitmap(32, 32, 4)
for i in range(32 * 32):
    bg[i] = i % 4
root = displayio.Group()
root.append(displayio.TileGrid(bg, pixel_shader=pal, width=10, height=8))
sprite = displayio.TileGrid(displayio.Bitmap(8, 8, 4), pixel_shader=pal, x=100, y=100)
root.append(sprite)
display.root_group = root
display.refresh()
print("full")
import digitalio
marker = digitalio.DigitalInOut(board.D6)
marker.switch_to_output(True)  # marks the transcript between the two refreshes
sprite.x = 102
display.refresh()
print("moved")
"""
    out, _, tr = run(tmp, prog, "spi add D10 tft dc=D9 reset=D8\n", "dirty")
    check(out == "full\nmoved\n", out)
    # The move: one window, the 10 x 8 union of the old and new places.
    start = max(i for i, line in enumerate(tr) if line.endswith(" pin D6 1"))
    after = tr[start + 1:]
    check([line.split(" tft ", 1)[1] for line in after if " tft column" in line or " tft row" in line] ==
          ["column 100 109", "row 100 107"], "the move's window: %r" % after[:10])
    moved = sum(n for shown, n in spi_writes(after))
    check(moved == 10 * 8 * 2 + 1 + 2 * (1 + 4), "bytes after the full frame: %d" % moved)
    frame = sum(n for shown, n in spi_writes(tr[:start + 1]))
    check(frame > 320 * 240 * 2, "the full frame sent every pixel: %d bytes" % frame)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        transcripts(tmp)
        dirty_bytes(tmp)
        oled_scene(tmp)
        epaper_scene(tmp)
        tft_scenes(tmp)
    print("ok")


if __name__ == "__main__":
    main()
