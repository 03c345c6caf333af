"""Random audio scenarios played two ways: as a program for the firmware's
audio modules (run by the host driver, which records every buffer a source
hands out) and on the reference renderer (reference.py). The two must agree
sample for sample.

Numbers given as floats are exact in single precision with room to spare,
so that what the program text says is what both sides compute with."""
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import reference as ref  # noqa: E402


def fraction(rng, lo, hi, den):
    """A random multiple of 1/den in [lo, hi]."""
    return rng.randint(int(lo * den), int(hi * den)) / den


def lit(v):
    """Program text for a number. Floats are written as a quotient of two
    integers, which the firmware divides exactly, rather than as decimal
    text."""
    if isinstance(v, float):
        n, d = v.as_integer_ratio()
        return "%d/%d" % (n, d) if d != 1 else "%d.0" % n
    return str(v)


class Script:
    """Operations recorded as firmware program text and replayed on the
    reference objects."""

    def __init__(self):
        self.lines = []
        self.ops = []

    def emit(self, line, op):
        self.lines.append(line)
        self.ops.append(op)

    def program(self):
        return "\n".join(self.lines) + "\n"


def run_driver(driver, program, tmp):
    """Runs the program; returns the records (result, samples) of its pulls."""
    src = os.path.join(tmp, "scenario.py")
    out = os.path.join(tmp, "scenario.bin")
    with open(src, "w") as f:
        f.write(program)
    r = subprocess.run([driver, src, out], capture_output=True, timeout=300)
    if r.returncode != 0:
        sys.exit("driver failed:\n%s%s\nprogram:\n%s" % (r.stdout.decode(), r.stderr.decode(), program[:4000]))
    data = open(out, "rb").read()
    return data, r.stdout.decode()


def parse_records(data, widths):
    """Splits the output into records; widths[i] is the byte width (and
    signedness) of record i's samples: 'h', 'H', 'b' or 'B'."""
    records = []
    pos = 0
    i = 0
    while pos < len(data):
        result = data[pos]
        (count,) = struct.unpack_from("<I", data, pos + 1)
        pos += 5
        w = widths[i]
        size = struct.calcsize(w)
        samples = list(struct.unpack_from("<%d%s" % (count, w), data, pos))
        pos += count * size
        records.append((result, samples))
        i += 1
    return records


def compare(name, got, want, context):
    if got == want:
        return True
    for k, (a, b) in enumerate(zip(got, want)):
        if a != b:
            print("%s: sample %d differs: firmware %r, reference %r" % (name, k, a, b))
            break
    else:
        print("%s: lengths differ: firmware %d, reference %d" % (name, len(got), len(want)))
    print(context)
    return False


def arguments(default_seed=25, default_count=40):
    """DRIVER [MP3_REFERENCE] [--seed N] [--count N]"""
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("driver")
    ap.add_argument("mp3_reference", nargs="?")
    ap.add_argument("--seed", type=int, default=default_seed)
    ap.add_argument("--count", type=int, default=default_count)
    return ap.parse_args()
