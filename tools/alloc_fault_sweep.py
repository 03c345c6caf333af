#!/usr/bin/env python3
"""Allocation-failure sweep over the script tests.

For each test, runs `velorin run --fail-alloc HEAP:N` for N = 1, 2, ... up
to the number of allocations the test makes (or a sample of them when
--points is given): the board runs the program once with the Nth allocation
of the Python heap (heap) or the port heap (port) failing, then once more as
usual. Each run must end cleanly: the faulty pass with MemoryError or
another Python error (or normally, when the program caught it), no fault of
the board, no sanitizer report, no hang; and the pass after it must print
exactly the test's expected output, so nothing the failure touched leaked
into the next pass.

    tools/alloc_fault_sweep.py [--velorin build/debug/velorin] [--heap heap,port]
        [--points N] [--jobs J] [--budget SECONDS] [TEST.py ...]

Prints a line per test and a summary; exits non-zero when a run failed.
"""
import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INJECTED = "\n=== allocation failure injected ===\n"
NOT_REACHED = re.compile(r"\n=== allocation failure not reached: (\d+) allocations ===\n")
EXCEPTION_LINE = re.compile(r"^[A-Za-z_][\w.]*(Error|Exception|Exit|Interrupt|Iteration)\b")


def run(velorin, test, heap, n, timeout):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
    try:
        p = subprocess.run([velorin, "run", "--clock", "virtual", "--fail-alloc", "%s:%d" % (heap, n),
                            os.path.basename(test)], cwd=os.path.dirname(test), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        return None, b"", b"timeout"
    return p.returncode, p.stdout, p.stderr


def expected(test):
    with open(test + ".exp", "rb") as f:
        exp = f.read().decode(errors="replace")
    status = 0
    if os.path.exists(test + ".exit"):
        with open(test + ".exit") as f:
            status = int(f.read().strip())
    return exp, status


# A program that changes the drive leaves other files behind when its first
# pass fails part way, so its second pass may rightly print other things:
# for such programs the second pass only has to end cleanly.
WRITES_DRIVE = re.compile(r"remount|os\.(mkdir|remove|rename|rmdir)|open\([^)]*['\"][wax]")


def ends_cleanly(text, rc):
    lines = [l for l in text.strip().splitlines() if l.strip()]
    return rc in (0, 1) and (rc == 0 or (lines and EXCEPTION_LINE.match(lines[-1])))


def judge(test, rc, out, err, exp, status, stateful=False):
    """(reached, allocations or None, problem or None, ending of the faulty pass)."""
    text = out.decode(errors="replace")
    if rc is None:
        return True, None, "hang", ""
    if err:
        return True, None, "stderr: " + err.decode(errors="replace")[-400:], ""
    m = NOT_REACHED.search(text)
    if m:
        first, second, reached, count = text[:m.start()], text[m.end():], False, int(m.group(1))
    elif INJECTED in text:
        first, second = text.split(INJECTED, 1)
        reached, count = True, None
    else:
        return True, None, "no marker (the board ended early): " + text[-400:], ""
    if stateful:
        if not ends_cleanly(second, rc):
            return reached, count, "the pass after it did not end cleanly (status %d): %r" % (rc, second[-300:]), ""
    elif second != exp or rc != status:
        return reached, count, "the pass after it differs (status %d): %r" % (rc, second[-300:]), ""
    last = [l for l in first.strip().splitlines() if l.strip()]
    if last and EXCEPTION_LINE.match(last[-1]):
        ending = "MemoryError" if last[-1].startswith("MemoryError") else "other error"
    elif first.rstrip("\n") == exp.rstrip("\n"):
        # The failed allocation had a fallback (growing in place, a cache).
        ending = "completed"
    else:
        # Worth a look: the program went on after the failure and printed
        # something else without raising.
        ending = "completed differently"
    return reached, count, None, ending


def points(total, limit):
    if limit is None or total <= limit:
        return list(range(1, total + 1))
    # Every N at the start, where set-up allocations are; then spread evenly.
    head = list(range(1, limit // 2 + 1))
    rest = limit - len(head)
    step = (total - len(head)) / rest
    return head + sorted({len(head) + 1 + int(i * step) for i in range(rest)})


def sweep_test(args, test, heap):
    exp, status = expected(test)
    with open(test, encoding="utf-8", errors="replace") as f:
        stateful = WRITES_DRIVE.search(f.read()) is not None
    rc, out, err = run(args.velorin, test, heap, 0x7fffffff, args.timeout)
    reached, total, problem, _ = judge(test, rc, out, err, exp, status, stateful)
    if problem or total is None:
        return test, heap, 0, 0, {}, ["baseline: %s" % problem]
    endings, problems = {}, []
    ns = points(total, args.points)
    for n in ns:
        rc, out, err = run(args.velorin, test, heap, n, args.timeout)
        reached, _, problem, ending = judge(test, rc, out, err, exp, status, stateful)
        if problem:
            problems.append("N=%d: %s" % (n, problem))
        else:
            endings[ending] = endings.get(ending, 0) + 1
    return test, heap, total, len(ns), endings, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velorin", default=os.path.join(ROOT, "build/release/velorin"))
    ap.add_argument("--heap", default="heap,port")
    ap.add_argument("--points", type=int, default=None, help="at most this many N per test")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("tests", nargs="*")
    args = ap.parse_args()
    args.velorin = os.path.abspath(args.velorin)
    tests = args.tests or sorted(glob.glob(os.path.join(ROOT, "tests/scripts/**/*.py"), recursive=True))
    # Tests that read standard input cannot run twice from it.
    tests = [os.path.abspath(t) for t in tests if os.path.exists(t + ".exp") and not os.path.exists(t + ".stdin")]
    work = [(t, h) for t in tests for h in args.heap.split(",")]
    started = time.time()
    runs = failed = 0
    totals = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for test, heap, total, n, endings, problems in pool.map(lambda w: sweep_test(args, *w), work):
            runs += n
            failed += len(problems)
            for k, v in endings.items():
                totals[k] = totals.get(k, 0) + v
            rel = os.path.relpath(test, ROOT)
            print("%-55s %s: %6d allocations, %6d runs, %s%s" % (
                rel, heap, total, n, ", ".join("%s %d" % kv for kv in sorted(endings.items())) or "-",
                "" if not problems else "; %d FAILED" % len(problems)), flush=True)
            for p in problems[:5]:
                print("    " + p, flush=True)
    print("sweep: %d tests, %d runs in %.0f s: %s; %d failed" % (
        len(tests), runs, time.time() - started, ", ".join("%s %d" % kv for kv in sorted(totals.items())), failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
