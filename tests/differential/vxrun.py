"""Shared by the differential checks: runs a program on a fresh simulated
board and returns its output lines."""
import os
import subprocess
import sys
import tempfile


def run_program(velorin, source, timeout=300):
    """Runs source under `velorin run --clock virtual`; returns its stdout
    lines (CR LF or LF ends). Exits the check with the output on failure."""
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False, encoding="utf-8") as f:
        f.write(source)
        path = f.name
    try:
        proc = subprocess.run([velorin, "run", "--clock", "virtual", path], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, env=env)
    finally:
        os.unlink(path)
    out = proc.stdout.decode("utf-8", errors="replace")
    if proc.returncode != 0 or proc.stderr:
        sys.stdout.write(out[-4000:])
        sys.stdout.write(proc.stderr.decode(errors="replace")[-4000:])
        sys.exit("the program failed (exit status %d)" % proc.returncode)
    return out.replace("\r\n", "\n").split("\n")[:-1] if out else []


def compare(got, want, what, context=None):
    """Compares two lists of lines; prints the first differences (with the
    context line of each, when given)."""
    bad = 0
    for i in range(max(len(got), len(want))):
        g = got[i] if i < len(got) else "<missing>"
        w = want[i] if i < len(want) else "<missing>"
        if g != w:
            bad += 1
            if bad <= 10:
                where = " (%s)" % context[i] if context and i < len(context) else ""
                print("%s %d%s:\n  got:  %s\n  want: %s" % (what, i, where, g, w))
    return bad
