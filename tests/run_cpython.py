#!/usr/bin/env python3
"""Runs a script test under CPython (the interpreter running this script)
and compares its output with the test's expected file: for tests whose
results the two systems share, so that the expected output is known right.

    run_cpython.py TEST.py
"""
import difflib
import os
import subprocess
import sys


def main():
    test = sys.argv[1]
    with open(test + ".exp", "rb") as f:
        expected = f.read()
    proc = subprocess.run([sys.executable, os.path.basename(test)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60, cwd=os.path.dirname(os.path.abspath(test)))
    ok = proc.returncode == 0 and proc.stdout == expected
    if proc.stdout != expected:
        diff = difflib.unified_diff(expected.decode(errors="replace").splitlines(True),
                                    proc.stdout.decode(errors="replace").splitlines(True), "expected", "cpython")
        sys.stdout.write("".join(diff))
    if proc.returncode != 0:
        print("exit status %d" % proc.returncode)
    sys.stdout.write(proc.stderr.decode(errors="replace"))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
