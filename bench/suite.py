#!/usr/bin/env python3
"""The benchmark suite: every program of bench/suite under `velorin run` and
under CPython, side by side.

    bench/suite.py [--velorin PATH] [--python PATH] [--runs N] [NAME...]

Per program: the median wall time of N runs of each, their ratio (below 1.0:
Velorin is faster), Velorin's peak heap growth (the board's outer heap, above
what an empty program takes) and CPython's peak RSS growth (above `-c pass`),
and whether both printed the checksum the suite expects. Then the geometric
mean of the ratios, and the start-up times of an empty program.
"""
import argparse
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE = os.path.join(HERE, "suite")


def run_timed(cmd):
    """Runs cmd; returns (seconds, stdout)."""
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, proc.stdout


def python_peak_rss(python, path):
    """Peak RSS of a CPython run in KiB, as the run itself reports it at exit.
    The kernel's high-water mark of the process image is read (VmHWM): the
    rusage figure would start from this script's own size, inherited across
    the fork."""
    code = ("import runpy, sys; sys.argv = [%r]; runpy.run_path(%r, run_name='__main__');"
            "sys.stdout.flush(); sys.stderr.write([l for l in open('/proc/self/status') if l.startswith('VmHWM')][0]"
            ".replace('VmHWM:', 'RSS'))"
            % (path, path))
    proc = subprocess.run([python, "-c", code], capture_output=True)
    m = re.search(rb"RSS\s+(\d+)", proc.stderr)
    return int(m.group(1)) if m else 0


def median_rss(python, path, runs=5):
    """The peak RSS moves by pages from run to run: the median of a few."""
    return statistics.median(python_peak_rss(python, path) for _ in range(runs))


def velorin_heap(velorin, path):
    proc = subprocess.run([velorin, "run", "--stats", path], capture_output=True)
    m = re.search(rb"peak heap (\d+) bytes", proc.stderr)
    return int(m.group(1)) if m else 0


def median_time(cmd, runs):
    times = []
    out = b""
    for _ in range(runs):
        t, out = run_timed(cmd)
        times.append(t)
    return statistics.median(times), out


def expected(name):
    with open(os.path.join(SUITE, name + ".py.exp"), "rb") as f:
        return f.read()


def main():
    ap = argparse.ArgumentParser()
    root = os.path.dirname(HERE)
    ap.add_argument("--velorin", default=os.path.join(root, "build", "release", "velorin"))
    ap.add_argument("--python", default="/usr/bin/python3.11" if os.path.exists("/usr/bin/python3.11") else "python3")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()

    names = args.names or sorted(f[:-3] for f in os.listdir(SUITE) if f.endswith(".py"))
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty.py")
        with open(empty, "w") as f:
            f.write("pass\n")
        base_heap = velorin_heap(args.velorin, empty)
        base_rss = median_rss(args.python, empty)

        print("%-12s %9s %9s %7s %11s %11s %6s  %s" % ("program", "velorin", "cpython", "ratio", "heap KiB",
                                                    "rss KiB", "heap/", "checksum"))
        ratios = []
        for name in names:
            path = os.path.join(SUITE, name + ".py")
            tv, out_v = median_time([args.velorin, "run", path], args.runs)
            tp, out_p = median_time([args.python, path], args.runs)
            heap = max(0, velorin_heap(args.velorin, path) - base_heap) / 1024
            rss = max(0, median_rss(args.python, path) - base_rss)
            want = expected(name)
            check = "ok" if out_v == want else "WRONG"
            if out_p != out_v:
                check += " (cpython: %s)" % out_p.decode(errors="replace").strip()
            ratio = tv / tp
            ratios.append(ratio)
            print("%-12s %8.1fms %8.1fms %7.2f %11.1f %11d %6.2f  %s" % (
                name, tv * 1000, tp * 1000, ratio, heap, rss, heap / rss if rss else float("nan"), check))
        if ratios:
            gm = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
            print("geometric mean of time ratios: %.2f (worst %.2f)" % (gm, max(ratios)))

        tv, _ = median_time([args.velorin, "run", empty], max(args.runs, 11))
        tp, _ = median_time([args.python, "-c", "pass"], max(args.runs, 11))
        print("start-up: velorin run %.1f ms, %s -c pass %.1f ms, ratio %.2f" % (
            tv * 1000, os.path.basename(args.python), tp * 1000, tv / tp))


if __name__ == "__main__":
    main()
