"""Allocation-failure injection on the board: `velorin run --fail-alloc`
fails the chosen allocation of the Python heap or the port heap in a first
pass, says so, and runs the program again as usual; a short sweep over a few
script tests (every allocation of each) must find every run ending cleanly.
The full sweep is tools/alloc_fault_sweep.py."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
VELORIN = sys.argv[1]


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def run(prog, fault):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "prog.py")
        with open(path, "w") as f:
            f.write(prog)
        p = subprocess.run([VELORIN, "run", "--clock", "virtual", "--fail-alloc", fault, path],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return p.returncode, p.stdout.decode(), p.stderr.decode()


def main():
    prog = "x = [i * i for i in range(40)]\nprint(sum(x))\n"
    rc, out, err = run(prog, "heap:1")
    check(rc == 0 and err == "", (rc, err))
    first, second = out.split("\n=== allocation failure injected ===\n")
    check(first.rstrip().endswith("MemoryError: memory allocation failed, allocating 16 bytes"), first)
    check(second == "20540\n", second)
    rc, out, err = run(prog, "heap:100000")
    check(out.startswith("20540\n\n=== allocation failure not reached: ") and out.endswith(" ===\n20540\n"), out)
    rc, out, err = run(prog, "port:1000")
    check("not reached" in out and out.endswith("20540\n"), out)
    for bad in ("heap:0", "heap:x", "disk:3", "heap:"):
        p = subprocess.run([VELORIN, "run", "--fail-alloc", bad, "x.py"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        check(p.returncode == 2 and b"--fail-alloc" in p.stderr, (bad, p.stderr))

    tests = [os.path.join(ROOT, "tests/scripts", t) for t in
             ("basics/closures.py", "exceptions/chaining.py", "classes/context.py")]
    p = subprocess.run([sys.executable, os.path.join(ROOT, "tools/alloc_fault_sweep.py"), "--velorin", VELORIN,
                        "--points", "120", "--jobs", "4"] + tests, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=600)
    out = p.stdout.decode()
    check(p.returncode == 0 and "; 0 failed" in out, out)
    print(out.strip().splitlines()[-1])


if __name__ == "__main__":
    main()
