"""End-to-end: refresh timing and the display layer's errors on the test
board in virtual time. Auto-refresh paces frames by the native frame rate;
explicit refreshes with a target rate wait for their frame, report falling
behind and raise "Below minimum frame rate"; e-paper refreshes are spaced by
seconds_per_frame and a panel stuck busy raises instead of hanging;
truncated sequences are refused before anything is sent; the slots refuse a
second display or bus; a display and its bus outlive the program that made
them, without the program's objects."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_boot import Board, WAIT_TEXT, check  # noqa: E402
from test_display_panels import TFT_INIT, TFT_SETUP, read_png, spi_writes  # noqa: E402
from test_velordisk import put_file  # noqa: E402

VELORIN = sys.argv[1]
ENV = dict(os.environ)
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
TFT_BENCH = "spi add D10 tft\n"


def run(tmp, name, program, bench=TFT_BENCH):
    prog, bench_file, tr = (os.path.join(tmp, name + ext) for ext in (".py", ".bench", ".tr"))
    with open(prog, "w") as f:
        f.write(program)
    with open(bench_file, "w") as f:
        f.write(bench)
    proc = subprocess.run([VELORIN, "run", "--clock", "virtual", "--board", "test", "--bench", bench_file,
                           "--transcript", tr, prog], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=ENV,
                          timeout=300)
    return proc.returncode, proc.stdout.decode(errors="replace"), open(tr).read().splitlines()


def frame_starts(transcript):
    """Board times (ms) at which refreshes sent their first window."""
    starts, last = [], None
    for line in transcript:
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[2].startswith("tft column"):
            t = int(parts[1]) / 1e6
            if last is None or t - last > 1.0:
                starts.append(t)
            last = t
    return starts


SPRITE = TFT_SETUP % dict(dc="board.D9", init=TFT_INIT, w=320, h=240, rot=0) + """
import time
pal = displayio.Palette(2)
pal[1] = 0xFFFFFF
sprite = displayio.TileGrid(displayio.Bitmap(4, 4, 2), pixel_shader=pal)
root = displayio.Group()
root.append(sprite)
display.root_group = root
"""


def pacing(tmp):
    # Auto-refresh at the default 60 frames per second: a frame once more
    # than 16 ms have passed since the last one ended.
    code, out, tr = run(tmp, "auto", SPRITE + """
display.auto_refresh = True
for i in range(120):
    sprite.x = i
    time.sleep(0.002)
print("done")
""")
    check(code == 0 and out == "done\n", out)
    # (The first frame is the whole panel; the sprite's follow. The clock's
    # milliseconds are whole ticks of 1/1024 s.)
    starts = frame_starts(tr)[1:]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    check(len(gaps) >= 10, "frames: %r" % starts)
    check(all(15.9 <= g <= 18.5 for g in gaps) and 16.5 <= sum(gaps) / len(gaps) <= 17.5,
          "auto-refresh gaps (ms): %r" % gaps)

    # Explicit refreshes at 50 frames per second: each waits for its frame,
    # so frames come every 20 ms whatever the program does in between. The
    # first paced call comes long after the last call (the unpaced first
    # refresh does not count as one) and so reports falling behind; a call
    # more than a frame after the one before it does too, and its frame is
    # skipped.
    code, out, tr = run(tmp, "paced", SPRITE + """
display.auto_refresh = False
display.refresh()
results = []
for i in range(10):
    sprite.x = i * 5
    time.sleep(0.003)
    results.append(display.refresh(target_frames_per_second=50))
print(results)
time.sleep(0.1)
print(display.refresh(target_frames_per_second=60))
try:
    display.refresh(target_frames_per_second=60, minimum_frames_per_second=20)
except RuntimeError as e:
    print(e)
for fps in (0, 1001, -5):
    try:
        display.refresh(target_frames_per_second=fps)
    except ValueError as e:
        print(e)
print(display.refresh())
""")
    check(code == 0, out)
    lines = out.splitlines()
    results = eval(lines[0])
    check(results[0] is False and sum(results) >= 7, out)
    check(lines[1:] == ["False", "Below minimum frame rate", "target_frames_per_second must be 1-1000",
                        "target_frames_per_second must be 1-1000", "target_frames_per_second must be 1-1000",
                        "True"], out)
    starts = frame_starts(tr)[1:sum(results) + 1]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    check(all(abs(g - 20 * round(g / 20)) <= 1.1 and g > 15 for g in gaps), "paced gaps (ms): %r" % gaps)


EPAPER = """import board, displayio, fourwire, epaperdisplay, time
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10, reset=board.D8, baudrate=4000000)
START = bytes((0x12, 0x80, 20, 0x11, 1, 0x03))
display = epaperdisplay.EPaperDisplay(bus, START, bytes((0x10, 1, 1)), width=128, height=296, ram_width=128,
    ram_height=296, set_column_window_command=0x44, set_row_window_command=0x45, write_black_ram_command=0x24,
    refresh_display_command=0x20, busy_pin=board.D7, refresh_time=%(refresh_time)s, seconds_per_frame=%(spf)s,
    address_little_endian=True)
g = displayio.Group()
g.append(displayio.TileGrid(displayio.Bitmap(8, 8, 2), pixel_shader=displayio.Palette(2)))
display.root_group = g
"""


def epaper(tmp):
    code, out, tr = run(tmp, "epaper_soon", EPAPER % dict(refresh_time=1, spf=5) + """
display.refresh()
print(display.busy)
while display.busy:
    time.sleep(0.05)
print(display.busy)
left = display.time_to_refresh
print(0 < left <= 5000)
try:
    display.refresh()
except RuntimeError as e:
    print(e)
time.sleep(left / 1000 + 0.01)
print(display.time_to_refresh)
g[0].x = 3
display.refresh()
print("again")
""", "spi add D10 epaper dc=D9 reset=D8 busy=D7 refresh_ms=700\n")
    check(code == 0, out)
    check(out.splitlines() == ["True", "False", "True", "Refresh too soon", "0.0", "again"], out)
    check(sum("epaper refresh" in line for line in tr) == 2, "two refreshes")

    # A panel that never finishes its refresh: the next refresh's busy wait
    # gives up with an error instead of hanging.
    code, out, tr = run(tmp, "epaper_stuck", EPAPER % dict(refresh_time=1, spf=0) + """
display.refresh()
g[0].x = 3
try:
    display.refresh()
except RuntimeError as e:
    print(e)
""", "spi add D10 epaper dc=D9 reset=D8 busy=D7 hang=1\n")
    check(code == 0 and out == "Display busy timed out\n", out)


def errors(tmp):
    code, out, tr = run(tmp, "errors", """import board, displayio, fourwire, busdisplay, epaperdisplay, i2cdisplaybus
displayio.release_displays()
spi = board.SPI()
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, reset=board.D8)
for seq in (bytes((0x01,)), bytes((0x01, 0x81)), bytes((0x11, 0x02, 0xAA)), bytes((0x29, 0x00, 0x2A, 0x83, 1, 2, 3))):
    try:
        busdisplay.BusDisplay(bus, seq, width=320, height=240)
    except ValueError as e:
        print(e)
for kw in (dict(rotation=45), dict(color_depth=3), dict(SH1107_addressing=True), dict(brightness=1.5)):
    try:
        busdisplay.BusDisplay(bus, b"", width=320, height=240, **kw)
    except ValueError as e:
        print(e)
try:
    fourwire.FourWire(spi, command=board.D9)
except RuntimeError as e:
    print(e)
try:
    epaperdisplay.EPaperDisplay(bus, bytes((0x12, 0x00, 0x01, 0x02, 0x00)), b"", width=8, height=8, ram_width=8,
        ram_height=8, write_black_ram_command=0x24, refresh_display_command=0x20, two_byte_sequence_length=True)
except ValueError as e:
    print(e)
d = busdisplay.BusDisplay(bus, b"", width=320, height=240, auto_refresh=False, backlight_on_high=False,
                          backlight_pin=board.D6)
d.brightness = 0.25
print(d.brightness, d.width, d.height)
d.rotation = 90
print(d.width, d.height, d.rotation)
try:
    busdisplay.BusDisplay(bus, b"", width=8, height=8)
except RuntimeError as e:
    print(e)
try:
    d.show(displayio.Group())
except AttributeError as e:
    print(e)
g = displayio.Group()
inner = displayio.Group()
g.append(inner)
try:
    d.root_group = inner
except ValueError as e:
    print(e)
d.root_group = g
try:
    d.fill_row(0, bytearray(10))
except ValueError as e:
    print(e)
row = d.fill_row(5, bytearray(640))
print(len(row))
displayio.release_displays()
try:
    i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3D)
except ValueError as e:
    print(e)
bus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C)
print(type(bus).__name__)
""", TFT_BENCH + "i2c add 0x3C oled\n")
    check(code == 0, out)
    want = ["Invalid init_sequence"] * 4 + [
        "Display rotation must be in 90 degree increments", "Invalid color_depth",
        "color_depth must be 1 when SH1107_addressing is True", "brightness must be 0-1",
        "Too many display busses; forgot displayio.release_displays() ?", "Invalid start_sequence",
        "0.75 320 240", "240 320 90", "Too many displays", ".show(x) removed. Use .root_group = x",
        "Group already used", "Buffer too small", "640", "Unable to find I2C Display at 3d", "I2CDisplayBus"]
    check(out.splitlines() == want, out)
    # Nothing of a refused initialisation sequence reached the panel.
    spi = [shown for shown, _ in spi_writes(tr)]
    check("11" not in spi and "29" not in spi, "a refused sequence was sent: %r" % spi[:10])


def lifetime(tmp):
    """A display made by a program keeps running after the program's pass
    ends: its bus and display stay taken, the terminal is shown in place of
    the program's picture, and the program's own objects are let go
    (collecting afterwards is safe)."""
    bench = os.path.join(tmp, "life.bench")
    with open(bench, "w") as f:
        f.write(TFT_BENCH)
    d = os.path.join(tmp, "life")
    os.mkdir(d)
    b = Board(d, "--clock", "virtual", "--board", "test", "--bench", bench)
    b.read_until(WAIT_TEXT)
    b.ctl("quit")
    b.proc.wait(timeout=10)
    # code.py keeps its pass open (until D2 goes high) while its picture is
    # looked at; second.py runs at the prompt afterwards.
    img = os.path.join(d, "disk.img")
    put_file(img, "/code.py", (TFT_SETUP % dict(dc="board.D9", init=TFT_INIT, w=320, h=240, rot=0) + """
import digitalio, time
pal = displayio.Palette(1)
pal[0] = 0x00FF00
g = displayio.Group(scale=8)
g.append(displayio.TileGrid(displayio.Bitmap(40, 30, 1), pixel_shader=pal))
display.root_group = g
display.refresh()
go = digitalio.DigitalInOut(board.D2)
go.pull = digitalio.Pull.DOWN
print("shown")
while not go.value:
    time.sleep(0.01)
""").encode())
    # The next program finds the bus and display still taken; the first
    # program's group went with its heap, and collecting is safe while the
    # display refreshes on its own.
    put_file(img, "/second.py", b"""import board, fourwire, displayio, gc, time
x = [bytearray(100) for i in range(300)]
gc.collect()
del x
gc.collect()
time.sleep(0.2)
try:
    fourwire.FourWire(board.SPI(), command=board.D9)
except RuntimeError as e:
    print(e)
displayio.release_displays()
print(type(fourwire.FourWire(board.SPI(), command=board.D9)).__name__)
""")
    b = Board(d, "--clock", "virtual", "--board", "test", "--bench", bench)
    b.read_until(b"shown\r\n")
    png = os.path.join(tmp, "life.png")
    b.ctl("screenshot", png)
    _, _, rows = read_png(png)
    check(rows[100][100] == 0x00FF00, "green after the set-up: %06x" % rows[100][100])
    b.ctl("pin", "D2", "high")
    b.read_until(WAIT_TEXT)

    def terminal_shown():
        _, _, rows = read_png(png)
        shown = set(v for row in rows for v in row)
        return 0x00FF00 not in shown and 0xFFFFFF in shown

    for _ in range(50):
        b.ctl("advance", "100")
        b.ctl("screenshot", png)
        if terminal_shown():
            break
    check(terminal_shown(), "the terminal replaced the program's picture")
    b.send(b"x")
    b.read_until(b">>> ")
    b.send(b'exec(open("/second.py").read())\r')
    out = b.read_until(b">>> ")
    check(b"Too many display busses; forgot displayio.release_displays() ?\r\nFourWire\r\n" in out, out)
    b.ctl("screenshot", png)
    # Released, the display keeps the terminal's last picture.
    check(terminal_shown(), "the terminal's picture stayed")
    b.ctl("quit")
    b.proc.wait(timeout=10)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        errors(tmp)
        pacing(tmp)
        epaper(tmp)
        lifetime(tmp)
    print("ok")


if __name__ == "__main__":
    main()
