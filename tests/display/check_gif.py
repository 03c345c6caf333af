#!/usr/bin/env python3
"""gifio against Pillow. An animation Pillow wrote (frames of their own
sizes and places, transparency, per-frame delays) played by OnDiskGif in
virtual time: each frame's canvas equals the frame Pillow reads back (in
RGB565, and in palette mode through the palette), each delay is the
frame's, the program's clock advances by the delays it sleeps, and after
the last frame the first comes again. Damaged files raise: at construction
when their structure is broken, from next_frame when a frame's data is.
GifWriter's files read back in Pillow with the writer's colours.

    check_gif.py VELORIN [--seed N]
"""
import argparse
import io
import os
import random
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)

W, H = 24, 16
DELAYS = [100, 50, 200, 30, 100, 70, 20, 150, 100, 40]


def rgb565(c):
    r, g, b = c[:3]
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


def swapped(v):
    return ((v & 0xFF) << 8) | (v >> 8)


def animation(r):
    """Frames of a moving block over a changing background, few colours."""
    frames = []
    for k in range(len(DELAYS)):
        im = Image.new("RGB", (W, H), (k * 20 % 256, 40, 200 - k * 10))
        for y in range(H):
            for x in range(W):
                if (x + y + k) % 5 == 0:
                    im.putpixel((x, y), (250, 250, 0))
        bx, by = (k * 3) % (W - 6), (k * 2) % (H - 5)
        for y in range(by, by + 5):
            for x in range(bx, bx + 6):
                im.putpixel((x, y), (r.randrange(2) * 255, 0, 255))
        frames.append(im)
    return frames


def writer_index(v, dither, x, y, cs):
    """The writer's colour index of a pixel (RGB565 in processor order)."""
    if cs == "L8":
        return v >> 1
    r5, g6, b5 = v >> 11, (v >> 5) & 63, v & 31
    if not dither:
        return (r5 >> 3) << 5 | (g6 >> 3) << 2 | (b5 >> 3)
    rb = [0, 33, 8, 42, 50, 16, 58, 25, 12, 46, 4, 37, 63, 29, 54, 21]
    gt = [0, 16, 4, 20, 24, 8, 28, 12, 6, 22, 2, 18, 31, 14, 26, 10]
    rr = max(0, r5 * 8 - rb[4 * (x % 4) + (y % 4)])
    gg = max(0, g6 * 4 - gt[4 * (x % 4) + ((y + 2) % 4)])
    bb = max(0, b5 * 8 - rb[4 * ((x + 2) % 4) + (y % 4)])
    return (rr >> 6) << 5 | (gg >> 5) << 2 | (bb >> 6)


def writer_color(i, cs):
    if cs == "L8":
        g = int((255 * i + 63.5) / 127)
        return (g, g, g)
    return (int(((i >> 5) * 255 + 1.5) / 3), int((((i >> 2) & 7) * 255 + 3.5) / 7), int(((i & 3) * 255 + 1.5) / 3))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velorin")
    ap.add_argument("--seed", type=int, default=24)
    args = ap.parse_args()
    r = random.Random(args.seed)
    frames = animation(r)
    buf = io.BytesIO()
    frames[0].save(buf, "GIF", save_all=True, append_images=frames[1:], duration=DELAYS, loop=0, disposal=1,
                   optimize=False)
    data = buf.getvalue()
    back = Image.open(io.BytesIO(data))
    shown = []
    for k in range(len(DELAYS)):
        back.seek(k)
        shown.append(back.convert("RGB"))
    lines = ["import displayio, gifio, storage, time",
             "storage.remount('/', readonly=False)",
             "with open('/a.gif', 'wb') as f: f.write(%r)" % data,
             "g = gifio.OnDiskGif('/a.gif')",
             "print(g.width, g.height, g.frame_count, round(g.duration * 1000), round(g.min_delay * 1000),"
             " round(g.max_delay * 1000), g.palette)",
             "b = g.bitmap",
             "for k in range(%d):" % (len(DELAYS) + 3),
             "    d = g.next_frame()",
             "    t = time.monotonic_ns()",
             "    time.sleep(d)",
             "    print(round(d * 1000), (time.monotonic_ns() - t + 500000) // 1000000,"
             " ' '.join('%x' % b[i] for i in range(b.width * b.height)))",
             "p = gifio.OnDiskGif('/a.gif', use_palette=True)",
             "for k in range(3):",
             "    p.next_frame()",
             "    print(' '.join('%x' % p.palette[p.bitmap[i]] for i in range(p.width * p.height)))"]
    want = ["%d %d %d %d %d %d None" % (W, H, len(DELAYS), sum(DELAYS), min(DELAYS), max(DELAYS))]
    for k in range(len(DELAYS) + 3):
        f = k % len(DELAYS)
        canvas = " ".join("%x" % swapped(rgb565(c)) for c in shown[f].getdata())
        want.append("%d %d %s" % (DELAYS[f], DELAYS[f], canvas))
    for k in range(3):
        want.append(" ".join("%x" % (c[0] << 16 | c[1] << 8 | c[2]) for c in shown[k].getdata()))

    # Damaged files.
    wide = io.BytesIO()
    Image.new("P", (400, 2)).save(wide, "GIF")
    cut = data[:len(data) - 30]
    bad_frame = bytearray(data)
    # The first frame's image data, after its descriptor and code size:
    # codes no decoder can follow.
    i = data.index(b"\x2c", 13 + 3 * 256 if data[10] & 0x80 else 13)
    first = i + 10 + (3 << ((data[i + 9] & 7) + 1) if data[i + 9] & 0x80 else 0) + 1
    bad_frame[first + 1:first + 40] = b"\xff" * 39
    lines += ["def err(f):",
              "    try:",
              "        f()",
              "        print('no error')",
              "    except Exception as e:",
              "        print(type(e).__name__, e)",
              "def load(d):",
              "    with open('/b.gif', 'wb') as f: f.write(d)",
              "    return gifio.OnDiskGif('/b.gif')",
              "err(lambda: load(%r))" % wide.getvalue(),
              "err(lambda: load(%r))" % cut,
              "err(lambda: load(b'GIF89a' + bytes(3)))",
              "err(lambda: load(b'PNG'))",
              "err(lambda: gifio.OnDiskGif(5))",
              "g2 = load(%r)" % bytes(bad_frame),
              "print('loaded', g2.frame_count)",
              "err(lambda: g2.next_frame())"]
    want += ["ValueError width must be <= 320", "ValueError Invalid file", "ValueError Invalid file",
             "ValueError Invalid file", "TypeError file must be a file opened in byte mode",
             "loaded %d" % len(DELAYS), "ValueError Invalid file"]

    # The writer, its files read back by Pillow.
    cases = []
    for cs, dither, loop in (("RGB565", False, True), ("RGB565_SWAPPED", True, False), ("BGR565", False, True),
                             ("L8", False, True)):
        vals = [r.randrange(256 if cs == "L8" else 65536) for _ in range(W * H)]
        cases.append((cs, dither, loop, vals))
        lines += ["b = displayio.Bitmap(%d, %d, %d)" % (W, H, 256 if cs == "L8" else 65536),
                  "for k, v in enumerate(%r): b[k] = v" % vals,
                  "with gifio.GifWriter('/w.gif', %d, %d, displayio.Colorspace.%s, loop=%r, dither=%r) as w:" % (
                      W, H, cs, loop, dither),
                  "    w.add_frame(b, 0.25)",
                  "    w.add_frame(b, 0)",
                  "print(open('/w.gif', 'rb').read().hex())"]
    lines += ["err(lambda: gifio.GifWriter('/w.gif', 4, 4, displayio.Colorspace.RGB888))",
              "w = gifio.GifWriter('/w.gif', 4, 4, displayio.Colorspace.L8)",
              "err(lambda: w.add_frame(bytes(15)))",
              "err(lambda: w.add_frame(bytes(16), 700))",
              "w.deinit()",
              "w.deinit()",
              "err(lambda: w.add_frame(bytes(16)))"]
    tail = ["TypeError unsupported colorspace for GifWriter", "IndexError index out of range",
            "ValueError delay must be <= 655",
            "ValueError Object has been deinitialized and can no longer be used. Create a new object."]

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "gif.py")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
        proc = subprocess.run([args.velorin, "run", "--clock", "virtual", path], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=env, timeout=600, text=True)
    got = proc.stdout.splitlines()
    failures = 0
    for i, w in enumerate(want):
        g = got[i] if i < len(got) else "(nothing)"
        if g != w:
            failures += 1
            print("line %d differs:\n  want     %s\n  firmware %s" % (i, w[:300], g[:300]))
    written = got[len(want):len(want) + len(cases)]
    for (cs, dither, loop, vals), hexdata in zip(cases, written):
        im = Image.open(io.BytesIO(bytes.fromhex(hexdata)))
        n = 0
        try:
            while True:
                im.seek(n)
                n += 1
        except EOFError:
            pass
        rgb = im.convert("RGB")
        for k, v in enumerate(vals):
            x, y = k % W, k // W
            if cs.endswith("_SWAPPED"):
                v = swapped(v)
            c = writer_color(writer_index(v, dither, x, y, cs), cs)
            if cs.startswith("BGR"):
                c = (c[2], c[1], c[0])
            if rgb.getpixel((x, y)) != c:
                failures += 1
                print("writer %s: pixel (%d, %d) reads %r, the writer's colour %r" % (cs, x, y,
                                                                                      rgb.getpixel((x, y)), c))
                break
        if n != 2 or ("loop" in im.info) != loop:
            failures += 1
            print("writer %s: %d frames, loop %r" % (cs, n, im.info.get("loop")))
    if got[len(want) + len(cases):] != tail:
        failures += 1
        print("writer errors:", got[len(want) + len(cases):], "want", tail)
    if proc.returncode != 0:
        failures += 1
        print(proc.stdout[-2000:])
    print("%d frames and files compared, %d failures" % (len(want) + len(cases), failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
