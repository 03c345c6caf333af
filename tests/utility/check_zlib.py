#!/usr/bin/env python3
"""Checks zlib.decompress on the board against CPython's zlib.

Payloads (empty, tiny, incompressible, text, long runs) are compressed here
in all three framings (raw DEFLATE, zlib, gzip) at several levels, window
sizes and strategies, and the board must give back exactly the payload for
every wbits that selects the framing. Then short streams are cut at every
length and have single bytes flipped: wherever CPython's decompress raises,
the board must raise ValueError with the same (negative) status; wherever it
succeeds, the board must give the same bytes. A stream cut short must never
come back as a partial result.

    check_zlib.py VELORIN
"""
import gzip
import os
import random
import re
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from board_files import BoardDrive  # noqa: E402

PROGRAM = r'''
import storage
storage.remount("/", readonly=False)
import zlib
n = 0
with open("/cases.bin", "rb") as cases, open("/results.bin", "wb") as out:
    while True:
        head = cases.read(12)
        if not head:
            break
        wbits = int.from_bytes(head[:4], "little") - 64
        stream = cases.read(int.from_bytes(head[4:8], "little"))
        payload = int.from_bytes(head[8:], "little")
        try:
            got = zlib.decompress(stream, wbits)
            if payload != 0xffffffff:
                # Long results are compared here, against the payload file.
                same = got == open("/payload%d.bin" % payload, "rb").read()
                out.write((b"=" if same else b"!") + len(got).to_bytes(4, "little"))
            else:
                out.write(b"K" + len(got).to_bytes(4, "little"))
                out.write(got)
        except ValueError as e:
            out.write(b"E" + (e.args[0] + 1000).to_bytes(4, "little"))
        n += 1
print("cases", n)
'''

# The wbits the board is given for each framing, and the one CPython uses
# for the expected result (the board always decodes with the largest window).
BOARD_WBITS = {"raw": [-15, -9, -1], "zlib": [15, 0, 9], "gzip": [31, 16, 47]}
REF_WBITS = {"raw": -15, "zlib": 15, "gzip": 31}


def payloads(r):
    words = [bytes(r.choice(b"abcdefghij") for _ in range(r.randint(1, 9))) for _ in range(200)]
    text = b" ".join(r.choice(words) for _ in range(6000))
    return [
        b"",
        b"x",
        bytes(r.getrandbits(8) for _ in range(1000)),
        bytes(r.getrandbits(8) for _ in range(20000)),
        text,
        bytes(70000),
        bytes(r.choice(b"ab") for _ in range(5000)) * 3,
    ]


def compress(data, framing, level, window, strategy):
    wbits = {"raw": -window, "zlib": window, "gzip": 16 + window}[framing]
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 8, strategy)
    return c.compress(data) + c.flush()


def gzip_with_header_fields(data):
    """A gzip member with a name, a comment, an extra field and a header CRC."""
    body = zlib.compressobj(6, zlib.DEFLATED, -15)
    deflated = body.compress(data) + body.flush()
    flags = 0x02 | 0x04 | 0x08 | 0x10
    head = b"\x1f\x8b\x08" + bytes([flags]) + b"\x00\x00\x00\x00\x00\xff"
    head += struct.pack("<H", 4) + b"XYab" + b"name.txt\x00" + b"a comment\x00"
    head += struct.pack("<H", zlib.crc32(head) & 0xFFFF)
    return head + deflated + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


def reference(stream, framing):
    """CPython's answer: ('K', bytes) or ('E', status)."""
    try:
        return ("K", zlib.decompress(stream, REF_WBITS[framing]))
    except zlib.error as e:
        return ("E", int(re.match(r"Error (-?\d+)", str(e)).group(1)))


def build_cases(r):
    cases = []  # (wbits for the board, stream, expected)
    strategies = [zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED]
    for data in payloads(r):
        for framing in ("raw", "zlib", "gzip"):
            for level in (0, 1, 6, 9):
                window = r.choice([9, 12, 15])
                stream = compress(data, framing, level, window, r.choice(strategies))
                cases.append((r.choice(BOARD_WBITS[framing]), stream, ("K", data)))
    data = payloads(r)[4][:3000]
    cases.append((31, gzip.compress(data), ("K", data)))
    cases.append((31, gzip_with_header_fields(data), ("K", data)))
    cases.append((15, zlib.compress(data) + b"trailing", ("K", data)))
    # Damaged streams, judged by CPython.
    short = b"short streams must end where they say " * 3
    for framing in ("raw", "zlib", "gzip"):
        for level in (0, 6):
            stream = compress(short, framing, level, 15, zlib.Z_DEFAULT_STRATEGY)
            for cut in range(len(stream)):
                cases.append((REF_WBITS[framing], stream[:cut], reference(stream[:cut], framing)))
            for _ in range(40):
                broken = bytearray(stream)
                broken[r.randrange(len(broken))] ^= 1 << r.randrange(8)
                broken = bytes(broken)
                cases.append((REF_WBITS[framing], broken, reference(broken, framing)))
    # A framing the data does not have.
    z = zlib.compress(short)
    cases.append((31, z, reference(z, "gzip")))
    cases.append((-15, z, reference(z, "raw")))
    cases.append((15, gzip.compress(short), reference(gzip.compress(short), "zlib")))
    return cases


def main():
    r = random.Random(27)
    cases = build_cases(r)
    known = {}
    for _, _, want in cases:
        if want[0] == "K" and len(want[1]) > 200 and want[1] not in known:
            known[want[1]] = len(known)
    blob = b"".join(struct.pack("<III", w + 64, len(s), known.get(want[1], 0xFFFFFFFF) if want[0] == "K" else
                                0xFFFFFFFF) + s for w, s, want in cases)
    with BoardDrive(sys.argv[1]) as drive:
        drive.put("cases.bin", blob)
        for data, index in known.items():
            drive.put("payload%d.bin" % index, data)
        out = drive.run(PROGRAM)
        results = drive.get("results.bin")
    if out != "cases %d\n" % len(cases):
        raise AssertionError("board said: " + out)
    pos = 0
    errors = 0
    for i, (wbits, stream, want) in enumerate(cases):
        kind = chr(results[pos])
        value = struct.unpack("<I", results[pos + 1:pos + 5])[0]
        pos += 5
        if kind == "K":
            got = ("K", results[pos:pos + value])
            pos += value
        elif kind == "=":
            got = ("K", want[1]) if value == len(want[1]) else ("K", "%d bytes" % value)
        elif kind == "!":
            got = ("K", "%d other bytes" % value)
        else:
            got = ("E", value - 1000)
        if got != want:
            errors += 1
            print("case %d (wbits %d, %d bytes %s...): board %s, expected %s" % (
                i, wbits, len(stream), stream[:12].hex(), repr(got)[:80], repr(want)[:80]))
        if want[0] == "E" and want[1] >= 0:
            raise AssertionError("a reference error with a status that is not negative")
    if errors:
        sys.exit(1)
    print("ok: %d streams (%d damaged ones raised)" % (len(cases), sum(1 for c in cases if c[2][0] == "E")))


if __name__ == "__main__":
    main()
