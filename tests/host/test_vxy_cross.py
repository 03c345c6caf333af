#!/usr/bin/env python3
"""vxy-cross as a command: writes FILE.vxy beside FILE.py (or to -o), headed
by the firmware's magic and version, and fails with the compile error and
status 1 on a bad source, or status 2 on bad usage.

    test_vxy_cross.py VXY_CROSS
"""
import os
import subprocess
import sys
import tempfile


def main():
    tool = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "m.py")
        with open(src, "w") as f:
            f.write("def f(x):\n    return x * 2.5\nprint(f(2), (1, 'a', b'b'))\n")
        r = subprocess.run([tool, src], capture_output=True)
        out = os.path.join(d, "m.vxy")
        if r.returncode != 0 or not os.path.exists(out):
            failures.append("compiling m.py: %r" % (r,))
        else:
            data = open(out, "rb").read()
            if data[:4] != bytes([0x56, 6, 3, 31]):
                failures.append("header %r" % data[:4])
            # The source name defaults to the path as given; -s replaces it.
            if src.encode() not in data:
                failures.append("source name missing")
        other = os.path.join(d, "other.vxy")
        r = subprocess.run([tool, "-o", other, "-s", "named.py", src], capture_output=True)
        if r.returncode != 0 or b"named.py" not in open(other, "rb").read():
            failures.append("-o/-s: %r" % (r,))
        bad = os.path.join(d, "bad.py")
        with open(bad, "w") as f:
            f.write("def (:\n")
        r = subprocess.run([tool, bad], capture_output=True)
        if r.returncode != 1 or b"SyntaxError" not in r.stderr or os.path.exists(os.path.join(d, "bad.vxy")):
            failures.append("syntax error: %r" % (r,))
        r = subprocess.run([tool], capture_output=True)
        if r.returncode != 2:
            failures.append("usage: %r" % (r,))
    for f in failures:
        print(f)
    # Six checks in all.
    print("%d passed, %d failed" % (6 - len(failures), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
