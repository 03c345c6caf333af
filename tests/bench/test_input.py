"""End-to-end: input() at the prompt reads a line from the console with the
line editor (prompt shown, editing keys, UTF-8 text), Ctrl-C raises
KeyboardInterrupt and Ctrl-D on an empty line EOFError; eval and exec at the
prompt, and `_` holding the last result shown."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402

LEFT = b"\x1b[D"


def exchange(b, send, until, timeout=20.0):
    b.send(send)
    return b.read_until(until, timeout)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp)
        b.read_until(WAIT_TEXT)
        b.send(b"x")
        b.read_until(b">>> ")

        # The prompt is printed, the typed line echoed and returned without
        # its line end; the text is UTF-8.
        seen = exchange(b, b"s = input('who' + '? ')\r", b"who? ")
        check(seen == b"s = input('who' + '? ')\r\nwho? ", seen)
        seen = exchange(b, "Zoë Ø\r".encode(), b">>> ")
        check(seen == "Zoë Ø\r\n>>> ".encode(), seen)
        seen = exchange(b, b"s, len(s)\r", b">>> ")
        check(seen == "s, len(s)\r\n('Zoë Ø', 5)\r\n>>> ".encode(), seen)

        # Editing keys work inside input(); no prompt argument prints none.
        seen = exchange(b, b"t = input()\r", b"t = input()\r\n")
        b.send(b"abd" + LEFT + b"\x7f" + b"c\r")
        b.read_until(b">>> ")
        seen = exchange(b, b"t\r", b">>> ")
        check(seen == b"t\r\n'acd'\r\n>>> ", seen)

        # An empty line is an empty string; a non-str prompt prints as str.
        exchange(b, b"u = input(6 * 7)\r", b"42")
        exchange(b, b"\r", b">>> ")
        seen = exchange(b, b"u\r", b">>> ")
        check(seen == b"u\r\n''\r\n>>> ", seen)

        # Ctrl-C and Ctrl-D on an empty line raise, without a message.
        exchange(b, b"input('=' + '> ')\r", b"=> ")
        seen = exchange(b, b"\x03", b">>> ")
        check(b"KeyboardInterrupt: \r\n>>> " in seen, seen)
        exchange(b, b"input('=' + '> ')\r", b"=> ")
        seen = exchange(b, b"\x04", b">>> ")
        check(b"EOFError: \r\n>>> " in seen, seen)
        seen = exchange(b, b"try:\r", b"... ")
        exchange(b, b"input()\r", b"... ")
        exchange(b, b"\x7fexcept EOFError as e:\r", b"... ")
        exchange(b, b"print('eof', e.args)\r", b"... ")
        exchange(b, b"\x7f\x7f\x7f\x7f\r", b"\r\n")
        seen = exchange(b, b"\x04", b">>> ")
        check(seen.endswith(b"eof ()\r\n>>> "), seen)

        # `_` is the last result the prompt printed; eval and exec share
        # the prompt's namespace.
        exchange(b, b"5\r", b">>> ")
        seen = exchange(b, b"_ + 1\r", b">>> ")
        check(seen == b"_ + 1\r\n6\r\n>>> ", seen)
        exchange(b, b"exec('w = 40')\r", b">>> ")
        seen = exchange(b, b"eval('w + 2')\r", b">>> ")
        check(seen == b"eval('w + 2')\r\n42\r\n>>> ", seen)
        seen = exchange(b, b"exec(compile('w + 3', 'x', 'single'))\r", b">>> ")
        check(seen == b"exec(compile('w + 3', 'x', 'single'))\r\n43\r\n>>> ", seen)
        seen = exchange(b, b"_\r", b">>> ")
        check(seen == b"_\r\n43\r\n>>> ", seen)

        b.send(b"\x1dq")
        b.read_until(b"board off.")
        check(b.proc.wait(timeout=10) == 0, "exit status")
    print("ok")


if __name__ == "__main__":
    main()
