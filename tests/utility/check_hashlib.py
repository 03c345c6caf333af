#!/usr/bin/env python3
"""Checks hashlib on the board against CPython's hashlib.

A seeded random buffer of 4 KiB goes onto the board's drive. The board
hashes every prefix of it (lengths 0 to 4096) with SHA-1 and SHA-256 in one
piece, and some prefixes again in random pieces with digests taken between
the pieces (a digest must not end the hash); the digests come back in a file
and must equal CPython's.

    check_hashlib.py VELORIN
"""
import hashlib
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from board_files import BoardDrive  # noqa: E402

SIZE = 4096

PROGRAM = r'''
import storage
storage.remount("/", readonly=False)
import hashlib
data = open("/data.bin", "rb").read()
cuts = [int(x) for x in open("/cuts.txt").read().split()]
with open("/digests.bin", "wb") as out:
    for name in ("sha1", "sha256"):
        for n in range(len(data) + 1):
            out.write(hashlib.new(name, data[:n]).digest())
        # Pieces: every digest between them covers everything so far.
        h = hashlib.new(name)
        start = 0
        for cut in cuts:
            h.update(data[start:cut])
            out.write(h.digest())
            start = cut
        print(name, h.digest_size)
'''


def main():
    r = random.Random(27)
    data = bytes(r.getrandbits(8) for _ in range(SIZE))
    cuts = sorted(r.sample(range(SIZE + 1), 60)) + [SIZE]
    want = b""
    for name in ("sha1", "sha256"):
        want += b"".join(hashlib.new(name, data[:n]).digest() for n in range(SIZE + 1))
        want += b"".join(hashlib.new(name, data[:cut]).digest() for cut in cuts)
    with BoardDrive(sys.argv[1]) as drive:
        drive.put("data.bin", data)
        drive.put("cuts.txt", " ".join(map(str, cuts)).encode())
        out = drive.run(PROGRAM)
        got = drive.get("digests.bin")
    if out != "sha1 20\nsha256 32\n":
        raise AssertionError("board said: " + out)
    if got != want:
        common = min(len(got), len(want))
        pos = next((i for i in range(common) if got[i] != want[i]), common)
        raise AssertionError("digests differ from byte %d (%d bytes, expected %d)" % (pos, len(got), len(want)))
    print("ok: %d digests" % (2 * (SIZE + 1 + len(cuts))))


if __name__ == "__main__":
    main()
