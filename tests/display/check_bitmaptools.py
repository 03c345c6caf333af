#!/usr/bin/env python3
"""Checks the bitmap tools and filters against their reference
(bitmap_reference.py) on random bitmaps and arguments.

Each scene shows a row of same-sized bitmaps of every depth, one tile grid
each, on a 32-bit panel whose pixels are the shaded values (palettes of
distinct colours, colour converters passing values through), and changes
them step by step with random bitmaptools and bitmapfilter calls. The scene
driver redraws only the dirty areas after each step, so the pictures match
the reference only when every call writes the right values and marks all it
changed. Operands are drawn so that every depth and every row fast path
meets its general path (skip indices, mixed depths, overlapping blits).

    check_bitmaptools.py DRIVER [--seed N] [--scenes N] [--keep DIR]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference as ref  # noqa: E402
import bitmap_reference as br  # noqa: E402
from bitmap_reference import f32, wf  # noqa: E402
from check_compositor import compare, parse  # noqa: E402

BITS = [1, 2, 4, 8, 16, 32]

# Functions over single-precision floats: the program's text and the
# reference's emulation of it.
# Every intermediate result is a Python float object (wf).
FUNCTIONS = [
    ("lambda x: x", lambda x: x),
    ("lambda x: 1.0 - x", lambda x: wf(f32(1.0 - x))),
    ("lambda x: x * x", lambda x: wf(f32(x * x))),
    ("lambda x: 2.0 * x - 0.5", lambda x: wf(f32(wf(f32(2.0 * x)) - 0.5))),
    ("lambda x: -1.0", lambda x: -1.0),
    ("lambda x: 3", lambda x: 3.0),
]
FUNCTIONS2 = [
    ("lambda a, b: a * b", lambda a, b: wf(f32(a * b))),
    ("lambda a, b: (a + b) * 0.5", lambda a, b: wf(f32(wf(f32(a + b)) * 0.5))),
    ("lambda a, b: a - b", lambda a, b: wf(f32(a - b))),
    ("lambda a, b: 2.0", lambda a, b: 2.0),
]
RGB_SPACES = ["RGB565", "RGB565_SWAPPED", "BGR565", "BGR565_SWAPPED"]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.lines = []   # set-up
        self.steps = []   # program lines of each step
        self.frames = []

    def value(self, b):
        r = self.r
        top = br.vmask(b)
        if r.random() < 0.5:
            return r.randint(0, min(top, 3))
        return r.randint(0, top)

    def setup(self):
        r = self.r
        self.w, self.h = r.randint(1, 12), r.randint(1, 10)
        n = r.randint(3, 6)
        bits = [r.choice(BITS) for _ in range(n)] + [16, 16, 8]
        self.bitmaps = []
        root = ref.Group()
        self.lines.append("import displayio, bitmaptools, bitmapfilter, array")
        self.lines.append("F = [%s]" % ", ".join(t for t, _ in FUNCTIONS))
        self.lines.append("F2 = [%s]" % ", ".join(t for t, _ in FUNCTIONS2))
        self.lines.append("root = displayio.Group()")
        for i, bpv in enumerate(bits):
            vc = 1 << bpv if bpv < 32 else 0
            b = ref.Bitmap(self.w, self.h, max(vc, 2))
            b.bits = bpv
            b.values = [self.value(b) for _ in range(self.w * self.h)]
            self.bitmaps.append(b)
            if bpv == 32:
                # Beyond a value count: made from a buffer of 32-bit words.
                self.lines.append("b%d = bitmap_from_buffer(%d, %d, 32, bytearray(%d))" % (
                    i, self.w, self.h, 4 * self.w * self.h))
            else:
                self.lines.append("b%d = displayio.Bitmap(%d, %d, %d)" % (i, self.w, self.h, vc))
            self.lines.append("for k, v in enumerate(%r): b%d[k] = v" % (b.values, i))
            if bpv <= 8:
                colors = r.sample(range(1 << 24), 1 << bpv)
                sh = ref.Palette(1 << bpv)
                sh.colors = colors
                self.lines.append("s%d = displayio.Palette(%d)" % (i, 1 << bpv))
                self.lines.append("for k, c in enumerate(%r): s%d[k] = c" % (colors, i))
            else:
                sh = ref.Converter("RGB888")
                self.lines.append("s%d = displayio.ColorConverter()" % i)
            g = ref.TileGrid(b, sh, x=i * self.w, y=0)
            root.children.append(g)
            self.lines.append("root.append(displayio.TileGrid(b%d, pixel_shader=s%d, x=%d))" % (i, i, i * self.w))
        self.root = root
        self.width, self.height = len(bits) * self.w, self.h
        self.cs = ref.Colorspace(32)
        self.render()

    def render(self):
        self.frames.append(ref.render(self.root, self.cs, self.width, self.height, 0))

    def pick(self, pred=lambda b: True):
        cands = [i for i, b in enumerate(self.bitmaps) if pred(b)]
        return self.r.choice(cands) if cands else None

    def coord(self, lo, hi):
        return self.r.randint(lo, hi)

    def op(self, code):
        r, w, h = self.r, self.w, self.h
        kind = r.choice(["fill_region", "draw_line", "draw_circle", "draw_polygon", "boundary_fill",
                         "replace_color", "blit", "blit", "arrayblit", "rotozoom", "alphablend", "dither",
                         "morph", "mix", "solarize", "lookup", "false_color", "blend"])
        i = self.pick()
        b = self.bitmaps[i]
        if kind == "fill_region":
            x1, x2, y1, y2 = (self.coord(-3, w + 3) for _ in range(4))
            v = self.value(b)
            code.append("bitmaptools.fill_region(b%d, %d, %d, %d, %d, %d)" % (i, x1, y1, x2, y2, v))
            br.fill_region(b, x1, y1, x2, y2, v)
        elif kind == "draw_line":
            x1, y1, x2, y2 = self.coord(-8, w + 8), self.coord(-8, h + 8), self.coord(-8, w + 8), self.coord(-8, h + 8)
            if r.random() < 0.3:
                x2 = x1 if r.random() < 0.5 else x2
                y2 = y1 if x2 != x1 else y2
            v = self.value(b)
            code.append("bitmaptools.draw_line(b%d, %d, %d, %d, %d, %d)" % (i, x1, y1, x2, y2, v))
            br.draw_line(b, x1, y1, x2, y2, v)
        elif kind == "draw_circle":
            x, y, rad = self.coord(0, w), self.coord(0, h), self.coord(0, max(w, h) + 2)
            v = self.value(b)
            code.append("bitmaptools.draw_circle(b%d, %d, %d, %d, %d)" % (i, x, y, rad, v))
            br.draw_circle(b, x, y, rad, v)
        elif kind == "draw_polygon":
            n = r.randint(1, 6)
            xs = [self.coord(-6, w + 6) for _ in range(n)]
            ys = [self.coord(-6, h + 6) for _ in range(n)]
            tc = r.choice("bhi")
            close = r.random() < 0.7
            v = self.value(b)
            code.append("bitmaptools.draw_polygon(b%d, array.array(%r, %r), array.array(%r, %r), %d, close=%r)" % (
                i, tc, xs, tc, ys, v, close))
            br.draw_polygon(b, xs, ys, v, close)
        elif kind == "boundary_fill":
            x, y = self.coord(0, w - 1), self.coord(0, h - 1)
            v = self.value(b)
            if r.random() < 0.5:
                code.append("bitmaptools.boundary_fill(b%d, %d, %d, %d)" % (i, x, y, v))
                br.boundary_fill(b, x, y, v)
            else:
                old = self.value(b)
                code.append("bitmaptools.boundary_fill(b%d, %d, %d, %d, %d)" % (i, x, y, v, old))
                br.boundary_fill(b, x, y, v, old)
        elif kind == "replace_color":
            old, new = self.value(b), self.value(b)
            code.append("bitmaptools.replace_color(b%d, %d, %d)" % (i, old, new))
            br.replace_color(b, old, new)
        elif kind == "blit":
            j = i if r.random() < 0.3 else self.pick()
            s = self.bitmaps[j]
            x, y = self.coord(0, w), self.coord(0, h)
            x1, x2 = sorted((self.coord(0, w), self.coord(0, w))) if r.random() < 0.8 else (0, None)
            y1, y2 = sorted((self.coord(0, h), self.coord(0, h))) if r.random() < 0.8 else (0, None)
            if r.random() < 0.3:
                x1, x2 = (x2, x1) if x2 is not None else (x1, x2)
            skip_s = self.value(s) if r.random() < 0.3 else None
            skip_d = self.value(b) if r.random() < 0.3 else None
            code.append("bitmaptools.blit(b%d, b%d, %d, %d, %d, %d, %r, %r, skip_source_index=%r, "
                        "skip_dest_index=%r)" % (i, j, x, y, x1, y1, x2, y2, skip_s, skip_d))
            br.blit(b, s, x, y, x1, y1, x2, y2, skip_s, skip_d)
        elif kind == "arrayblit":
            x1, x2 = sorted((self.coord(0, w), self.coord(0, w)))
            y1, y2 = sorted((self.coord(0, h), self.coord(0, h)))
            tc, size = r.choice([("B", 1), ("H", 2), ("i", 4)])
            lo, hi = (0, 255) if size == 1 else (0, 65535) if size == 2 else (-2 ** 31, 2 ** 31 - 1)
            data = [r.randint(lo, hi) if r.random() < 0.5 else r.randint(0, 3) for _ in range((x2 - x1) * (y2 - y1))]
            skip = r.choice([None, 0, 1, 2])
            code.append("bitmaptools.arrayblit(b%d, array.array(%r, %r), %d, %d, %d, %d, skip_index=%r)" % (
                i, tc, data, x1, y1, x2, y2, skip))
            br.arrayblit(b, data, size, x1, y1, x2, y2, skip)
        elif kind == "rotozoom":
            j = self.pick(lambda s: s.bits <= b.bits)
            s = self.bitmaps[j]
            ox, oy, px, py = self.coord(-2, w + 2), self.coord(-2, h + 2), self.coord(0, w), self.coord(0, h)
            angle = r.choice([0.0, 0.5, -1.25, 3.14159, r.uniform(-7, 7)])
            scale = r.choice([1.0, 0.5, 2.0, 1.7, -3.0])
            dc = sorted((self.coord(0, w), self.coord(0, w))), sorted((self.coord(0, h), self.coord(0, h)))
            sc = sorted((self.coord(0, w), self.coord(0, w))), sorted((self.coord(0, h), self.coord(0, h)))
            dclip = ((dc[0][0], dc[1][0]), (dc[0][1], dc[1][1]))
            sclip = ((sc[0][0], sc[1][0]), (sc[0][1], sc[1][1]))
            skip = self.value(s) if r.random() < 0.3 else None
            code.append("bitmaptools.rotozoom(b%d, b%d, ox=%d, oy=%d, px=%d, py=%d, dest_clip0=%r, dest_clip1=%r, "
                        "source_clip0=%r, source_clip1=%r, angle=%r, scale=%r, skip_index=%r)" % (
                            i, j, ox, oy, px, py, dclip[0], dclip[1], sclip[0], sclip[1], angle, scale, skip))
            br.rotozoom(b, s, ox, oy, dclip, px, py, sclip, angle, 1.0 if scale <= 0 else scale, skip)
        elif kind == "alphablend":
            bits = r.choice([8, 16])
            cands = [k for k, x in enumerate(self.bitmaps) if x.bits == bits]
            d, s1, s2 = (r.choice(cands) for _ in range(3))
            cs = "L8" if bits == 8 else r.choice(RGB_SPACES)
            f1 = r.choice([None, 0.0, 0.25, 0.5, 1.0, 1.5])
            f2 = r.choice([None, 0.0, 0.75, 1.0, 2.0])
            screen = r.random() < 0.4
            sk1 = self.value(self.bitmaps[s1]) if r.random() < 0.3 else None
            sk2 = self.value(self.bitmaps[s2]) if r.random() < 0.3 else None
            m8 = [k for k, x in enumerate(self.bitmaps) if x.bits == 8]
            mk = r.choice(m8) if r.random() < 0.3 else None
            code.append("bitmaptools.alphablend(b%d, b%d, b%d, displayio.Colorspace.%s, %r, %r, "
                        "blendmode=bitmaptools.BlendMode.%s, skip_source1_index=%r, skip_source2_index=%r, "
                        "mask=%s)" % (d, s1, s2, cs, f1, f2, "Screen" if screen else "Normal", sk1, sk2,
                                      "None" if mk is None else "b%d" % mk))
            br.alphablend(self.bitmaps[d], self.bitmaps[s1], self.bitmaps[s2], cs, f1, f2, screen, sk1, sk2,
                          None if mk is None else self.bitmaps[mk])
        elif kind == "dither":
            d = self.pick(lambda x: x.bits in (1, 16))
            if d is None:
                return
            if r.random() < 0.5:
                s, cs = self.pick(lambda x: x.bits == 16), r.choice(RGB_SPACES)
            else:
                s, cs = self.pick(lambda x: x.bits == 8), "L8"
            alg = r.choice(["Atkinson", "FloydStenberg"])
            code.append("bitmaptools.dither(b%d, b%d, displayio.Colorspace.%s, bitmaptools.DitherAlgorithm.%s)" % (
                d, s, cs, alg))
            br.dither(self.bitmaps[d], self.bitmaps[s], cs, alg)
        else:
            self.filter_op(kind, code)

    def mask(self):
        if self.r.random() < 0.3:
            return None
        return self.pick()

    def filter_op(self, kind, code):
        r = self.r
        i = self.pick(lambda x: x.bits == 16)
        b = self.bitmaps[i]
        mk = self.mask()
        mtext = "None" if mk is None else "b%d" % mk
        mref = None if mk is None else self.bitmaps[mk]
        if mk == i:
            return  # a bitmap masking itself changes under its own mask
        if kind == "morph":
            n = r.choice([1, 3, 3, 5])
            weights = [r.randint(-3, 4) for _ in range(n * n)]
            mul = r.choice([None, None, 0.5, 0.125])
            add = r.choice([0, 0, 0.1, -0.25])
            thr = r.random() < 0.3
            offset, invert = r.randint(-20, 20), r.random() < 0.5
            code.append("bitmapfilter.morph(b%d, %r, mul=%r, add=%r, threshold=%r, offset=%d, invert=%r, mask=%s)" % (
                i, weights, mul, add, thr, offset, invert, mtext))
            br.morph(b, weights, mul, add, thr, offset, invert, mref)
        elif kind == "mix":
            kind2, n = r.choice([("ChannelScale", 3), ("ChannelScaleOffset", 6), ("ChannelMixer", 9),
                                 ("ChannelMixerOffset", 12)])
            vals = [r.choice([0.0, 1.0, 0.5, -0.5, 2.0, 0.3]) for _ in range(n)]
            code.append("bitmapfilter.mix(b%d, bitmapfilter.%s(*%r), mask=%s)" % (i, kind2, vals, mtext))
            br.mix(b, br.mix_weights(kind2, vals), mref)
        elif kind == "solarize":
            t = r.choice([0.5, 0.0, 0.3, 1.0])
            code.append("bitmapfilter.solarize(b%d, %r, mask=%s)" % (i, t, mtext))
            br.solarize(b, t, mref)
        elif kind == "lookup":
            if r.random() < 0.5:
                k = r.randrange(len(FUNCTIONS))
                code.append("bitmapfilter.lookup(b%d, F[%d], mask=%s)" % (i, k, mtext))
                br.lookup(b, FUNCTIONS[k][1], mref)
            else:
                ks = [r.randrange(len(FUNCTIONS)) for _ in range(3)]
                code.append("bitmapfilter.lookup(b%d, (F[%d], F[%d], F[%d]), mask=%s)" % (i, ks[0], ks[1], ks[2],
                                                                                          mtext))
                br.lookup(b, tuple(FUNCTIONS[k][1] for k in ks), mref)
        elif kind == "false_color":
            colors = [r.randint(0, 0xFFFFFF) for _ in range(256)]
            code.append("p = displayio.Palette(256)")
            code.append("for k, c in enumerate(%r): p[k] = c" % colors)
            code.append("bitmapfilter.false_color(b%d, p, mask=%s)" % (i, mtext))
            br.false_color(b, colors, mref)
        else:
            s1, s2 = self.pick(lambda x: x.bits == 16), self.pick(lambda x: x.bits == 16)
            k = r.randrange(len(FUNCTIONS2))
            if mk in (s1, s2):
                return
            if r.random() < 0.5:
                code.append("bitmapfilter.blend(b%d, b%d, b%d, F2[%d], mask=%s)" % (i, s1, s2, k, mtext))
            else:
                code.append("t = bitmapfilter.blend_precompute(F2[%d])" % k)
                code.append("bitmapfilter.blend(b%d, b%d, b%d, t, mask=%s)" % (i, s1, s2, mtext))
            br.blend(b, self.bitmaps[s1], self.bitmaps[s2], br.blend_precompute(FUNCTIONS2[k][1]), mref)

    def scene(self, n_steps=6):
        self.setup()
        for _ in range(n_steps):
            code = []
            for _ in range(self.r.randint(1, 3)):
                self.op(code)
            self.steps.append(code)
            self.render()
        lines = list(self.lines)
        lines.append("CONFIG = dict(width=%d, height=%d, rotation=0, depth=32)" % (self.width, self.height))
        lines.append("STEPS = %d" % len(self.steps))
        lines.append("def step(i):")
        lines.append("    pass")
        for k, code in enumerate(self.steps):
            if code:
                lines.append("    if i == %d:" % k)
                lines += ["        " + c for c in code]
        return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("driver")
    ap.add_argument("--seed", type=int, default=24)
    ap.add_argument("--scenes", type=int, default=60)
    ap.add_argument("--keep", help="write failing programs here")
    args = ap.parse_args()
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
    failures = calls = 0
    with tempfile.TemporaryDirectory() as tmp:
        for k in range(args.scenes):
            seed = args.seed * 1000 + k
            g = Gen(seed)
            program = g.scene()
            calls += sum(len(c) for c in g.steps)
            path = os.path.join(tmp, "tools%d.py" % k)
            with open(path, "w") as f:
                f.write(program)
            proc = subprocess.run([args.driver, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                  timeout=120, text=True)
            label = "scene %d (seed %d)" % (k, seed)
            problem = None
            if proc.returncode != 0:
                problem = "%s: driver failed (%d): %s%s" % (label, proc.returncode, proc.stdout[-2000:],
                                                           proc.stderr[-2000:])
            else:
                frames = parse(proc.stdout)
                if len(frames) != len(g.frames):
                    problem = "%s: %d frames, expected %d" % (label, len(frames), len(g.frames))
                for i, ((_, got, _), want) in enumerate(zip(frames, g.frames)):
                    problem = problem or compare(want, got, "%s frame %d (after %s)" % (
                        label, i, g.steps[i - 1] if i else "set-up"))
            if problem:
                failures += 1
                print(problem)
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    with open(os.path.join(args.keep, "tools%d.py" % k), "w") as f:
                        f.write(program)
    print("%d scenes, %d calls, %d failures" % (args.scenes, calls, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
