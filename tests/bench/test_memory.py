"""End-to-end: exhausting the heap at the prompt raises MemoryError, which is
printed; with memory released the prompt goes on, and with the heap left
full a soft reboot brings back a working prompt."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402

FILL = (b"def fill():\r    hold = []\r    n = 4096\r    while n:\r        try:\r"
        b"            while True:\r                hold = [hold, bytearray(n)]\r"
        b"        except MemoryError:\r            n //= 2\r    return hold\r")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp)
        b.read_until(WAIT_TEXT)
        b.send(b"x")
        b.read_until(b">>> ")

        # Running out while holding everything, then letting go.
        b.send(b"x = []\r")
        b.read_until(b">>> ")
        b.send(b"while True: x.append(bytearray(1000))\r")
        b.read_until(b"... ")
        b.send(b"\r")
        seen = b.read_until(b">>> ", timeout=60)
        check(b"Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
              b"MemoryError: memory allocation failed, allocating 1000 bytes\r\n" in seen, "first failure: %r" % seen)
        b.send(b"x = None\r")
        b.read_until(b">>> ")
        b.send(b"print(sum(range(10)))\r")
        seen = b.read_until(b">>> ")
        check(b"45\r\n" in seen, "works once memory is released: %r" % seen)

        # Filled to the last block: the exception still prints (perhaps
        # without its message), and so does every later line the compiler
        # cannot find room for.
        b.send(b"\x05")
        b.read_until(b"=== ")
        b.send(FILL + b"h = None\r\x04")
        b.read_until(b">>> ")
        b.send(b"h = fill(); raise ValueError('full')\r")
        seen = b.read_until(b">>> ", timeout=60)
        check(b"ValueError: " in seen, "an exception with the heap full: %r" % seen)
        b.send(b"1 + 1\r")
        seen = b.read_until(b">>> ")
        check(b"MemoryError: " in seen or b"2\r\n" in seen, "the prompt answers: %r" % seen)

        # A soft reboot gives a fresh heap.
        b.send(b"\x04")
        b.read_until(WAIT_TEXT)
        b.send(b"x")
        b.read_until(b">>> ")
        b.send(b"print(sum(range(10)))\r")
        seen = b.read_until(b">>> ")
        check(b"45\r\n" in seen, "the prompt works after the reboot: %r" % seen)
        b.send(b"\x1dq")
        b.read_until(b"board off.")
        check(b.proc.wait(timeout=10) == 0, "exit status")
    print("ok")


if __name__ == "__main__":
    main()
