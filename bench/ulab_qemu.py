#!/usr/bin/env python3
"""Instructions per element of the array benchmarks (bench/ulab/ops.py) on
the ARM image, the board's Cortex-M7 under QEMU's instruction counting:
with `-icount shift=0` a nanosecond of the board's clock is one instruction,
so the time the repetitions take is their instruction count (interrupts
included, to the kernel tick's 100 000 instructions: enough repetitions make
that small).

    bench/ulab_qemu.py [--elf build/arm/velorin.elf] [CASE...]
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "qemu"))
from qemu_board import QemuBoard  # noqa: E402

# Elements one repetition handles, and repetitions.
CASES = {
    "add": (1024, 200), "muladd": (1024, 200), "add_uint8": (1024, 200), "add_strided": (1024, 200),
    "iadd": (1024, 200), "sin": (1024, 50), "sum": (1024, 400), "max": (1024, 400), "std": (1024, 200),
    "sort": (1024, 20), "dot64": (64 * 64 * 64, 10), "fft1024": (1024, 50),
    "py_add": (1024, 5), "py_muladd": (1024, 5), "py_sin": (1024, 3), "py_sum": (1024, 20), "py_max": (1024, 20),
    "py_std": (1024, 3), "py_sort": (1024, 3), "py_dot64": (64 * 64 * 64, 1), "py_fft1024": (1024, 1),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--elf", default=os.path.join(ROOT, "build", "arm", "velorin.elf"))
    ap.add_argument("cases", nargs="*")
    args = ap.parse_args()
    with open(os.path.join(HERE, "ulab", "ops.py")) as f:
        src = f.read()
    for case in args.cases or list(CASES):
        elems, reps = CASES[case]
        prog = re.sub(r"^CASE = .*$", 'CASE = "%s"' % case, src, flags=re.M)
        prog = re.sub(r"^REPS = .*$", "REPS = %d" % reps, prog, flags=re.M)
        board = QemuBoard(args.elf)
        try:
            out, err = board.exec_raw(prog)
        finally:
            board.close()
        m = re.search(rb"^%s (\d+)" % case.encode(), out.replace(b"\r\n", b"\n"), re.M)
        if err or m is None:
            print("%s: failed: %s" % (case, (err or out).decode(errors="replace")[-300:]))
            continue
        print("%s: %.1f instructions per element" % (case, int(m.group(1)) / reps / elems))


if __name__ == "__main__":
    main()
