"""End-to-end: the friendly prompt as a person uses it (line editing, history,
continuation lines with indentation, completion, paste mode, tracebacks), the
raw prompt byte for byte as tools see it, and `velorin exec` against a board
running without a terminal."""
import os
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, VELORIN, check  # noqa: E402

BANNER = b"Halvane Velorin 10.4.0-alpha.2 on 2026-09-16; MIMXRT1170-EVK with mimxrt1176"
LEFT = b"\x1b[D"
UP = b"\x1b[A"


def exchange(b, send, until, timeout=20.0):
    b.send(send)
    return b.read_until(until, timeout)


def friendly(b):
    # Results of expressions are shown, assignments are silent.
    check(exchange(b, b"1+1\r", b">>> ") == b"1+1\r\n2\r\n>>> ", "expression result")
    # Text in UTF-8 is echoed a whole character at a time; a continuation
    # byte no lead byte asked for, a lead byte cut short and bytes that
    # never occur in UTF-8 are dropped, so the line is still valid text.
    seen = exchange(b, b"s = '\xc3\xa9\x80p\xe2\x82q\xff'\r", b">>> ")
    check(seen == "s = 'épq'\r\n>>> ".encode(), seen)
    check(exchange(b, b"len(s)\r", b">>> ").endswith(b"\r\n3\r\n>>> "), "three characters")
    check(exchange(b, b"x = 1\r", b">>> ") == b"x = 1\r\n>>> ", "assignment is silent")

    # A for loop over three lines: the body is indented for us; an edit with
    # the arrow keys fixes a typo; Backspace takes back a whole indent step.
    seen = exchange(b, b"for i in range(3):\r", b"... ")
    check(seen == b"for i in range(3):\r\n... ", seen)
    check(b.read_until(b"    ", 5) == b"    ", "auto-indent")
    b.send(b"print(j * 10)" + LEFT * 6 + b"\x7fi\r")
    seen = b.read_until(b"... ")
    check(seen.endswith(b"\r\n... "), seen)
    b.read_until(b"    ", 5)
    seen = exchange(b, b"\x7f\r", b">>> ")
    check(seen.endswith(b"0\r\n10\r\n20\r\n>>> "), "loop ran: %r" % seen)

    # History: Up recalls the previous line, Enter runs it again.
    seen = exchange(b, UP * 3, b"x = 1")
    seen = exchange(b, b"\r", b">>> ")
    check(exchange(b, b"x\r", b">>> ") == b"x\r\n1\r\n>>> ", "history line ran")

    # Continuation without a keyword: an open bracket, a triple-quoted string.
    exchange(b, b"(1 +\r", b"... ")
    check(exchange(b, b"2)\r", b">>> ").endswith(b"3\r\n>>> "), "bracket continued")
    exchange(b, b"s = '''a\r", b"... ")
    exchange(b, b"b'''\r", b">>> ")
    check(exchange(b, b"s\r", b">>> ").endswith(b"'a\\nb'\r\n>>> "), "triple-quoted string continued")
    # A comment is not an open statement.
    check(exchange(b, b"y = 2  # don't\r", b">>> ") == b"y = 2  # don't\r\n>>> ", "comment ends the line")

    # Tracebacks at the prompt, and the prompt carries on.
    seen = exchange(b, b"1/0\r", b">>> ")
    check(seen == b"1/0\r\nTraceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
          b"ZeroDivisionError: division by zero\r\n>>> ", seen)
    seen = exchange(b, b"x = = 1\r", b">>> ")
    check(b"SyntaxError: invalid syntax\r\n>>> " in seen, seen)

    # Completion: a keyword fragment, then a listing in 16-column slots.
    seen = exchange(b, b"impo\t", b"rt ")
    check(seen == b"impo" + b"rt ", seen)
    b.send(b"\x03")
    b.read_until(b">>> ")
    exchange(b, b"class K:\r", b"... ")
    exchange(b, b"alpha = 1; alpine = 2; beta = 3\r", b"... ")
    exchange(b, b"\x7f\r", b">>> ")
    seen = exchange(b, b"K.al\t", b"K.alp")
    check(seen == b"K.al" + b"p", "common prefix completed: %r" % seen)
    seen = exchange(b, b"\t", b">>> K.alp")
    check(b"\r\nalpha           alpine\r\n>>> K.alp" in seen, "candidates listed: %r" % seen)
    b.send(b"\x03")
    b.read_until(b">>> ")

    # Paste mode: no indentation help, Ctrl-D runs the whole text.
    seen = exchange(b, b"\x05", b"=== ")
    check(seen == b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ", seen)
    b.send(b"def g():\r    return 5\r\rprint(g())\r")
    seen = exchange(b, b"\x04", b">>> ")
    check(seen.endswith(b"\r\n5\r\n>>> "), "paste ran: %r" % seen)

    # Ctrl-B restarts with the banner; Ctrl-D on an empty line soft-reboots.
    seen = exchange(b, b"\x02", b">>> ")
    check(seen == b"\r\n\r\n" + BANNER + b"\r\n>>> ", seen)
    b.send(b"\x04")
    b.read_until(b"soft reboot\r\n")
    seen = b.read_until(WAIT_TEXT)
    check(b"Code done running.\r\n" in seen, seen)

def raw(b):
    b.send(b"k")
    b.read_until(b">>> ")
    seen = exchange(b, b"\x01", b">")
    check(seen == b"\r\nraw REPL; CTRL-B to exit\r\n>", seen)
    # Source, Ctrl-D: OK, the output, 0x04, the (empty) error text, 0x04.
    seen = exchange(b, b"print(1)\x04", b"\x04\x04>")
    check(seen == b"OK1\r\n\x04\x04>", seen)
    seen = exchange(b, b"1/0\x04", b"\x04>")
    check(seen == b"OK\x04Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
          b"ZeroDivisionError: division by zero\r\n\x04>", seen)
    # Raw paste: offered for 'A', declined for anything else.
    b.send(b"\x05B\x01")
    check(b.read_until(b"R\x00>", 5) == b"R\x00>", "raw paste declined for B")
    b.send(b"\x05A\x01")
    check(b.read_until(b"R\x01\x80\x00\x01", 5) == b"R\x01\x80\x00\x01", "raw paste window")
    b.send(b"print('pasted')\x04")
    seen = b.read_until(b"\x04\x04>")
    check(seen == b"\x04pasted\r\n\x04\x04>", seen)
    # Ctrl-D on an empty raw prompt soft-reboots straight back to the raw
    # prompt; Ctrl-B returns to the friendly one.
    seen = exchange(b, b"\x04", b"raw REPL; CTRL-B to exit\r\n>")
    check(seen == b"OK\r\nsoft reboot\r\nraw REPL; CTRL-B to exit\r\n>", seen)
    seen = exchange(b, b"\x02", b">>> ")
    check(seen == b"\r\n\r\n" + BANNER + b"\r\n>>> ", seen)


def exec_headless(tmp):
    flash = os.path.join(tmp, "headless.img")
    sock = os.path.join(tmp, "headless.sock")
    out = open(os.path.join(tmp, "headless.out"), "wb")
    proc = subprocess.Popen([VELORIN, "--headless", "--flash", flash, "--control", sock],
                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, cwd=tmp)
    try:
        for _ in range(200):
            if os.path.exists(sock):
                break
            time.sleep(0.05)
        prog = os.path.join(tmp, "prog.py")
        big = "".join("v%d = %d\n" % (i, i) for i in range(300))  # well past one paste window
        with open(prog, "w") as f:
            f.write(big + "for i in range(3):\n    print('line', i)\nprint(v299)\n")
        r = subprocess.run([VELORIN, "exec", "--control", sock, prog], capture_output=True, timeout=60)
        check(r.returncode == 0 and r.stdout == b"line 0\nline 1\nline 2\n299\n" and r.stderr == b"", r)
        with open(prog, "w") as f:
            f.write("def f():\n    raise ValueError('bad')\nf()\n")
        r = subprocess.run([VELORIN, "exec", "--control", sock, prog], capture_output=True, timeout=60)
        check(r.returncode == 1 and r.stdout == b"", r)
        check(r.stderr == b"Traceback (most recent call last):\n  File \"<stdin>\", line 3, in <module>\n"
              b"  File \"<stdin>\", line 2, in f\nValueError: bad\n", r)
        # A program that never ends is interrupted by the next exec. The
        # next one starts once the first program runs (its line is out).
        with open(prog, "w") as f:
            f.write("print('running')\nwhile True:\n    pass\n")
        hung = subprocess.Popen([VELORIN, "exec", "--control", sock, prog], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        started = b""
        end = time.time() + 60
        while b"running\n" not in started:
            check(time.time() < end and select.select([hung.stdout], [], [], end - time.time())[0],
                  "the first program does not run: %r" % started)
            part = os.read(hung.stdout.fileno(), 100)
            check(part, "the first exec ended: %r" % started)
            started += part
        with open(prog, "w") as f:
            f.write("print('after')\n")
        r = subprocess.run([VELORIN, "exec", "--control", sock, prog], capture_output=True, timeout=60)
        check(r.returncode == 0 and r.stdout == b"after\n", r)
        hung.kill()
        hung.wait()
        hung.stdout.close()
        r = subprocess.run([VELORIN, "exec", "--control", os.path.join(tmp, "none.sock"), prog],
                           capture_output=True, timeout=10)
        check(r.returncode == 2 and b"no board" in r.stderr, r)
    finally:
        subprocess.run([VELORIN, "ctl", "--control", sock, "quit"], capture_output=True, timeout=10)
        proc.wait(timeout=10)
        out.close()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp)
        b.read_until(WAIT_TEXT)
        b.send(b"x")
        seen = b.read_until(b">>> ")
        check(seen.endswith(b"\r\n" + BANNER + b"\r\n>>> "), "banner: %r" % seen)
        friendly(b)
        raw(b)
        b.send(b"\x1dq")
        b.read_until(b"board off.")
        check(b.proc.wait(timeout=10) == 0, "exit status")
        exec_headless(tmp)
    print("ok")


if __name__ == "__main__":
    main()
