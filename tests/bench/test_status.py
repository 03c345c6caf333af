"""End-to-end in virtual time: what a user sees around a program. The LED
blinks the result after a run (red twice for an error, green once for a
clean end; brightness 0 keeps it dark) with its timings; the status bar is
the terminal's title before, during and after a run and at the prompt, and
is not sent with supervisor.status_bar.console off; boot.py's output kept in
boot_out.txt is capped with the truncation notice; the settings file sizes
the heap and reports a bad value."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402
from test_safe_mode import check_blinks, led, led_until  # noqa: E402
from test_velordisk import put_file, read_file  # noqa: E402

RED, GREEN, WHITE = 0x300000, 0x003000, 0x303030


def title(status):
    return b"\x1b]0;\xf0\x9f\x90\x8d" + status + b" | 10.4.0-alpha.2\x1b\\"


def fresh(tmp):
    """A drive from a first boot; returns its image."""
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    b.ctl("quit")
    b.proc.wait(timeout=10)
    return os.path.join(tmp, "disk.img")


def boot(tmp, **kwargs):
    b = Board(tmp, "--clock", "virtual", **kwargs)
    return b, b.read_until(WAIT_TEXT)


def stop(b):
    b.ctl("quit")
    b.proc.wait(timeout=10)


def after_window(events):
    """The events after the start-up window's yellow blinks."""
    i = max(k for k, e in enumerate(events) if e[1] == 0x303000) + 1
    return events[i + 1:] if i < len(events) and events[i][1] == 0 else events[i:]


def led_patterns(tmp):
    img = fresh(tmp)
    put_file(img, "/code.py", b"print('fails')\nraise ValueError('bad')\n")
    b, seen = boot(tmp)
    check(b"ValueError: bad" in seen, seen)
    b.ctl("advance", "6000")
    events = after_window(led_until(b, 1, 8 + 5))
    check_blinks(events, RED, 2)
    stop(b)

    put_file(img, "/code.py", b"print('fine')\n")
    b, seen = boot(tmp)
    b.ctl("advance", "6000")
    events = after_window(led_until(b, 1, 8 + 3))
    check_blinks(events, GREEN, 1)
    # The prompt flashes white as it starts; leaving it darkens the LED.
    b.send(b"\r")
    b.read_until(b">>> ")
    b.send(b"\x04")
    b.read_until(WAIT_TEXT)
    colours = [c for _, c in led(b, 1)]
    check(WHITE in colours, colours)
    stop(b)

    # Brightness 0 (it stays for the rest of the uptime) keeps it dark.
    put_file(img, "/code.py", b"import supervisor\nsupervisor.runtime.rgb_status_brightness = 0\n")
    b, seen = boot(tmp)
    b.ctl("advance", "12000")
    b.send(b"\r")
    b.read_until(b">>> ")
    events = after_window(led(b, 1))
    check(all(c == 0 for _, c in events), events)
    stop(b)


def status_bar(tmp):
    img = fresh(tmp)
    put_file(img, "/code.py", b"print('one')\nx = 1\nraise ValueError('two')\n")
    b, seen = boot(tmp, keep_titles=True)
    check(title(b"code.py") + b"one\r\n" in seen, seen)
    check(seen.endswith(title(b"3@code.py ValueError") + b"\r\nCode done running.\r\n"
                        b"\x1b[2K\x1b[0GAuto-reload is on. Simply save files over USB to run them or enter REPL "
                        b"to disable.\r\n\r\n" + WAIT_TEXT), seen)
    b.send(b"\r")
    seen = b.read_until(b">>> ")
    check(seen.startswith(title(b"REPL")), seen)
    # The last run's traceback is kept for the prompt.
    b.send(b"import supervisor; print(supervisor.get_previous_traceback())\r")
    seen = b.read_until(b">>> ")
    check(b'Traceback (most recent call last):\r\n  File "code.py", line 3, in <module>\r\nValueError: two\r\n'
          in seen, seen)
    # The raw prompt holds the status bar back; the friendly one it left
    # says "Done".
    b.send(b"\x01")
    seen = b.read_until(b"raw REPL; CTRL-B to exit\r\n>")
    check(seen == b"\r\n" + title(b"Done") + b"raw REPL; CTRL-B to exit\r\n>", seen)
    b.send(b"print(3)\x04")
    seen = b.read_until(b"\x04>")
    check(seen == b"OK3\r\n\x04\x04>", seen)
    b.send(b"\x02")
    seen = b.read_until(b">>> ")
    check(title(b"REPL") in seen, seen)
    b.send(b"\x04")
    seen = b.read_until(WAIT_TEXT)
    check(title(b"Done") + b"soft reboot\r\n" in seen and title(b"code.py") in seen, seen)
    stop(b)

    # Switched off: the old title is cleared once, then nothing more.
    put_file(img, "/code.py", b"import supervisor\nprint('a')\nsupervisor.status_bar.console = False\n"
             b"supervisor.status_bar.console = False\nprint('b')\n")
    b, seen = boot(tmp, keep_titles=True)
    check(title(b"code.py") + b"a\r\n\x1b]0;\x1b\\b\r\n" in seen, seen)
    tail = seen[seen.index(b"b\r\n"):]
    check(b"\x1b]0;" not in tail, seen)
    b.send(b"\r")
    seen = b.read_until(b">>> ")
    check(b"\x1b]0;" not in seen, seen)
    stop(b)


def boot_output_cap(tmp):
    img = fresh(tmp)
    put_file(img, "/boot.py", b"print('x' * 1000)\n")
    b, seen = boot(tmp)
    stop(b)
    text = read_file(img, "/boot_out.txt")
    check(len(text) == 512 and text.endswith(b"x[truncated due to length]\n"), (len(text), text[-60:]))
    check(b"boot.py output:\r\nxxx" in text, text)


def heap_settings(tmp):
    img = fresh(tmp)
    put_file(img, "/code.py", b"import gc\nprint('heap', gc.mem_free() + gc.mem_alloc())\n")

    def heap(settings):
        put_file(img, "/settings.toml", settings)
        b, seen = boot(tmp)
        stop(b)
        line = seen[seen.index(b"heap "):]
        return seen, int(line[5:line.index(b"\r")])

    _, default = heap(b"")
    _, bigger = heap(b"# the pass's heap\n\nVELORDISK_HEAP_START_SIZE = 0x49000\n")
    # The first area is the setting's size; what the program's start grows
    # it by comes on top, as for the default.
    check(abs((bigger - default) - (0x49000 - 8192)) < 0.05 * 0x49000, (default, bigger))
    for ignored in (b"VELORDISK_HEAP_START_SIZE = 0\n", b"VELORDISK_HEAP_START_SIZE = -5\n",
                    b"VELORDISK_HEAP_START_SIZE = 999999999\n"):
        check(heap(ignored)[1] == default, ignored)
    for bad in (b'"8192"', b"8k", b"99999999999", b"0x"):
        seen, size = heap(b"VELORDISK_HEAP_START_SIZE = " + bad + b"\n")
        check(size == default, (bad, size))
        check(b"An error occurred while retrieving 'VELORDISK_HEAP_START_SIZE':\r\nInvalid format\r\n" in seen,
              (bad, seen))
    seen, size = heap(b"VELORDISK_HEAP_START_SIZE = 12345678901234567\n")
    check(b"An error occurred while retrieving 'VELORDISK_HEAP_START_SIZE':\r\nInternal error\r\n" in seen, seen)


def console(tmp):
    """sys.stdin reads what is typed (CR as LF); Ctrl-C while code runs drops
    the bytes typed before it; a board waiting for a key does not run its
    clock ahead of real time (it would blink thousands of times a second),
    and a line typed after a pause at the prompt wakes it."""
    fresh(tmp)
    b, seen = boot(tmp)
    time.sleep(1.0)
    events = led(b, 1)
    check(len(events) < 40, "the idle board's clock ran away: %d LED changes" % len(events))
    b.send(b"\r")
    b.read_until(b">>> ")
    b.send(b"import sys; line = sys.stdin.readline(); print(repr(line), repr(sys.stdin.read(2)))\r")
    b.read_until(b"\r\n")
    b.send(b"typed\rab")
    seen = b.read_until(b">>> ")
    check(seen == b"'typed\\n' 'ab'\r\n>>> ", seen)
    b.send(b"while True: pass\r")
    b.read_until(b"... ")
    b.send(b"\r")
    b.read_until(b"\r\n")
    b.send(b"lost\x03")
    seen = b.read_until(b">>> ")
    check(b"KeyboardInterrupt" in seen, seen)
    b.send(b"print(6 * 7)\r")
    seen = b.read_until(b">>> ")
    check(seen == b"print(6 * 7)\r\n42\r\n>>> ", seen)
    # A pause of several seconds at the prompt: the board sleeps through it
    # and the next line wakes it.
    time.sleep(3.0)
    b.send(b"print(6 * 8)\r")
    seen = b.read_until(b">>> ")
    check(seen == b"print(6 * 8)\r\n48\r\n>>> ", seen)
    stop(b)


def main():
    for scenario in (led_patterns, status_bar, boot_output_cap, heap_settings, console):
        with tempfile.TemporaryDirectory() as tmp:
            scenario(tmp)
    print("ok")


if __name__ == "__main__":
    main()
