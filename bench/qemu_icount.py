#!/usr/bin/env python3
"""Instructions per benchmark program on the ARM image: every program of
bench/suite on the emulated Cortex-M7 under QEMU's instruction counting.

    bench/qemu_icount.py [--elf build/arm/velorin.elf] [--jobs N] [--runs N] [NAME...]

With `-icount shift=0` the machine's clock advances exactly one nanosecond
per instruction executed, so the time a program takes on the board's clock
(time.monotonic_ns() around it, in the same raw-prompt run) is the number of
instructions it took, interrupt handlers (the kernel tick) included, to the
resolution of the kernel's tick (10 000 a second: 100 000 instructions). The clock does not
run while the core sleeps (sleep=off warps it instead), and the programs
never sleep. Each program runs on a freshly booted machine; its checksum is
checked against the suite's expected output. The counts move a little from
boot to boot (what the conservative collector finds on the stack depends on
what ran before): the median of N runs is shown, and the spread.
"""
import argparse
import concurrent.futures
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "qemu"))
from qemu_board import QemuBoard  # noqa: E402
from run_script import with_input  # noqa: E402

PREFIX = "import time as _vx_time; _vx_t0 = _vx_time.monotonic_ns()\n"
SUFFIX = "\nprint('icount', _vx_time.monotonic_ns() - _vx_t0)\n"


def measure(elf, path):
    with open(path) as f:
        src = f.read()
    with open(path + ".exp", "rb") as f:
        expected = f.read()
    if os.path.exists(path + ".in"):
        # The checksum's size, as the checksum tests give it (their input).
        src = with_input(src.encode(), path + ".in").decode()
    board = QemuBoard(elf)  # instruction counting is its clock
    try:
        out, err = board.exec_raw(PREFIX + src + SUFFIX)
    finally:
        board.close()
    out = out.replace(b"\r\n", b"\n")
    m = re.search(rb"^icount (\d+)\n", out, re.M)
    if err or m is None:
        return path, None, False, (err or out).decode(errors="replace")
    printed = out[:m.start()]
    return path, int(m.group(1)), printed == expected, ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--elf", default=os.path.join(ROOT, "build", "arm", "velorin.elf"))
    ap.add_argument("--jobs", type=int, default=int(os.environ.get("VX_JOBS", "4")))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    suite = os.path.join(HERE, "suite")
    names = args.names or sorted(n[:-3] for n in os.listdir(suite) if n.endswith(".py"))
    paths = [os.path.join(suite, n + ".py") for n in names]
    failed = False
    print("%-14s %16s %9s  %s" % ("program", "instructions", "spread", "checksum"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda p: measure(args.elf, p), paths * args.runs))
    total = 1.0
    for path in paths:
        runs = [r for r in results if r[0] == path]
        name = os.path.basename(path)[:-3]
        bad = [r for r in runs if r[1] is None]
        if bad:
            failed = True
            print("%-14s %16s %9s  failed: %s" % (name, "-", "-", bad[0][3].strip().splitlines()[-1:]))
            continue
        counts = [r[1] for r in runs]
        ok = all(r[2] for r in runs)
        failed |= not ok
        median = int(statistics.median(counts))
        total *= median
        spread = (max(counts) - min(counts)) / median * 100
        print("%-14s %16d %8.2f%%  %s" % (name, median, spread, "ok" if ok else "WRONG"))
    if not failed:
        print("%-14s %16d" % ("geometric mean", round(total ** (1 / len(paths)))))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
