#!/usr/bin/env python3
"""Checks json against CPython's json on randomised documents.

Random documents (nested objects and arrays; strings with escapes, control
characters and characters of every UTF-8 length; small and big integers;
floats the board holds; null, true, false) are written by CPython in several
styles (ASCII-only with \\u escapes and surrogate pairs, raw UTF-8, compact
and indented) and read on the board; the board writes each back, with the
default and with compact separators, and CPython reads the board's text and
compares it with the document. Floats are compared to a relative 1e-6: the
board's floats are singles, read and written by single-precision decimal
conversions that may land a few units of the last place away.

Then mutated documents (characters dropped, doubled, replaced) are read on
the board: each must give a value or raise ValueError, never anything else;
where CPython accepts the text too, both must agree.

    check_json.py VELORIN [--seed N] [--cases N]
"""
import argparse
import json
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxrun import run_program  # noqa: E402

CHARS = ["a", "b", "z", " ", "\"", "\\", "/", "\n", "\t", "\r", "\b", "\f", "\x00", "\x01", "\x1f", "\x7f",
         "\u00e9", "\u07ff", "\u0800", "\u20ac", "\uffee", "\U00010000", "\U0001F600", "\U0010FFFF"]


def board_float(bits):
    bits = (bits & ~3) | ((bits >> 2) & 3)
    return struct.unpack("<f", struct.pack("<I", bits))[0]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def string(self):
        return "".join(self.r.choice(CHARS) for _ in range(self.r.randint(0, 8)))

    def scalar(self):
        r = self.r
        k = r.random()
        if k < 0.3:
            return self.string()
        if k < 0.5:
            return r.choice([0, 1, -1, 2**30 - 1, -2**30, 2**31, -2**63, 2**70, r.randint(-10**6, 10**6)])
        if k < 0.7:
            while True:
                v = board_float(r.getrandbits(32) & 0x7fffffff | (r.getrandbits(1) << 31))
                if math.isfinite(v) and (v == 0 or 1e-30 < abs(v) < 1e30):
                    return v
        return r.choice([None, True, False])

    def value(self, depth=0):
        r = self.r
        k = r.random()
        if depth < 4 and k < 0.25:
            return [self.value(depth + 1) for _ in range(r.randint(0, 4))]
        if depth < 4 and k < 0.5:
            return {self.string(): self.value(depth + 1) for _ in range(r.randint(0, 4))}
        return self.scalar()


def single(v):
    """A double as the board holds it: beyond the single range an infinity."""
    if math.isfinite(v) and abs(v) > 3.4028235e38:
        return math.copysign(math.inf, v)
    return v


def close(a, b):
    """Equal, with floats to single precision (and the singles' range: tiny
    values may read as zero)."""
    if isinstance(a, float) or isinstance(b, float):
        if not isinstance(a, (int, float)) or not isinstance(b, (int, float)) or isinstance(a, bool) or \
                isinstance(b, bool):
            return False
        a, b = single(float(a)), single(float(b))
        return a == b or abs(a - b) <= 1e-6 * max(abs(a), abs(b)) + 1e-37
    if type(a) is not type(b):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(close(a[k], b[k]) for k in a)
    return a == b


def finite(v):
    """Whether a value has no infinity or NaN in it (the board's dumps
    refuses those, which the malformed-text check goes through)."""
    if isinstance(v, float):
        return math.isfinite(single(v))
    if isinstance(v, list):
        return all(finite(x) for x in v)
    if isinstance(v, dict):
        return all(finite(x) for x in v.values())
    return True


def cpython_text(g, v):
    style = g.r.choice(["ascii", "utf8", "compact", "indent"])
    if style == "ascii":
        return json.dumps(v)
    if style == "utf8":
        return json.dumps(v, ensure_ascii=False)
    if style == "compact":
        return json.dumps(v, separators=(",", ":"), ensure_ascii=g.r.random() < 0.5)
    return json.dumps(v, indent=g.r.choice([1, 2, "\t"]))


def mutate(g, text):
    r = g.r
    t = list(text)
    for _ in range(r.randint(1, 3)):
        if not t:
            break
        i = r.randrange(len(t))
        op = r.random()
        if op < 0.35:
            del t[i]
        elif op < 0.6:
            t.insert(i, t[i])
        else:
            t[i] = r.choice(list('{}[]",:\\-+.eE0123456789tfnu ') + ["\u00e9", "\x00", "\ud800"])
    return "".join(t)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velorin")
    ap.add_argument("--seed", type=int, default=22)
    ap.add_argument("--cases", type=int, default=400)
    args = ap.parse_args()
    g = Gen(args.seed)

    docs = []
    texts = []
    for _ in range(args.cases):
        v = g.value()
        docs.append(v)
        texts.append(cpython_text(g, v))
    bad_texts = [mutate(g, texts[i % len(texts)]) for i in range(args.cases * 2)]
    # Lone surrogates cannot be written to the board's UTF-8 source text.
    bad_texts = [t for t in bad_texts if not any(0xd800 <= ord(c) <= 0xdfff for c in t)]

    prog = ["import json", "def run(t):",
            "    v = json.loads(t)",
            "    print(json.dumps(v))",
            "    print(json.dumps(v, separators=(',', ':')))",
            "def bad(t):",
            "    try:",
            "        print('value', json.dumps(json.loads(t), separators=(',', ':')))",
            "    except ValueError as e:",
            "        print('ValueError')",
            "    except Exception as e:",
            "        print('other', type(e).__name__, e)"]
    prog += ["run(%r)" % t for t in texts]
    prog += ["bad(%r)" % t for t in bad_texts]
    got = run_program(args.velorin, "\n".join(prog) + "\n")

    fails = 0

    def fail(msg):
        nonlocal fails
        fails += 1
        if fails <= 10:
            print(msg)

    if len(got) != 2 * len(texts) + len(bad_texts):
        fail("%d lines of output, expected %d" % (len(got), 2 * len(texts) + len(bad_texts)))
    for i, v in enumerate(docs):
        for line in got[2 * i:2 * i + 2]:
            try:
                back = json.loads(line)
            except ValueError as e:
                fail("board wrote invalid JSON for %r: %r (%s)" % (texts[i], line, e))
                continue
            if not close(back, v):
                fail("document %d: board read %r and wrote %r" % (i, texts[i], line))
    rejected = 0
    for i, t in enumerate(bad_texts):
        line = got[2 * len(texts) + i] if 2 * len(texts) + i < len(got) else "<missing>"
        try:
            want = json.loads(t)
        except ValueError:
            want = ValueError
        if line.startswith("other") or line == "<missing>":
            fail("malformed %r: %s" % (t, line))
        elif line == "ValueError":
            rejected += 1
            if want is not ValueError and finite(want) and not any(0xd800 <= ord(c) <= 0xdfff for c in json.dumps(want,
                                                  ensure_ascii=False)) and "Infinity" not in t and "NaN" not in t:
                fail("malformed %r: CPython reads %r, the board refused it" % (t, want))
        elif want is not ValueError:
            if not close(json.loads(line[6:]), want):
                fail("malformed %r: board read %s, CPython %r" % (t, line[6:], want))
    print("%d documents written back, %d mutated texts (%d refused), %d failures" %
          (len(docs), len(bad_texts), rejected, fails))
    sys.exit(1 if fails else 0)


if __name__ == "__main__":
    main()
