#!/usr/bin/env python3
"""Runs one script test: `velorin run TEST.py`, compared with TEST.py.exp.

The expected file holds the exact output. An uncaught exception's traceback
is part of the console output (with plain line ends, like the rest), so it is
compared exactly too (it names the program as NAME.py); such a test has a TEST.py.exit file holding the
expected exit status (default 0). A TEST.py.in file, when there is one, is
the program's standard input (the benchmark programs read their size from
it). On a mismatch the difference is printed and the test fails.
"""
import difflib
import os
import subprocess
import sys


def main():
    velorin, test = sys.argv[1], sys.argv[2]
    with open(test + ".exp", "rb") as f:
        expected = f.read()
    want_status = 0
    if os.path.exists(test + ".exit"):
        with open(test + ".exit") as f:
            want_status = int(f.read().strip())
    stdin_bytes = None
    if os.path.exists(test + ".in"):
        with open(test + ".in", "rb") as f:
            stdin_bytes = f.read()
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
    # Run from the test's folder, so that tracebacks name the file as
    # `velorin run NAME.py` shows it.
    proc = subprocess.run([velorin, "run", "--clock", "virtual", os.path.basename(test)], input=stdin_bytes,
                          stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120, env=env, cwd=os.path.dirname(os.path.abspath(test)))
    ok = True
    if proc.stdout != expected:
        ok = False
        diff = difflib.unified_diff(expected.decode(errors="replace").splitlines(True),
                                    proc.stdout.decode(errors="replace").splitlines(True),
                                    "expected", "got")
        sys.stdout.write("".join(diff))
    if proc.returncode != want_status:
        ok = False
        print("exit status %d, expected %d" % (proc.returncode, want_status))
    if proc.stderr:
        sys.stdout.write(proc.stderr.decode(errors="replace"))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
