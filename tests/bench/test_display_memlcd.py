"""End-to-end: memory LCDs (sharpdisplay) on the bench's memlcd model. Random
scenes on a Sharp monochrome and a JDI colour panel, changed step by step,
leave the panel showing the reference rendering; the framebuffer has the
line-write command's layout (row strides, reversed Sharp addresses, the
command byte's VCOM bit alternating); a transfer the busy bus prevented is
made up by the next one, which sends every row; and VCOM keeps alternating
about once a second on a picture nobody redraws."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "display"))
import reference as ref  # noqa: E402
from scenes import SceneGen  # noqa: E402
from test_boot import check  # noqa: E402
from test_display_panels import compare, read_png  # noqa: E402

VELORIN = sys.argv[1]
ENV = dict(os.environ)
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
SETUP = """import board, displayio, framebufferio, sharpdisplay, time, vectorio
displayio.release_displays()
spi = board.SPI()
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.D5, %(w)d, %(h)d, jdi_display=%(jdi)r)
display = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
"""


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


def writes(transcript):
    """The length of every SPI write."""
    out = []
    for line in transcript:
        if " spi0 out " in line:
            body = line.split(" out ", 1)[1]
            if body.endswith("bytes)"):
                out.append(int(body.rsplit("(", 1)[1].split()[0]))
            else:
                out.append(len(body.split(" in ", 1)[0].split()))
    return out


def vcom_times(transcript):
    return [int(line.split()[1]) for line in transcript if " memlcd vcom " in line]


def scenes(tmp):
    for k, (w, h, jdi) in enumerate([(96, 64, False), (101, 40, False), (64, 48, True), (33, 20, True)]):
        gen = SceneGen(5000 + k, shapes=True)
        cs = ref.Colorspace(4) if jdi else ref.Colorspace(1, grayscale=True)
        scene = gen.scene(w, h, 0, cs)
        body = scene.program({})
        prog = "\n".join([SETUP % dict(w=w, h=h, jdi=jdi), body, "display.root_group = root", "display.refresh()",
                          "for i in range(STEPS):\n    step(i)\n    display.refresh()", "print('ok')"]) + "\n"
        out, png, tr = run(tmp, prog, "spi add D5 memlcd width=%d height=%d jdi=%d\n" % (w, h, jdi), "scene%d" % k)
        pw, ph, rows = read_png(png)
        check((pw, ph) == (w, h), "panel size %r" % ((pw, ph),))
        if jdi:
            want = [[((v & 8) and 0xFF0000) | ((v & 4) and 0x00FF00) | ((v & 2) and 0x0000FF) for v in row]
                    for row in scene.frames[-1]]
        else:
            want = [[0xFFFFFF if v else 0 for v in row] for row in scene.frames[-1]]
        compare(want, rows, "scene %d (%dx%d %s)" % (k, w, h, "JDI" if jdi else "Sharp"))
        check(not any("memlcd protocol" in line for line in tr), [l for l in tr if "memlcd protocol" in l][:5])


def layout(tmp):
    prog = SETUP % dict(w=400, h=240, jdi=False) + """
m = memoryview(fb)
print(len(m), m[0], m[1], m[1 + 52], m[1 + 52 * 239], m[52], m[52 * 240 + 1])
display.refresh()
print(m[0])
display.refresh()
print(m[0])
"""
    # A Sharp panel of 400 x 240 rows of 52 bytes.
    bench = "spi add D5 memlcd width=400 height=240\n"
    out, _, _ = run(tmp, prog, bench, "layout")
    check(out.split()[:7] == ["12482", "128", "128", "64", str(0b00001111), "0", "0"], out)
    check(out.split()[7:9] == ["192", "128"], "the command byte alternates: %r" % out)
    jdi = SETUP % dict(w=400, h=200, jdi=True) + """
m = memoryview(fb)
print(len(m), m[0], m[1], m[1 + 202], m[1 + 2 * 202])
"""
    out, _, _ = run(tmp, jdi, "spi add D5 memlcd width=400 height=200 jdi=1\n", "jdi_layout")
    check(out.split() == [str(202 * 200 + 2), "144", "1", "2", "3"], out)


def busy_bus(tmp):
    prog = SETUP % dict(w=64, h=32, jdi=False) + """
p = displayio.Palette(2)
p[0] = 0
p[1] = 0xFFFFFF
root = displayio.Group()
r = vectorio.Rectangle(pixel_shader=p, width=10, height=6, x=4, y=3, color_index=1)
root.append(r)
display.root_group = root
display.refresh()
print("first")
spi.try_lock()
r.x = 40
display.refresh()
spi.unlock()
print("skipped")
display.refresh()
print("made up")
"""
    out, png, tr = run(tmp, prog, "spi add D5 memlcd width=64 height=32\n", "busy")
    _, _, rows = read_png(png)
    want = [[0xFFFFFF if 40 <= x < 50 and 3 <= y < 9 else 0 for x in range(64)] for y in range(32)]
    compare(want, rows, "after a skipped transfer")
    # Rows go out one write each: the first transfer and the one making up
    # for the skipped transfer each carry all 32.
    rows_sent = writes(tr).count(64 // 8 + 2)
    check(rows_sent == 64, "rows sent: %d" % rows_sent)


def vcom(tmp):
    prog = SETUP % dict(w=32, h=16, jdi=False) + """
display.refresh()
t = time.monotonic()
time.sleep(6)
print("slept", round(time.monotonic() - t))
"""
    out, _, tr = run(tmp, prog, "spi add D5 memlcd width=32 height=16\n", "vcom")
    times = vcom_times(tr)
    check(len(times) >= 6, "VCOM changed %d times in six seconds: %r" % (len(times), times))
    gaps = [(b - a) / 1e6 for a, b in zip(times[1:], times[2:])]
    check(all(900 <= g <= 1100 for g in gaps), "about a second apart: %r ms" % gaps)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        scenes(tmp)
        layout(tmp)
        busy_bus(tmp)
        vcom(tmp)
        print("ok")


if __name__ == "__main__":
    main()
