#!/usr/bin/env python3
"""jpegio against libjpeg's own command-line decoder (djpeg): baseline
pictures made by Pillow (colour at every chroma subsampling, grey, odd
sizes, restart markers) decoded at every scale must give djpeg's pixels,
truncated to RGB565; regions and offsets into a larger bitmap, skip
indices, and files read as streams agree too. Progressive, truncated and
damaged files raise the decoder's errors.

    check_jpeg.py VELORIN [--seed N]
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


def picture(r, w, h, mode):
    im = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            if r.random() < 0.05:
                c = (r.randrange(256), r.randrange(256), r.randrange(256))
            else:
                c = ((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256)
            im.putpixel((x, y), c)
    return im.convert(mode)


def djpeg(path, scale):
    """(width, height, RGB565 values) as djpeg decodes the file."""
    out = subprocess.run(["djpeg", "-scale", "1/%d" % (1 << scale), "-ppm", path], capture_output=True, check=True,
                         timeout=60).stdout
    im = Image.open(io.BytesIO(out)).convert("RGB")
    w, h = im.size
    vals = [(r >> 3) << 11 | (g >> 2) << 5 | (b >> 3) for r, g, b in im.getdata()]
    return w, h, vals


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velorin")
    ap.add_argument("--seed", type=int, default=24)
    args = ap.parse_args()
    r = random.Random(args.seed)
    cases = []  # (label, program lines, expected output lines)
    with tempfile.TemporaryDirectory() as tmp:
        lines = ["import displayio, jpegio, storage",
                 "storage.remount('/', readonly=False)",
                 "j = jpegio.JpegDecoder()",
                 "def show(b):",
                 "    print(' '.join('%x' % b[i] for i in range(b.width * b.height)))",
                 "def err(f):",
                 "    try:",
                 "        f()",
                 "        print('no error')",
                 "    except Exception as e:",
                 "        print(type(e).__name__, e)"]
        want = []
        shapes = [(32, 24, "RGB", 2), (33, 17, "RGB", 0), (40, 40, "RGB", 1), (23, 31, "L", 0), (64, 48, "RGB", 2),
                  (17, 9, "RGB", 2)]
        for k, (w, h, mode, subsampling) in enumerate(shapes):
            path = os.path.join(tmp, "p%d.jpg" % k)
            extra = {} if mode == "L" else {"subsampling": subsampling}
            picture(r, w, h, mode).save(path, quality=r.choice([50, 75, 95]), **extra)
            data = open(path, "rb").read()
            lines.append("d = %r" % data)
            for scale in range(4):
                sw, sh, vals = djpeg(path, scale)
                lines.append("print(j.open(d))")
                want.append("(%d, %d)" % (w, h))
                lines.append("b = displayio.Bitmap(%d, %d, 65536)" % (sw, sh))
                lines.append("j.decode(b, scale=%d)" % scale)
                lines.append("show(b)")
                want.append(" ".join("%x" % v for v in vals))
            # A region of the full picture, placed into a larger bitmap, read
            # from a file as a stream; what lies outside stays.
            sw, sh, vals = djpeg(path, 0)
            bw, bh = w + 5, h + 3
            x, y = r.randint(0, 5), r.randint(0, 3)
            x1, x2 = sorted((r.randint(0, w), r.randint(0, w)))
            y1, y2 = sorted((r.randint(0, h), r.randint(0, h)))
            skip = vals[r.randrange(len(vals))] if r.random() < 0.5 else None
            lines.append("with open('/p.jpg', 'wb') as f: f.write(d)")
            lines.append("b = displayio.Bitmap(%d, %d, 65536)" % (bw, bh))
            lines.append("b.fill(0x1234)")
            lines.append("with open('/p.jpg', 'rb') as f:")
            lines.append("    j.open(f)")
            lines.append("    j.decode(b, x=%d, y=%d, x1=%d, y1=%d, x2=%d, y2=%d, skip_source_index=%r)" % (
                x, y, x1, y1, x2, y2, skip))
            lines.append("show(b)")
            region = [0x1234] * (bw * bh)
            for yy in range(y1, y2):
                for xx in range(x1, x2):
                    tx, ty = x + xx - x1, y + yy - y1
                    v = vals[yy * w + xx]
                    if tx < bw and ty < bh and v != skip:
                        region[ty * bw + tx] = v
            want.append(" ".join("%x" % v for v in region))
        # Errors: progressive, truncated, damaged, without open.
        prog = os.path.join(tmp, "prog.jpg")
        picture(r, 16, 16, "RGB").save(prog, progressive=True)
        good = open(os.path.join(tmp, "p0.jpg"), "rb").read()
        damaged = bytearray(good)
        for i in range(len(damaged) // 2, len(damaged) - 2, 7):
            damaged[i] = 0xFF
        lines.append("err(lambda: j.open(%r))" % open(prog, "rb").read())
        want.append("RuntimeError Unsupported JPEG (may be progressive)")
        lines.append("b = displayio.Bitmap(32, 24, 65536)")
        lines.append("err(lambda: j.decode(b))")
        want.append("RuntimeError decode() without open()")
        lines.append("j.open(%r)" % good[:len(good) - 60])
        lines.append("err(lambda: j.decode(b))")
        want.append("RuntimeError Device error or wrong termination of input stream")
        lines.append("err(lambda: j.open(%r))" % good[:40])
        want.append("RuntimeError Device error or wrong termination of input stream")
        lines.append("err(lambda: (j.open(%r), j.decode(b)))" % bytes(damaged))
        want.append("RuntimeError Data format error (may be broken data)")
        lines.append("err(lambda: j.open(b'not a picture'))")
        want.append("RuntimeError Data format error (may be broken data)")
        lines.append("err(lambda: j.decode(b))")
        want.append("RuntimeError decode() without open()")
        # A baseline file whose scans carry one component each needs all of
        # the picture's coefficients at once: a header claiming 4000 x 4000
        # would have the library ask for about 96 MB; it is refused instead.
        with open(os.path.join(tmp, "scans.txt"), "w") as f:
            f.write("0;\n1;\n2;\n")
        base = os.path.join(tmp, "base.jpg")
        picture(r, 64, 64, "RGB").save(base, quality=75, subsampling=0)
        multi = os.path.join(tmp, "multi.jpg")
        subprocess.run(["jpegtran", "-scans", os.path.join(tmp, "scans.txt"), "-outfile", multi, base], check=True)
        big = bytearray(open(multi, "rb").read())
        sof = big.index(b"\xff\xc0")
        big[sof + 5:sof + 9] = bytes([0x0f, 0xa0, 0x0f, 0xa0])
        lines.append("b = displayio.Bitmap(64, 64, 65536)")
        lines.append("print(j.open(%r)); j.decode(b); print('several scans')" % open(multi, "rb").read())
        want += ["(64, 64)", "several scans"]
        lines.append("print(j.open(%r)); err(lambda: j.decode(b))" % bytes(big))
        want += ["(4000, 4000)", "RuntimeError Insufficient memory pool for the image"]
        # The early stop: a region ending on row 8 is not an error.
        lines.append("j.open(%r); j.decode(b, y2=8); print('stopped')" % good)
        want.append("stopped")
        prog_path = os.path.join(tmp, "check.py")
        with open(prog_path, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
        proc = subprocess.run([args.velorin, "run", "--clock", "virtual", prog_path], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=env, timeout=600, text=True)
    got = proc.stdout.splitlines()
    failures = 0
    for i, w in enumerate(want):
        g = got[i] if i < len(got) else "(nothing)"
        if g != w:
            failures += 1
            print("line %d differs:\n  djpeg    %s\n  firmware %s" % (i, w[:300], g[:300]))
    if proc.returncode != 0:
        failures += 1
        print(proc.stdout[-2000:])
    print("%d results compared, %d failures" % (len(want), failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
