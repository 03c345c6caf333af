#!/usr/bin/env python3
"""Checks random's sequences on the board against a model of its generator.

For several seeds (small, negative, beyond 32 bits, the initial pad), the
board prints what getrandbits, randrange (one, two and three arguments,
negative steps, spans beyond 2**31), randint, choice, random and uniform give
after seed(n); the model below computes the same from the generator's
definition. Floats are printed scaled to exact integers, so the comparison
is exact. Calls that raise must leave the sequence where it was.

    check_random.py VELORIN
"""
import os
import struct
import subprocess
import sys
import tempfile

M32 = 0xFFFFFFFF


def rotl(v, k):
    return ((v << k) | (v >> (32 - k))) & M32


class Model:
    def seed(self, x):
        self.pad, self.n, self.d, self.dat = x & M32, 69, 233, 0

    def next(self):
        t = (self.pad + self.dat + self.d * self.n) & M32
        self.d ^= rotl(t, 2)
        self.pad = rotl(t, 3)
        self.n = self.pad | 2
        self.dat = (self.dat ^ (self.d >> 8) ^ self.pad ^ 1) & 0xFF
        return (self.pad ^ (self.pad >> 18) ^ (self.d << 5) ^ (self.dat << 1)) & M32

    def getrandbits(self, k):
        return 0 if k == 0 else self.next() & ((1 << k) - 1)

    def below(self, n):
        mask = 1
        while (n & mask) < n:
            mask = mask * 2 + 1
        while True:
            r = self.next() & mask
            if r < n:
                return r

    def randrange(self, start, stop=None, step=1):
        if stop is None:
            start, stop = 0, start
        # The count of values, by division truncating toward zero.
        num = stop - start + step - 1 if step > 0 else stop - start + step + 1
        n = abs(num) // abs(step) * (1 if (num >= 0) == (step > 0) else -1)
        return start + step * self.below(n)

    def random_raw(self):
        bits = 0x3F800000 | (self.next() & 0x7FFFFF)
        return struct.unpack("<f", struct.pack("<I", bits))[0] - 1.0

    def random(self):
        return word(self.random_raw())

    def uniform(self, a, b):
        return word(f32(a + f32((b - a) * self.random_raw())))


def f32(x):
    """x rounded to single precision (exact for one operation on singles)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def word(x):
    """A single as the object word stores it: the two lowest mantissa bits
    cleared and refilled from the two above."""
    b = struct.unpack("<I", struct.pack("<f", x))[0]
    b = (b & ~3) | ((b >> 2) & 3)
    return struct.unpack("<f", struct.pack("<I", b))[0]


SEEDS = [0, 1, 42, -1, -123456789, 2**31 - 1, 2**32 + 5, 0xEDA4BABA, 2**70 + 3]
SEQ = list(range(7, 20))

PROGRAM = r'''
import random
SEEDS = %r
SEQ = %r
def show(*a):
    print(*a)
for s in SEEDS:
    random.seed(s)
    show('bits', [random.getrandbits(k) for k in (32, 32, 1, 7, 31, 0, 32, 16)])
    show('r1', [random.randrange(n) for n in (1, 2, 3, 10, 1000, 2**30, 2**31 - 1)])
    show('r2', [random.randrange(a, b) for a, b in ((-5, 5), (100, 101), (-2**31, 2**31 - 1),
                                                      (-2**31, 0), (0, 2**31 - 1), (-7, -3))])
    show('r3', [random.randrange(a, b, c) for a, b, c in ((10, 0, -3), (0, 100, 7), (2**31 - 1, -2**31, -1),
                                                           (-2**31, 2**31 - 1, 3), (5, 6, 100), (0, -2**31, -2**20))])
    for bad in ((5, 5), (0, 10, -1), (0, 10, 0), (0,), (-3,)):
        try:
            random.randrange(*bad)
        except ValueError:
            pass
    for bad in ((6, 5), (0, 2**31 - 1)):
        try:
            random.randint(*bad)
        except ValueError:
            pass
    try:
        random.getrandbits(33)
    except ValueError:
        pass
    try:
        random.choice([])
    except IndexError:
        pass
    show('ri', [random.randint(a, b) for a, b in ((5, 5), (-3, 3), (0, 2**31 - 2), (-2**31, 2**31 - 2))])
    show('ch', [random.choice(SEQ) for _ in range(6)], random.choice('xyz'))
    show('fl', [int(random.random() * 2**23) for _ in range(6)])
    show('un', [int(random.uniform(-4, 4) * 2**20) for _ in range(4)], [int(random.uniform(10, 2) * 2**19) for _ in range(4)])
'''


def expected():
    m = Model()
    out = []
    for s in SEEDS:
        m.seed(s)
        out.append("bits %s" % [m.getrandbits(k) for k in (32, 32, 1, 7, 31, 0, 32, 16)])
        out.append("r1 %s" % [m.randrange(n) for n in (1, 2, 3, 10, 1000, 2**30, 2**31 - 1)])
        out.append("r2 %s" % [m.randrange(a, b) for a, b in ((-5, 5), (100, 101), (-2**31, 2**31 - 1),
                                                                (-2**31, 0), (0, 2**31 - 1), (-7, -3))])
        out.append("r3 %s" % [m.randrange(a, b, c) for a, b, c in ((10, 0, -3), (0, 100, 7), (2**31 - 1, -2**31, -1),
                                                                     (-2**31, 2**31 - 1, 3), (5, 6, 100),
                                                                     (0, -2**31, -2**20))])
        out.append("ri %s" % [m.randrange(a, b + 1) for a, b in ((5, 5), (-3, 3), (0, 2**31 - 2), (-2**31, 2**31 - 2))])
        out.append("ch %s %s" % ([SEQ[m.below(len(SEQ))] for _ in range(6)], "xyz"[m.below(3)]))
        out.append("fl %s" % [int(m.random() * 2**23) for _ in range(6)])
        un1 = [int(m.uniform(-4, 4) * 2**20) for _ in range(4)]
        un2 = [int(m.uniform(10, 2) * 2**19) for _ in range(4)]
        out.append("un %s %s" % (un1, un2))
    return "\n".join(out) + "\n"


def main():
    velorin = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        prog = os.path.join(tmp, "random_seq.py")
        with open(prog, "w") as f:
            f.write(PROGRAM % (SEEDS, SEQ))
        proc = subprocess.run([velorin, "run", "--clock", "virtual", prog], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
    got = proc.stdout.decode(errors="replace")
    want = expected()
    if proc.returncode != 0 or got != want:
        print("board:\n" + got)
        print("model:\n" + want)
        sys.exit(1)
    print("ok: %d seeds" % len(SEEDS))


if __name__ == "__main__":
    main()
