#!/usr/bin/env python3
"""Checks the interpreter's integers against Python on randomised tables.

Generates several thousand cases from a fixed seed (sums, products, floor
division and modulo with mixed signs, powers, shifts, bitwise operators,
comparisons, parsing in every base, digit grouping, bytes, hashes, float
conversion, modular powers), runs them through bigint_driver, and compares
every answer with the one computed here. Where the interpreter's rules differ
from Python's (hash, float conversion, error messages) the expected answer
follows the interpreter's rules.

    check_bigint.py DRIVER [--seed N] [--dump FILE]
"""
import argparse
import random
import struct
import subprocess
import sys

DIVISION_BY_ZERO = "ZeroDivisionError: division by zero"
NEGATIVE_SHIFT = "ValueError: negative shift count"
BIN_OPS = {
    "add": lambda a, b: a + b,
    "sub": lambda a, b: a - b,
    "mul": lambda a, b: a * b,
    "floordiv": lambda a, b: a // b,
    "mod": lambda a, b: a % b,
    "divmod": lambda a, b: divmod(a, b),
    "and": lambda a, b: a & b,
    "or": lambda a, b: a | b,
    "xor": lambda a, b: a ^ b,
    "lt": lambda a, b: a < b,
    "le": lambda a, b: a <= b,
    "eq": lambda a, b: a == b,
    "ne": lambda a, b: a != b,
    "gt": lambda a, b: a > b,
    "ge": lambda a, b: a >= b,
}
DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def bits(self):
        """A bit length: small, around the small-integer and word edges, or big."""
        r = self.r
        return r.choice([
            r.randint(0, 31), r.randint(28, 34), r.randint(60, 68), r.randint(90, 300),
            r.randint(300, 1200), r.randint(1, 3000),
        ])

    def patterned(self, nbits):
        """Digits that stress carries and quotient estimates: runs of 0xffff,
        0x0000 and 0x8000."""
        r = self.r
        ndig = max(1, nbits // 16)
        v = 0
        for _ in range(ndig):
            v = (v << 16) | r.choice([0xffff, 0, 0x8000, 0x7fff, 1, r.getrandbits(16)])
        return v

    def num(self):
        r = self.r
        kind = r.random()
        if kind < 0.12:
            v = r.choice([0, 1, 2, 2**30 - 1, 2**30, 2**30 + 1, 2**31 - 1, 2**31, 2**32 - 1, 2**32,
                          2**64 - 1, 2**64, 2**16, 2**16 - 1, 10**9, 10**20])
        elif kind < 0.3:
            n = self.bits()
            v = (1 << n) + r.choice([-1, 0, 1])
        elif kind < 0.45:
            v = self.patterned(self.bits())
        else:
            v = r.getrandbits(self.bits())
        return -v if r.random() < 0.5 else v


def group(digits, sep, size):
    """digits with sep inserted every size digits from the right."""
    out = []
    for i, c in enumerate(reversed(digits)):
        if i and i % size == 0:
            out.append(sep)
        out.append(c)
    return "".join(reversed(out))


def to_base(v, base):
    if v == 0:
        return "0"
    neg = v < 0
    v = abs(v)
    out = []
    while v:
        v, d = divmod(v, base)
        out.append(DIGITS[d])
    return ("-" if neg else "") + "".join(reversed(out))


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def float_bits(v):
    """mpz_as_float: digits from the most significant, f = f * 2^16 + digit in
    single precision, the sign at the end. Each step is one rounding."""
    mag = abs(v)
    digits = []
    while mag:
        digits.append(mag & 0xffff)
        mag >>= 16
    f = 0.0
    for d in reversed(digits):
        try:
            f = f32(f32(f * 65536.0) + d)
        except OverflowError:
            f = float("inf")
    if v < 0:
        f = -f
    return "%08x" % struct.unpack("<I", struct.pack("<f", f))[0]


def small_int(h):
    """A 32-bit value as the small integer its word keeps (31 bits, sign-extended)."""
    h &= 0x7FFFFFFF
    return h - (1 << 31) if h & (1 << 30) else h


def int_hash(v):
    if -(2**30) <= v < 2**30:
        return v
    low = abs(v) & 0xFFFFFFFF
    if v < 0:
        low = -low
    return small_int(low)


def cases(seed):
    g = Gen(seed)
    r = g.r
    out = []

    def add(line, want):
        out.append((line, want))

    for name, fn in BIN_OPS.items():
        for _ in range(300):
            a, b = g.num(), g.num()
            if name in ("floordiv", "mod", "divmod") and r.random() < 0.02:
                b = 0
            if name in ("floordiv", "mod", "divmod") and b == 0:
                add("b %s %d %d" % (name, a, b), DIVISION_BY_ZERO)
            else:
                add("b %s %d %d" % (name, a, b), repr(fn(a, b)))
    for _ in range(400):
        a = g.num()
        n = r.choice([0, 1, 15, 16, 17, 31, 32, 33, r.randint(0, 300)])
        add("b lshift %d %d" % (a, n), repr(a << n))
        add("b rshift %d %d" % (a, n), repr(a >> n))
    for _ in range(10):
        add("b lshift %d %d" % (g.num(), -r.randint(1, 100)), NEGATIVE_SHIFT)
        add("b rshift %d %d" % (g.num(), -r.randint(1, 100)), NEGATIVE_SHIFT)
    for _ in range(300):
        if r.random() < 0.5:
            a, e = r.randint(-(2**16), 2**16), r.randint(0, 60)
        else:
            a, e = g.num(), r.randint(0, 4)
        add("b pow %d %d" % (a, e), repr(a**e))
    for name, fn in (("neg", lambda a: -a), ("pos", lambda a: +a), ("invert", lambda a: ~a), ("abs", abs)):
        for _ in range(100):
            a = g.num()
            add("u %s %d" % (name, a), repr(fn(a)))
    for _ in range(1200):
        a = g.num()
        base = r.randint(2, 36)
        text = to_base(a, base)
        if r.random() < 0.3:
            # Underscores between digits, surrounding white space and a plus sign.
            sign = "-" if text.startswith("-") else r.choice(["", "+"])
            body = text.lstrip("-")
            body = "".join(c + ("_" if r.random() < 0.2 and i + 1 < len(body) else "")
                           for i, c in enumerate(body))
            text = sign + body
        given_base = base
        if base in (2, 8, 16) and r.random() < 0.5:
            prefix = {2: "0b", 8: "0o", 16: "0x"}[base]
            if r.random() < 0.5:
                prefix = prefix.upper()
            sign = text[0] if text[0] in "+-" else ""
            text = sign + prefix + text.lstrip("+-")
            given_base = r.choice([0, base])
        if r.random() < 0.5:
            text = text.upper()
        add("p %d %s" % (given_base, text), repr(a))
    for _ in range(800):
        a = g.num()
        base = r.choice([2, 8, 10, 16, r.randint(2, 16)])
        sep = r.choice(["-", ",", "_"])
        digits = to_base(abs(a), base)
        if sep != "-":
            digits = group(digits, sep, 3 if base == 10 else 4)
        add("f %d %s %d" % (base, sep, a), ("-" if a < 0 else "") + digits)
    for _ in range(500):
        a = g.num()
        signed = r.random() < 0.5
        if r.random() < 0.2:
            a = abs(a) >> r.randint(0, 8)
        need = max(1, (a.bit_length() + (1 if signed else 0) + 7) // 8)
        length = max(0, need + r.choice([-1, 0, 0, 1, 3]))
        order = r.choice(["big", "little"])
        if a < 0 and not signed:
            want = "OverflowError: can't convert negative int to unsigned"
        elif length == 0 and a != 0:
            # Python writes -1 into no bytes at all; nothing but 0 fits in none.
            want = "OverflowError: value would overflow a 0 byte buffer"
        else:
            try:
                want = a.to_bytes(length, order, signed=signed).hex() or "-"
            except OverflowError:
                want = "OverflowError: value would overflow a %d byte buffer" % length
        add("t %d %d %s %d" % (a, length, order, 1 if signed else 0), want)
    for _ in range(300):
        n = r.choice([0, 1, 2, 3, 4, 5, 8, r.randint(0, 300)])
        data = bytes(r.getrandbits(8) for _ in range(n))
        if r.random() < 0.3:
            data = bytes([0xFF]) * n
        order = r.choice(["big", "little"])
        add("r %s %s" % (data.hex() or "-", order), repr(int.from_bytes(data, order)))
    for _ in range(400):
        a = g.num()
        add("h %d" % a, repr(int_hash(a)))
    for _ in range(400):
        a = g.num() >> r.randint(0, 200)
        add("x %d" % a, float_bits(a))
    for _ in range(200):
        a, b, m = g.num(), r.getrandbits(r.randint(0, 200)), g.num() >> r.randint(0, 2400)
        if r.random() < 0.3:
            b = r.randint(0, 100)
        if m == 0:
            add("q %d %d %d" % (a, b, m), "ValueError: pow() 3rd argument cannot be 0")
        else:
            add("q %d %d %d" % (a, b, m), repr(pow(a, b, m)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("driver")
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--dump", help="write the generated cases to this file")
    args = ap.parse_args()
    table = cases(args.seed)
    text = "".join(line + "\n" for line, _ in table)
    if args.dump:
        with open(args.dump, "w") as f:
            f.write(text)
    proc = subprocess.run([args.driver], input=text, stdout=subprocess.PIPE, text=True, timeout=600)
    got = proc.stdout.split("\n")
    failures = 0
    for i, (line, want) in enumerate(table):
        have = got[i] if i < len(got) else "<missing>"
        if have != want:
            failures += 1
            if failures <= 20:
                print("FAIL: %s\n  want %s\n  got  %s" % (line[:300], want[:300], have[:300]))
    print("%d cases, %d failures" % (len(table), failures))
    if proc.returncode != 0:
        print("driver exited with status %d" % proc.returncode)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
