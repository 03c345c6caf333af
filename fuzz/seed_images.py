#!/usr/bin/env python3
"""Seed corpora for the image and font fuzz targets (fuzz/build_images.sh):
BMP files of every depth and header, animated GIFs, baseline, grey and
progressive JPEGs, and font files. The GIF and JPEG targets read a mode
byte first.

    seed_images.py OUT
"""
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "display"))
import lvfont_writer  # noqa: E402


def picture(w, h):
    im = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            im.putpixel((x, y), ((x * 37) % 256, (y * 53) % 256, (x * y) % 256))
    return im


def put(out, kind, name, data):
    with open(os.path.join(out, "corpus_" + kind, name), "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    src = picture(13, 7)
    with tempfile.TemporaryDirectory() as tmp:
        for mode in ("1", "P", "L", "RGB", "RGBA"):
            b = io.BytesIO()
            src.convert(mode).save(b, "BMP")
            put(out, "bmp", "pil-%s" % mode, b.getvalue())
        png = os.path.join(tmp, "s.png")
        src.save(png)
        for i, args in enumerate([["-colors", "16", "-type", "Palette", "BMP3:"], ["-define", "bmp:subtype=RGB565",
                                  "BMP:"], ["-define", "bmp:subtype=RGB555", "BMP:"], ["BMP2:"],
                                  ["-alpha", "set", "-define", "bmp:subtype=ARGB8888", "BMP:"],
                                  ["-colors", "8", "-type", "Palette", "BMP2:"]]):
            path = os.path.join(tmp, "im%d.bmp" % i)
            subprocess.run(["convert", png] + args[:-1] + ["-compress", "None", args[-1] + path], check=True)
            put(out, "bmp", "im-%d" % i, open(path, "rb").read())
        frames = [picture(11, 9).rotate(k * 30) for k in range(4)]
        for mode in (0, 1):
            b = io.BytesIO()
            frames[0].save(b, "GIF", save_all=True, append_images=frames[1:], duration=[50, 100, 20, 70], loop=0)
            put(out, "gif", "anim-%d" % mode, bytes((mode,)) + b.getvalue())
            b = io.BytesIO()
            frames[0].save(b, "GIF", interlace=True)
            put(out, "gif", "interlaced-%d" % mode, bytes((mode,)) + b.getvalue())
        for i, (mode, kw) in enumerate([("RGB", {}), ("L", {}), ("RGB", {"subsampling": 0}),
                                        ("RGB", {"progressive": True}), ("RGB", {"quality": 20})]):
            b = io.BytesIO()
            picture(21, 13).convert(mode).save(b, "JPEG", **kw)
            for scale in (0, 0x49, 0xd2):
                put(out, "jpeg", "j%d-%x" % (i, scale), bytes((scale,)) + b.getvalue())
        glyphs = {0x20: (6, 0, 0, []), 0x41: (6, 0, 0, [".#.", "#.#", "###", "#.#"]),
                  0x4E00: (12, 0, 1, ["#" * 11, "", "#" * 11]), 0x42: (6, 1, -1, ["##", "##"])}
        glyphs[0x4E00] = (12, 0, 1, ["#" * 11, "." * 11, "#" * 11])
        for i, (size, ascent, adv) in enumerate([(12, 10, 0), (8, 7, 6), (16, 12, 0)]):
            put(out, "lvfont", "font%d" % i, bytes((20 + i,)) + lvfont_writer.write(glyphs, size, ascent, adv))


if __name__ == "__main__":
    main()
