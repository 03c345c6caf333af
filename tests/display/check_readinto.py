#!/usr/bin/env python3
"""bitmaptools.readinto against the reference on random rows: every pixel
size with every element size it allows, swapped bytes, reversed pixels and
rows, bitmaps of every depth (values masked to them), and the end of the
file one byte too early (EOFError).

    check_readinto.py VELORIN [--seed N] [--cases N]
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velorin")
    ap.add_argument("--seed", type=int, default=24)
    ap.add_argument("--cases", type=int, default=80)
    args = ap.parse_args()
    r = random.Random(args.seed)
    lines = ["import bitmaptools, displayio, storage",
             "storage.remount('/', readonly=False)",
             "def run(data, w, h, vc, *a, **k):",
             "    with open('/rows.bin', 'wb') as f:",
             "        f.write(data)",
             "    b = displayio.Bitmap(w, h, vc)",
             "    try:",
             "        with open('/rows.bin', 'rb') as f:",
             "            bitmaptools.readinto(b, f, *a, **k)",
             "    except EOFError:",
             "        print('EOF')",
             "        return",
             "    print(' '.join('%x' % b[i] for i in range(w * h)))"]
    want = []
    for _ in range(args.cases):
        bits = r.choice([1, 2, 4, 8, 16, 24, 32])
        elem = 1 if bits == 24 else r.choice([1, 2, 4])
        w, h = r.randint(1, 9), r.randint(1, 4)
        vc = r.choice([2, 4, 16, 256, 65536])
        rp, sb, rr = (r.random() < 0.5 for _ in range(3))
        row = -(-bits * w // (8 * elem)) * elem
        short = r.random() < 0.1
        data = bytes(r.randrange(256) for _ in range(row * h - (1 if short else 0)))
        lines.append("run(%r, %d, %d, %d, %d, %d, reverse_pixels_in_element=%r, swap_bytes_in_element=%r, "
                     "reverse_rows=%r)" % (data, w, h, vc, bits, elem, rp, sb, rr))
        if short:
            want.append("EOF")
            continue
        b = ref.Bitmap(w, h, vc)
        br.readinto(b, data, bits, elem, rp, sb, rr)
        want.append(" ".join("%x" % v for v in b.values))
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "readinto.py")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        proc = subprocess.run([args.velorin, "run", "--clock", "virtual", path], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=env, timeout=300, text=True)
    got = proc.stdout.splitlines()
    failures = 0
    for i, w in enumerate(want):
        g = got[i] if i < len(got) else "(nothing)"
        if g != w:
            failures += 1
            print("case %d: %s\n  reference %s\n  firmware  %s" % (i, lines[13 + i][:200], w, g))
    if proc.returncode != 0:
        print(proc.stdout[-2000:])
        failures += 1
    print("%d cases, %d failures" % (len(want), failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
