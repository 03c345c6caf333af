#!/usr/bin/env python3
"""Checks the firmware's compositor against the reference renderer.

Generates random scenes (nested groups with scales and positions, tile grids
with flips, transposition and tiles, palettes with transparent entries and
dithering, colour converters of every input format) on displays of every
rotation and pixel format, with steps that move, hide, recolour, retile,
remove, insert and reorder layers. The scene driver composites each frame
from the dirty areas only, cut into random sub-rectangles, once through the
fast pixel loops, once through the general one, and once through a
framebuffer display into a framebuffer of that layout; every pixel of every
frame must equal the reference's, and the framebuffer display must report
every row it changed.

With --shapes the scenes also hold vector shapes (circles, rectangles and
polygons, some far off or huge) with changes to their geometry, position,
colour, visibility and shader.

    check_compositor.py DRIVER [--shapes] [--seed N] [--scenes N] [--keep DIR]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference as ref  # noqa: E402
from scenes import SceneGen  # noqa: E402

# Panel formats: the CONFIG keys for the driver and the reference's colour
# space with the same settings.
FORMATS = [
    dict(depth=16),
    dict(depth=16, reverse_bytes_in_word=1),
    dict(depth=8),
    dict(depth=24),
    dict(depth=32),
    dict(depth=4),
    dict(depth=4, sixcolor=1),
    dict(depth=4, sevencolor=1),
    dict(depth=8, grayscale=1),
    dict(depth=4, grayscale=1, pixels_in_byte_share_row=0, reverse_pixels_in_byte=1),
    dict(depth=2, grayscale=1),
    dict(depth=1, grayscale=1, reverse_pixels_in_byte=1),
    dict(depth=1, grayscale=1, pixels_in_byte_share_row=0),
    dict(depth=1, grayscale=1, bytes_per_cell=2),
    dict(depth=1, grayscale=1, grayscale_bit=7, tricolor=1, tricolor_hue=0),
    dict(depth=1, tricolor=1, tricolor_hue=0, reverse_pixels_in_byte=1),
    dict(depth=2, fourcolor=1, tricolor_hue=0, fourcolor_hue=40),
    dict(depth=1),
]


def colorspace(fmt):
    keys = ("grayscale", "grayscale_bit", "pixels_in_byte_share_row", "reverse_pixels_in_byte",
            "reverse_bytes_in_word", "tricolor", "tricolor_hue", "fourcolor", "fourcolor_hue", "sixcolor",
            "sevencolor", "bytes_per_cell")
    kw = {k: (bool(fmt[k]) if k not in ("grayscale_bit", "tricolor_hue", "fourcolor_hue", "bytes_per_cell")
              else fmt[k]) for k in keys if k in fmt}
    return ref.Colorspace(fmt["depth"], **kw)


def parse(out):
    """The driver's frames: [(areas, rows, reported rows)]; the reported rows
    are a framebuffer display's dirty rows (None otherwise)."""
    frames = []
    lines = out.splitlines()
    i = 0
    while i < len(lines):
        reported = None
        if lines[i].startswith("rows"):
            reported = set(map(int, lines[i].split()[1:]))
            i += 1
        areas = lines[i].split()
        w, h = map(int, lines[i + 1].split()[1:])
        rows = [[int(v, 16) for v in line.split()] for line in lines[i + 2:i + 2 + h]]
        frames.append((areas, rows, reported))
        i += 2 + h
    return frames


def compare(want, got, label):
    for y, (wr, gr) in enumerate(zip(want, got)):
        for x, (a, b) in enumerate(zip(wr, gr)):
            if a != b:
                return "%s: first difference at panel (%d, %d): reference %x, firmware %x" % (label, x, y, a, b)
    if len(want) != len(got) or any(len(a) != len(b) for a, b in zip(want, got)):
        return "%s: picture size differs" % label
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("driver")
    ap.add_argument("--seed", type=int, default=2027)
    ap.add_argument("--scenes", type=int, default=90)
    ap.add_argument("--keep", help="write failing programs here")
    ap.add_argument("--shapes", action="store_true", help="scenes with vector shapes")
    args = ap.parse_args()
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
    failures = 0
    pixels = 0
    with tempfile.TemporaryDirectory() as tmp:
        for k in range(args.scenes):
            seed = args.seed * 1000 + k
            gen = SceneGen(seed, shapes=args.shapes)
            fmt = FORMATS[k % len(FORMATS)]
            rotation = gen.r.choice([0, 90, 180, 270])
            width, height = gen.r.randint(4, 40), gen.r.randint(4, 30)
            scene = gen.scene(width, height, rotation, colorspace(fmt))
            config = dict(fmt, width=width, height=height, rotation=rotation, seed=seed,
                          first_pixel_offset=gen.r.choice([0, 0, 3]), row_padding=gen.r.choice([0, 0, 2]))
            program = scene.program(config)
            path = os.path.join(tmp, "scene%d.py" % k)
            with open(path, "w") as f:
                f.write(program)
            # A framebuffer describes its depth, grayscale and packing only.
            framebuffer_ok = not any(k in fmt for k in ("tricolor", "fourcolor", "sixcolor", "sevencolor",
                                                        "grayscale_bit"))
            for mode in [[], ["--general"]] + ([["--framebuffer"]] if framebuffer_ok else []):
                proc = subprocess.run([args.driver] + mode + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=env, timeout=120, text=True)
                label = "scene %d (seed %d, %r, rotation %d%s)" % (k, seed, fmt, rotation,
                                                                   (" " + mode[0][2:]) if mode else "")
                problem = None
                if proc.returncode != 0:
                    problem = "%s: driver failed (%d): %s%s" % (label, proc.returncode, proc.stdout[-2000:],
                                                               proc.stderr[-2000:])
                else:
                    frames = parse(proc.stdout)
                    if len(frames) != len(scene.frames):
                        problem = "%s: %d frames, expected %d" % (label, len(frames), len(scene.frames))
                    for i, ((_, got, reported), want) in enumerate(zip(frames, scene.frames)):
                        problem = problem or compare(want, got, "%s frame %d" % (label, i))
                        pixels += sum(len(r) for r in want)
                        if reported is not None and i > 0:
                            # Every framebuffer row that changed was reported.
                            changed = {y for y, (a, b) in enumerate(zip(scene.frames[i - 1], want)) if a != b}
                            if not changed <= reported:
                                problem = problem or "%s frame %d: rows %r changed but were not reported" % (
                                    label, i, sorted(changed - reported))
                if problem:
                    failures += 1
                    print(problem)
                    if args.keep:
                        os.makedirs(args.keep, exist_ok=True)
                        with open(os.path.join(args.keep, "scene%d.py" % k), "w") as f:
                            f.write(program)
    print("%d scenes, %d pixels compared, %d failures" % (args.scenes, pixels, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
