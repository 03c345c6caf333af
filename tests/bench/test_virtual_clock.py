"""End-to-end: a board on the virtual clock sleeps while nothing happens and
wakes for console input from every source: the terminal (lines typed real
seconds apart, keys typed while a program is busy), the control socket
(`ctl console`) and `velorin exec` against a headless board."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, VELORIN, check  # noqa: E402

HANG = b"the board hung"


def exchange(b, send, until, timeout=20.0):
    b.send(send)
    return b.read_until(until, timeout)


def klog_clean(path):
    with open(path) as f:
        klog = f.read()
    return "FATAL" not in klog, klog


def terminal(tmp):
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    # The gaps are real time in which the board has nothing to do: it must
    # sleep through them, not give up.
    time.sleep(1.0)
    b.send(b"x")
    b.read_until(b">>> ")
    for i in range(3):
        time.sleep(1.0)
        seen = exchange(b, b"print(%d * 11)\r" % i, b">>> ")
        check(seen == b"print(%d * 11)\r\n%d\r\n>>> " % (i, i * 11), seen)

    # A key typed while a program is busy reaches it (Ctrl-C interrupts),
    # and a line typed while a statement runs waits for the next prompt.
    exchange(b, b"while True: pass\r", b"... ")
    b.send(b"\r")
    time.sleep(1.0)
    b.send(b"\x03")
    seen = b.read_until(b">>> ")
    check(b"KeyboardInterrupt" in seen, seen)
    b.send(b"sum(range(200000))\r")
    time.sleep(0.2)
    b.send(b"7 * 6\r")
    seen = b.read_until(b"42\r\n>>> ")
    check(b"19999900000\r\n" in seen, seen)

    # Console input through the control socket wakes it too.
    time.sleep(1.0)
    b.ctl("console", "print('ctl')\\r")
    seen = b.read_until(b">>> ")
    check(seen.endswith(b"ctl\r\n>>> "), seen)

    b.send(b"\x1dq")
    seen = b.read_until(b"board off.")
    check(HANG not in seen and HANG not in b.out, seen)
    check(b.proc.wait(timeout=10) == 0, "exit status")
    ok, klog = klog_clean(b.klog)
    check(ok, klog)


def exec_headless(tmp):
    flash = os.path.join(tmp, "headless.img")
    sock = os.path.join(tmp, "headless.sock")
    klog = os.path.join(tmp, "headless.log")
    with open(os.path.join(tmp, "headless.out"), "wb") as out:
        proc = subprocess.Popen([VELORIN, "--headless", "--clock", "virtual", "--flash", flash, "--control", sock,
                                 "--kernel-log", klog], stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    try:
        prog = os.path.join(tmp, "prog.py")
        with open(prog, "w") as f:
            f.write("print('sum', sum(range(10)))\n")
        while not os.path.exists(sock):
            check(proc.poll() is None, "the headless board ended early")
            time.sleep(0.05)
        for _ in range(2):
            r = subprocess.run([VELORIN, "exec", "--control", sock, prog], capture_output=True, timeout=60)
            check(r.returncode == 0 and r.stdout == b"sum 45\n", r)
            time.sleep(1.0)
        check(proc.poll() is None, "the board is still on")
        r = subprocess.run([VELORIN, "ctl", "--control", sock, "status"], capture_output=True, timeout=10)
        check(r.returncode == 0 and b"power on" in r.stdout, r)
    finally:
        subprocess.run([VELORIN, "ctl", "--control", sock, "quit"], capture_output=True, timeout=10)
        proc.wait(timeout=10)
    with open(os.path.join(tmp, "headless.out"), "rb") as f:
        shown = f.read()
    check(HANG not in shown, shown)
    ok, text = klog_clean(klog)
    check(ok, text)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        terminal(tmp)
        exec_headless(tmp)
    print("ok")


if __name__ == "__main__":
    main()
