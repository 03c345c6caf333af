"""End-to-end: the command line as a new user meets it. `velorin run` feeds
standard input to input() and names the program as given (both checked
against python3); standard input that is no terminal is typed at the
board's prompt and the board powers off once it has run it all; a second
bench on the same flash image is refused and the first stays reachable;
`ctl help` needs no board; `ctl attach` makes a terminal the console of a
running board until Ctrl-] q, and a piped attach sees its answers."""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import VELORIN, WAIT_TEXT, check  # noqa: E402

PYTHON = shutil.which("python3") or "/usr/bin/python3"
ENV = dict(os.environ)
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")
PROMPT = b"\r\n>>> "


def run(args, inp=b"", cwd=None, timeout=60):
    return subprocess.run(args, input=inp, capture_output=True, env=ENV, timeout=timeout, cwd=cwd)


def run_and_input(tmp):
    greet = os.path.join(tmp, "greet.py")
    with open(greet, "w") as f:
        f.write("name = input()\nprint('hello', name)\n")
    lines = os.path.join(tmp, "lines.py")
    with open(lines, "w") as f:
        f.write("n = 0\ntotal = 0\n"
                "try:\n    while True:\n        s = input('> ')\n        n += 1\n        total += len(s)\n"
                "except EOFError:\n    pass\nprint(n, total)\n")
    big = b"".join(b"%d %s\n" % (i, b"x" * (i % 50)) for i in range(2000))
    cases = [
        (greet, b"world\n"),          # the example
        (greet, b"world"),            # no line end before the end of input
        (greet, b"w\xc3\xb6rld\r\n"),  # UTF-8; a CR stays in the line
        (lines, b"a\nbb\n\nccc\n"),    # empty lines count; prompts go to stdout
        (lines, b"a\rbb\r\n\r"),
        (lines, big),                 # far more than the board's receive buffer
        (lines, b""),
    ]
    for prog, inp in cases:
        for clock in ("virtual", "real"):
            got = run([VELORIN, "run", "--clock", clock, prog], inp)
            want = run([PYTHON, prog], inp)
            check((got.returncode, got.stdout) == (want.returncode, want.stdout),
                  (prog, inp[:40], clock, got, want.stdout[:200]))
            check(got.stderr == b"", got)
    # Past the end of input, input() raises EOFError, as python3's does.
    r = run([VELORIN, "run", "--clock", "virtual", greet], b"")
    check(r.returncode == 1 and r.stdout.endswith(b"EOFError: \n"), r)

    # Tracebacks name the program as it was given.
    os.mkdir(os.path.join(tmp, "sub"))
    with open(os.path.join(tmp, "sub", "fail.py"), "w") as f:
        f.write("def f():\n    return 1 / 0\n\nf()\n")
    for name in ("sub/fail.py", "./sub/../sub/fail.py", os.path.join(tmp, "sub", "fail.py")):
        r = run([VELORIN, "run", "--clock", "virtual", name], cwd=tmp)
        want = ('Traceback (most recent call last):\n  File "%s", line 4, in <module>\n'
                '  File "%s", line 2, in f\nZeroDivisionError: division by zero\n' % (name, name)).encode()
        check(r.returncode == 1 and r.stdout == want, r)


def piped_session(tmp):
    flash = os.path.join(tmp, "piped.img")
    for clock in ("virtual", "real"):
        # Typed at the prompt (the wait after code.py takes an Enter of the
        # typist's, not the first key of the input), then powered off.
        r = run([VELORIN, "--flash", flash, "--clock", clock], b"print(5)\r")
        check(r.returncode == 0 and r.stdout.endswith(b">>> print(5)\r\n5" + PROMPT), r)
        check(b"Hello World!" in r.stdout and r.stderr == b"", r)
    # Nothing to type: the board runs code.py and powers off at the wait.
    r = run([VELORIN, "--flash", flash, "--clock", "virtual"], b"")
    check(r.returncode == 0 and r.stdout.endswith(WAIT_TEXT) and b">>>" not in r.stdout, r)

    # Lines typed one after another, each once the board wants it: input()
    # takes the next line, a line longer than the receive buffer arrives
    # whole, a statement over several lines runs, and Ctrl-D at the prompt
    # reboots into code.py and the next wait.
    long = b"a" * 1500
    session = (b"s = input('? ')\rsome text\rprint(s.upper())\r"
               b"print(len('" + long + b"'))\r"
               b"for i in range(3):\rprint(i * i)\r\x7f\r"
               + b"".join(b"x%d = %d\r" % (i, i) for i in range(100)) +
               b"print(x99 + x1)\r\x04")
    outs = []
    for _ in range(2):
        r = run([VELORIN, "--flash", flash, "--clock", "virtual"], session)
        check(r.returncode == 0, r)
        outs.append(r.stdout)
    out = outs[0]
    check(b"? some text\r\n>>> print(s.upper())\r\nSOME TEXT" + PROMPT in out, out[-3000:])
    check(b"\r\n1500" + PROMPT in out, out[-3000:])
    check(b"\r\n0\r\n1\r\n4" + PROMPT in out, out[-3000:])
    check(b"print(x99 + x1)\r\n100" + PROMPT in out, out[-600:])
    check(out.endswith(b"soft reboot\r\n" + out[out.index(b"\x1b[2K\x1b[0Gcode.py output:"):
                                                 out.index(WAIT_TEXT) + len(WAIT_TEXT)]), out[-600:])
    check(outs[0] == outs[1], "the same session twice gives the same transcript")


def lock(tmp):
    flash = os.path.join(tmp, "locked.img")
    sock = flash + ".sock"
    first = subprocess.Popen([VELORIN, "--headless", "--clock", "virtual", "--flash", flash],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=ENV, cwd=tmp)
    try:
        while not os.path.exists(sock):
            check(first.poll() is None, "the first board ended early")
            time.sleep(0.05)
        for args in ([VELORIN, "--flash", flash], [VELORIN, "--headless", "--flash", flash],
                     [VELORIN, "run", "--flash", flash, os.path.join(tmp, "sub", "fail.py")]):
            r = run(args, b"print(1)\r", cwd=tmp)
            check(r.returncode == 1 and b"locked.img is in use by another board" in r.stderr and r.stdout == b"", r)
        # Another image on the same control socket is refused too.
        r = run([VELORIN, "--headless", "--flash", os.path.join(tmp, "other.img"), "--control", sock], cwd=tmp)
        check(r.returncode == 1 and b"another board answers on" in r.stderr, r)
        r = run([VELORIN, "ctl", "--flash", flash, "status"], cwd=tmp)
        check(r.returncode == 0 and b"power on" in r.stdout, r)
        check(first.poll() is None, "the first board runs on")
    finally:
        run([VELORIN, "ctl", "--flash", flash, "quit"], cwd=tmp)
        first.wait(timeout=10)
    # Once the first is gone the image is free again.
    r = run([VELORIN, "--flash", flash, "--clock", "virtual"], b"", cwd=tmp)
    check(r.returncode == 0, r)


def ctl_help(tmp):
    r = run([VELORIN, "ctl", "--control", os.path.join(tmp, "none.sock"), "help"])
    check(r.returncode == 0 and b"attach:" in r.stdout and b"Ctrl-] q" in r.stdout and b"quit:" in r.stdout, r)
    r = run([VELORIN, "ctl", "--control", os.path.join(tmp, "none.sock"), "status"])
    check(r.returncode == 2 and b"no bench at" in r.stderr, r)


class Pty:
    def __init__(self, args):
        master, slave = pty.openpty()
        self.master = master
        self.proc = subprocess.Popen(args, stdin=slave, stdout=slave, stderr=slave, close_fds=True, env=ENV)
        os.close(slave)
        self.out = b""

    def read_until(self, text, timeout=20.0):
        end = time.time() + timeout
        while text not in self.out:
            left = end - time.time()
            check(left > 0, "timed out waiting for %r; got %r" % (text, self.out[-600:]))
            r, _, _ = select.select([self.master], [], [], left)
            if r:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    data = b""
                check(data, "terminal closed waiting for %r; got %r" % (text, self.out[-600:]))
                self.out += data
        i = self.out.index(text) + len(text)
        seen, self.out = self.out[:i], self.out[i:]
        return seen

    def send(self, data):
        os.write(self.master, data)


def attach(tmp):
    flash = os.path.join(tmp, "attach.img")
    sock = flash + ".sock"
    board = subprocess.Popen([VELORIN, "--headless", "--clock", "virtual", "--flash", flash],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=ENV, cwd=tmp)
    try:
        while not os.path.exists(sock):
            check(board.poll() is None, "the board ended early")
            time.sleep(0.05)
        t = Pty([VELORIN, "ctl", "--control", sock, "attach"])
        t.read_until(b"Ctrl-] q detaches")
        t.send(b"x")
        t.read_until(b">>> ")
        t.send(b"y = 6 * 7\rprint(y)\r")
        t.read_until(b"42" + PROMPT)
        # Ctrl-] Ctrl-] sends one Ctrl-]; the line editor ignores it.
        t.send(b"\x1d\x1d\r")
        t.read_until(b">>> ")
        t.send(b"\x1dq")
        t.read_until(b"detached")
        check(t.proc.wait(timeout=10) == 0, "detach exit status")
        r = run([VELORIN, "ctl", "--control", sock, "status"])
        check(r.returncode == 0 and b"power on" in r.stdout, r)

        # Attached again, the board kept its state; piped input gets its
        # answers before the connection closes.
        r = run([VELORIN, "ctl", "--control", sock, "attach"], b"print(y + 1)\r")
        check(r.returncode == 0 and r.stdout == b"print(y + 1)\r\n43" + PROMPT, r)
        run([VELORIN, "ctl", "--control", sock, "power", "off"])
        r = run([VELORIN, "ctl", "--control", sock, "attach"])
        check(r.returncode == 1 and b"the board is off" in r.stderr, r)
    finally:
        run([VELORIN, "ctl", "--control", sock, "quit"])
        board.wait(timeout=10)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        run_and_input(tmp)
        piped_session(tmp)
        lock(tmp)
        ctl_help(tmp)
        attach(tmp)
    print("ok")


if __name__ == "__main__":
    main()
