"""End-to-end: Ctrl-C typed on the console interrupts running code with
KeyboardInterrupt at the interpreter's next check, unbounded recursion ends
with a RuntimeError, and the prompt keeps working after both."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402

SANITIZED = os.environ.get("VX_SANITIZED") == "1"


def interrupt(b):
    """Sends Ctrl-C until the program reports the interrupt: a Ctrl-C typed
    before the program starts running is an ordinary byte. A board slower
    to answer than the retries gets more than one; those that arrive after
    the interrupt each give a fresh prompt, so a marker line typed after
    them all is read back before the next step."""
    for _ in range(100):
        b.send(b"\x03")
        try:
            seen = b.read_until(b">>> ", timeout=0.2)
            break
        except AssertionError:
            pass
    else:
        raise AssertionError("no KeyboardInterrupt after Ctrl-C")
    b.send(b"print('mark' + 'er')\r")
    b.read_until(b"\r\nmarker\r\n>>> ")
    return seen


def main():
    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp)
        b.read_until(WAIT_TEXT)
        b.send(b"x")
        b.read_until(b">>> ")

        # An endless loop, then Ctrl-C.
        b.send(b"while True: pass\r")
        b.read_until(b"... ")
        b.send(b"\r")
        seen = interrupt(b)
        check(b"KeyboardInterrupt: \r\n" in seen, "interrupted: %r" % seen)
        check(b"Traceback (most recent call last):\r\n" in seen, "with a traceback: %r" % seen)

        # The same for a loop that calls functions, entered in paste mode.
        b.send(b"\x05")
        b.read_until(b"=== ")
        b.send(b"def spin():\r    while 1:\r        abs(-1)\r\x04")
        b.read_until(b">>> ")
        b.send(b"spin()\r")
        seen = interrupt(b)
        check(b"KeyboardInterrupt" in seen, "interrupted in a function: %r" % seen)

        # Native loops over iterators written in Python, whose __getitem__ or
        # __next__ has no loop of its own: `in` never ends, Ctrl-C ends it.
        b.send(b"\x05")
        b.read_until(b"=== ")
        b.send(b"class Up:\r    def __getitem__(self, i):\r        return i\r"
               b"class Ones:\r    def __iter__(self):\r        return self\r"
               b"    def __next__(self):\r        return 1\r\x04")
        b.read_until(b">>> ")
        for line in (b"-1 in Up()\r", b"2 in Ones()\r"):
            b.send(line)
            seen = interrupt(b)
            check(b"KeyboardInterrupt" in seen, "interrupted %r: %r" % (line, seen))

        # Unbounded recursion.
        b.send(b"def r(n): return r(n + 1)\r")
        b.read_until(b"... ")
        b.send(b"\r")
        b.read_until(b">>> ")
        b.send(b"r(0)\r")
        seen = b.read_until(b">>> ")
        # The machine stack runs out first on the board; sanitizer builds give
        # the threads much larger stacks, so there the Python stack does.
        check(b"RuntimeError: maximum recursion depth exceeded\r\n" in seen or
              (SANITIZED and b"RuntimeError: pystack exhausted\r\n" in seen), "recursion: %r" % seen[-300:])

        # Still working.
        b.send(b"print(sum(range(10)))\r")
        seen = b.read_until(b">>> ")
        check(b"45\r\n" in seen, "the prompt still works: %r" % seen)
        b.send(b"\x1dq")
        b.read_until(b"board off.")
        check(b.proc.wait(timeout=10) == 0, "exit status")
    print("ok")


if __name__ == "__main__":
    main()
