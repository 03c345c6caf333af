#!/usr/bin/env python3
"""The benchmark suite: every program of bench/suite under `velorin run` and
under CPython, in alternating runs.

    bench/suite.py [--velorin PATH] [--python PATH] [--runs N] [--ci] [NAME...]

Each program reads its size from the first line of standard input and takes
its full size (about a second of CPython's time) when there is none: the
timed runs here give it none, the checksum tests give it NAME.py.in (the
small size that NAME.py.exp holds the output of). `--ci` times the small
sizes instead.

Per program, N rounds of one `velorin run` then one CPython run (started as
`python3.11 -S`, so that neither loads site packages): the median wall time
of each, the median of the rounds' time ratios with their spread (lowest and
highest; below 1.0 Velorin is faster), the same ratio net of each side's
start-up (the median time of an empty program, measured the same way), the
Python heap's peak against the live data (the most bytes still in use after
a collection) with the bound 2 x live + 64 KiB, and whether both printed the
same output. Then the geometric means of the ratios and the start-up times.
"""
import argparse
import math
import os
import re
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE = os.path.join(HERE, "suite")


def run_timed(cmd, stdin_bytes):
    """Runs cmd with the given standard input; returns (seconds, stdout)."""
    start = time.perf_counter()
    proc = subprocess.run(cmd, input=stdin_bytes, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, proc.stdout


def velorin_memory(velorin, path, stdin_bytes):
    """(Python heap peak, live data peak) of a run, in bytes."""
    proc = subprocess.run([velorin, "run", "--stats", path], input=stdin_bytes, capture_output=True)
    m = re.search(rb"python heap (\d+) bytes at most, live data (\d+) bytes", proc.stderr)
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def alternate(cmd_v, cmd_p, stdin_bytes, runs):
    """Runs the two commands in turn, runs times each; returns the lists of
    their times and their last outputs."""
    tv, tp = [], []
    out_v = out_p = b""
    for _ in range(runs):
        t, out_v = run_timed(cmd_v, stdin_bytes)
        tv.append(t)
        t, out_p = run_timed(cmd_p, stdin_bytes)
        tp.append(t)
    return tv, tp, out_v, out_p


def gmean(xs):
    return math.exp(sum(math.log(x) for x in xs) / len(xs)) if xs else float("nan")


def main():
    ap = argparse.ArgumentParser()
    root = os.path.dirname(HERE)
    ap.add_argument("--velorin", default=os.path.join(root, "build", "release", "velorin"))
    ap.add_argument("--python", default="/usr/bin/python3.11" if os.path.exists("/usr/bin/python3.11") else "python3")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--ci", action="store_true", help="time the checksum tests' small sizes")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()

    names = args.names or sorted(f[:-3] for f in os.listdir(SUITE) if f.endswith(".py"))
    python = [args.python, "-S"]
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty.py")
        with open(empty, "w") as f:
            f.write("pass\n")
        sv, sp, _, _ = alternate([args.velorin, "run", empty], python + [empty], b"", max(args.runs, 21))
        start_v, start_p = statistics.median(sv), statistics.median(sp)

        print("%-12s %8s %8s %6s %11s %6s %9s %8s %8s  %s" % (
            "program", "velorin", "cpython", "ratio", "spread", "net", "heap KiB", "live KiB", "bound", "output"))
        ratios, nets = [], []
        over_bound = []
        for name in names:
            path = os.path.join(SUITE, name + ".py")
            stdin_bytes = b""
            if args.ci:
                with open(path + ".in", "rb") as f:
                    stdin_bytes = f.read()
            tv, tp, out_v, out_p = alternate([args.velorin, "run", path], python + [path], stdin_bytes, args.runs)
            pair = sorted(v / p for v, p in zip(tv, tp))
            med_v, med_p = statistics.median(tv), statistics.median(tp)
            ratio = statistics.median(pair)
            net = max(med_v - start_v, 1e-4) / max(med_p - start_p, 1e-4)
            ratios.append(ratio)
            nets.append(net)
            heap, live = velorin_memory(args.velorin, path, stdin_bytes)
            bound = 2 * live + 64 * 1024
            within = "ok" if heap <= bound else "OVER"
            if heap > bound:
                over_bound.append(name)
            check = "same" if out_v == out_p else "DIFFERENT (velorin %r, cpython %r)" % (
                out_v.decode(errors="replace").strip()[-60:], out_p.decode(errors="replace").strip()[-60:])
            print("%-12s %7.0fms %7.0fms %6.2f %5.2f-%5.2f %6.2f %9.1f %8.1f %8s  %s" % (
                name, med_v * 1000, med_p * 1000, ratio, pair[0], pair[-1], net, heap / 1024, live / 1024, within, check),
                flush=True)
        if ratios:
            print("geometric mean of time ratios: %.3f (worst %.2f, %s); net of start-up: %.3f (worst %.2f)" % (
                gmean(ratios), max(ratios), names[ratios.index(max(ratios))], gmean(nets), max(nets)))
            print("heap within 2 x live + 64 KiB: %d of %d%s" % (
                len(names) - len(over_bound), len(names), (" (over: %s)" % ", ".join(over_bound)) if over_bound else ""))
        print("start-up (median of %d alternating runs): velorin run %.2f ms, %s -S %.2f ms, ratio %.2f" % (
            len(sv), start_v * 1000, os.path.basename(args.python), start_p * 1000, start_v / start_p))


if __name__ == "__main__":
    main()
