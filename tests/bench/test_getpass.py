"""End-to-end: getpass() at the prompt shows its prompt and reads a line from
the console without echoing it; Backspace deletes whole characters (also
multi-byte UTF-8 ones); Ctrl-C raises KeyboardInterrupt and Ctrl-D on an
empty line EOFError; a stream argument takes the prompt instead of the
console."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402


def exchange(b, send, until):
    b.send(send)
    return b.read_until(until)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp)
        b.read_until(WAIT_TEXT)
        b.send(b"x")
        b.read_until(b">>> ")
        exchange(b, b"import getpass\r", b">>> ")

        # "ab", Backspace, "c", Enter: nothing echoed but the line end.
        seen = exchange(b, b"p = getpass.getpass()\r", b"Password: ")
        check(seen == b"p = getpass.getpass()\r\nPassword: ", seen)
        seen = exchange(b, b"ab\x7fc\r", b">>> ")
        check(seen == b"\r\n>>> ", seen)
        seen = exchange(b, b"p\r", b">>> ")
        check(seen == b"p\r\n'ac'\r\n>>> ", seen)

        # Backspace (either code) takes whole UTF-8 characters; other
        # control bytes are ignored; Backspace on an empty line does nothing.
        exchange(b, b"q = getpass.getpass('PIN: ')\r", b"\r\nPIN: ")
        seen = exchange(b, "\x7fxé€\x7f\x08y\x01\x1b\tz🙂\r".encode(), b">>> ")
        check(seen == b"\r\n>>> ", seen)
        seen = exchange(b, b"q, len(q)\r", b">>> ")
        check(seen == "q, len(q)\r\n('xyz🙂', 4)\r\n>>> ".encode(), seen)

        # A stray continuation byte is one byte to delete, not a character
        # with the one before it.
        exchange(b, b"t = getpass.getpass()\r", b"Password: ")
        exchange(b, b"a\x80\x7fb\r", b">>> ")
        seen = exchange(b, b"t\r", b">>> ")
        check(seen == b"t\r\n'ab'\r\n>>> ", seen)

        # Ctrl-C raises at once; Ctrl-D raises only on an empty line.
        exchange(b, b"getpass.getpass()\r", b"Password: ")
        seen = exchange(b, b"ab\x03", b">>> ")
        check(b"KeyboardInterrupt: \r\n>>> " in seen, seen)
        exchange(b, b"getpass.getpass()\r", b"Password: ")
        seen = exchange(b, b"\x04", b">>> ")
        check(b"EOFError: \r\n>>> " in seen, seen)
        exchange(b, b"r = getpass.getpass()\r", b"Password: ")
        exchange(b, b"k\x04\r", b">>> ")
        seen = exchange(b, b"r\r", b">>> ")
        check(seen == b"r\r\n'k'\r\n>>> ", seen)

        # With a stream, the prompt goes there and not to the console.
        # (An in-memory stream: the drive is the USB host's to write.)
        exchange(b, b"import io; f = io.StringIO()\r", b">>> ")
        seen = exchange(b, b"s = getpass.getpass('secret? ', f)\r", b"f)\r\n")
        seen = exchange(b, b"42\r", b">>> ")
        check(seen == b"\r\n>>> ", seen)
        seen = exchange(b, b"s, f.getvalue()\r", b">>> ")
        check(seen == b"s, f.getvalue()\r\n('42', 'secret? ')\r\n>>> ", seen)
        seen = exchange(b, b"getpass.getpass(5)\r", b">>> ")
        check(b"TypeError: prompt must be of type str, not int\r\n" in seen, seen)

        b.send(b"\x1dq")
        b.read_until(b"board off.")
        check(b.proc.wait(timeout=10) == 0, "exit status")
    print("ok")


if __name__ == "__main__":
    main()
