#!/usr/bin/env python3
"""Checks struct against CPython's struct on randomised tables.

Random formats over every typecode and byte order, with values at and near
the edges of each range, are packed on the board and here (calcsize, pack,
pack_into at an offset) and bytes packed here are unpacked on the board
(unpack, unpack_from). Floats are values the board holds exactly (single
precision with the two low mantissa bits copied from the two above); half
floats are checked both on exact half values against CPython and on random
singles against the rounding rule the board follows (half up, where CPython
rounds half to even).

Native layout is compared only without `l`/`L` (CPython's host has 8-byte
longs) and without zero counts (CPython aligns for a zero count, the board
does not: `calcsize('b0i')` is 1 here).

    check_struct.py VELORIN [--seed N] [--cases N]
"""
import argparse
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxrun import compare, run_program  # noqa: E402

INT_RANGES = {
    "b": (-128, 127), "B": (0, 255), "h": (-2**15, 2**15 - 1), "H": (0, 2**16 - 1),
    "i": (-2**31, 2**31 - 1), "I": (0, 2**32 - 1), "l": (-2**31, 2**31 - 1), "L": (0, 2**32 - 1),
    "q": (-2**63, 2**63 - 1), "Q": (0, 2**64 - 1),
}
CODES = list(INT_RANGES) + ["f", "d", "e", "s", "x"]


def board_float(bits):
    """The single-precision value of bits once held in an object word: the
    two low mantissa bits become a copy of the two above them."""
    bits = (bits & ~3) | ((bits >> 2) & 3)
    return struct.unpack("<f", struct.pack("<I", bits))[0]


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def int_value(self, code):
        lo, hi = INT_RANGES[code]
        r = self.r
        edges = [lo, hi, 0, 1, -1 if lo < 0 else 2, lo + 1, hi - 1, 2**30, -2**30, 2**30 - 1, 2**31 - 1]
        edges = [e for e in edges if lo <= e <= hi]
        if r.random() < 0.4:
            return r.choice(edges)
        return r.randint(lo, hi)

    def float_value(self):
        r = self.r
        while True:
            bits = r.getrandbits(32)
            if r.random() < 0.1:
                bits &= 0x807fffff  # zero or subnormal
            v = board_float(bits)
            if not math.isnan(v):
                return v

    def half_value(self):
        while True:
            h = self.r.getrandbits(16)
            if (h & 0x7c00) != 0x7c00 or (h & 0x3ff) == 0:
                return struct.unpack("<e", struct.pack("<H", h))[0]

    def value(self, code, count):
        if code in INT_RANGES:
            return self.int_value(code)
        if code in "fd":
            return self.float_value()
        if code == "e":
            return self.half_value()
        if code == "s":
            n = max(0, count + self.r.randint(-2, 2))
            return bytes(self.r.getrandbits(8) for _ in range(n))
        raise ValueError(code)

    def fmt(self):
        r = self.r
        layout = r.choice(["", "@", "<", ">", "!"])
        native = layout in ("", "@")
        items = []
        for _ in range(r.randint(1, 6)):
            code = r.choice(CODES)
            if native and code in "lL":
                code = {"l": "i", "L": "I"}[code]
            count = r.choice([None, None, None, 1, 2, 3, 5] + ([] if native else [0]))
            items.append((count, code))
        return layout + "".join(("" if c is None else str(c)) + code for c, code in items), items

    def values(self, items):
        vals = []
        for count, code in items:
            n = 1 if count is None else count
            if code == "s":
                vals.append(self.value("s", n))
            elif code != "x":
                vals.extend(self.value(code, n) for _ in range(n))
        return vals


def py_literal(v):
    """Source text for a value on the board. A float is made from its single
    bits there: the board's decimal parser works in single precision and may
    land one unit away from a long literal."""
    if isinstance(v, float):
        return "F(%r)" % struct.pack("<f", v).hex()
    return repr(v)


# Floats whose decimal text the board reads exactly: they anchor the unpacking
# of 'f' and the packing of 'f', 'd' and 'e' independently of each other.
ANCHORS = [0.0, -0.0, 1.0, -1.5, 0.25, 1024.0, 3.0, -65504.0, 0.09375, 12345.5, 1.0009765625]


def float_bits_line(values):
    """How the board prints an unpacked tuple here: ints as they are, floats
    as their single-precision bits, bytes as hex."""
    out = []
    for v in values:
        if isinstance(v, float):
            out.append("f" + struct.pack("<f", v).hex())
        elif isinstance(v, bytes):
            out.append("s" + v.hex())
        else:
            out.append(str(v))
    return " ".join(out)


def half_up(f):
    """The board's binary16 of a single: mantissa rounded half up, subnormals
    shifted and rounded once more, as its packer does."""
    u = struct.unpack("<I", struct.pack("<f", f))[0]
    sign = (u >> 16) & 0x8000
    e = (u >> 23) & 0xff
    m = u & 0x7fffff
    if e == 0xff:
        return sign | 0x7c00 | (m >> 13 or (0x200 if m else 0))
    m10 = m >> 13
    if m & 0x1000:
        m10 += 1
        if m10 == 0x400:
            m10 = 0
            e += 1
    E = e - 112
    if E >= 31:
        return sign | 0x7c00
    if E >= 1:
        return sign | (E << 10) | m10
    if E >= -11:
        v = (m10 | 0x400) >> (-E)
        return sign | ((v >> 1) + (v & 1))
    return sign


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velorin")
    ap.add_argument("--seed", type=int, default=22)
    ap.add_argument("--cases", type=int, default=600)
    args = ap.parse_args()
    g = Gen(args.seed)

    prog = [
        "import struct",
        "def F(h):",
        "    return struct.unpack('<f', bytes.fromhex(h))[0]",
        "for lit, bits in [%s]:" % ", ".join("(%r, %r)" % (a, struct.pack("<f", a).hex()) for a in ANCHORS),
        "    print(struct.unpack('<f', bytes.fromhex(bits))[0] == lit, struct.pack('<fde', lit, lit, lit).hex())",
        "def show(t):",
        "    out = []",
        "    for v in t:",
        "        if isinstance(v, float):",
        "            out.append('f' + struct.pack('<f', v).hex())",
        "        elif isinstance(v, bytes):",
        "            out.append('s' + v.hex())",
        "        else:",
        "            out.append(str(v))",
        "    print(' '.join(out))",
        "def run(fmt, vals, packed, off):",
        "    print(struct.calcsize(fmt))",
        "    print(struct.pack(fmt, *vals).hex())",
        "    buf = bytearray(len(packed) + off + 2)",
        "    struct.pack_into(fmt, buf, off, *vals)",
        "    print(bytes(buf).hex())",
        "    show(struct.unpack(fmt, packed))",
        "    show(struct.unpack_from(fmt, b'\\xaa' * off + packed + b'\\xbb', off))",
    ]
    want = ["True " + struct.pack("<fde", a, a, a).hex() for a in ANCHORS]
    for _ in range(args.cases):
        fmt, items = g.fmt()
        vals = g.values(items)
        packed = struct.pack(fmt, *vals)
        off = g.r.randint(0, 5)
        buf = bytearray(len(packed) + off + 2)
        struct.pack_into(fmt, buf, off, *vals)
        prog.append("run(%r, [%s], %r, %d)" % (fmt, ", ".join(py_literal(v) for v in vals), packed, off))
        want += [str(struct.calcsize(fmt)), packed.hex(), bytes(buf).hex(),
                 float_bits_line(struct.unpack(fmt, packed)),
                 float_bits_line(struct.unpack_from(fmt, b"\xaa" * off + packed + b"\xbb", off))]

    # Half floats from arbitrary singles, against the board's rounding rule.
    singles = [g.float_value() for _ in range(400)]
    singles += [65504.0, 65519.0, 65520.0, 2.0 ** -14, 2.0 ** -15, 2.0 ** -24, 2.0 ** -25, 2.0 ** -26, 1e-10]
    singles = [board_float(struct.unpack("<I", struct.pack("<f", s))[0]) for s in singles]
    prog.append("for f in [%s]:" % ", ".join(py_literal(s) for s in singles))
    prog.append("    print(struct.pack('<e', f).hex(), struct.pack('<f', struct.unpack('<e', struct.pack('<e', f))[0]).hex())")
    for s in singles:
        h = half_up(s)
        back = struct.unpack("<e", struct.pack("<H", h))[0]
        want.append("%s %s" % (struct.pack("<H", h).hex(), struct.pack("<f", back).hex()))

    got = run_program(args.velorin, "\n".join(prog) + "\n")
    bad = compare(got, want, "line")
    print("%d lines compared, %d differ" % (len(want), bad))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
