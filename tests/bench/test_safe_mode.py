"""End-to-end in virtual time: safe mode. BOOT held through the start-up
window gives the solid yellow LED, safe mode with its explanation, no
program and the yellow blinks; one reset later the board starts normally.
Every reason a saved-word request can carry shows its exact explanation, as
do the reasons the bench can cause (brown-out and watchdog resets, a hard
fault, RAM too full for the heap); failing again in safe mode halts. The
window's length comes from the settings file."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402
from test_velordisk import put_file  # noqa: E402

YELLOW = 0x303000
SAFE_HEAD = (b"\x1b[2K\x1b[0GAuto-reload is off.\r\nRunning in safe mode! Not running saved code.\r\n"
             b"\r\nYou are in safe mode because:\r\n")
SAFE_TAIL = b"\r\nPress reset to exit safe mode.\r\n\r\n" + WAIT_TEXT
CRASH = b"Velorin core code crashed hard. Whoops!\r\n"
REPORT = b"\r\nPlease file an issue with your program at https://halvane.org/velorin/issues."

# Reason: (crash, text).
REASONS = {
    1: (False, b"Power dipped. Make sure you are providing enough power."),
    2: (True, b"Failed to write internal flash."),
    3: (True, b"Heap allocation when VM not running."),
    4: (True, b"Hard fault: memory access or instruction error."),
    5: (True, b"Interrupt error."),
    6: (True, b"Unknown reason."),
    7: (True, b"NLR jump failed. Likely memory corruption."),
    8: (False, b"VELORDISK drive could not be found or created."),
    9: (True, b"Unable to allocate to the heap."),
    10: (False, b"The `microcontroller` module was used to boot into safe mode."),
    11: (True, b"Unknown reason."),
    12: (True, b"Third-party firmware fatal error."),
    13: (False, b"Stack overflow. Increase stack size."),
    14: (False, b"Boot device must be first (interface #0)."),
    15: (False, b"USB devices need more endpoints than are available."),
    16: (False, b"USB devices specify too many interface names."),
    17: (False, b"You pressed the BOOT button at start up"),
    18: (False, b"Internal watchdog timer expired."),
    40: (True, b"Unknown reason."),
}


def explanation(reason):
    crash, text = REASONS[reason]
    if crash:
        return SAFE_HEAD + CRASH + text + REPORT + SAFE_TAIL
    return SAFE_HEAD + text + SAFE_TAIL


def led(b, boot):
    """The LED timeline of one start: (time in ms, colour) pairs."""
    out = []
    for line in b.ctl("led").splitlines():
        start, t_ns, colour = line.split()
        if int(start) == boot:
            out.append((int(t_ns) / 1e6, int(colour, 16)))
    return out


def led_until(b, boot, count, timeout=20.0):
    """Waits until the start's timeline holds count changes."""
    end = time.time() + timeout
    while True:
        events = led(b, boot)
        if len(events) >= count:
            return events
        check(time.time() < end, "LED timeline of start %d: %r" % (boot, events))
        time.sleep(0.05)


def near(a, b, slack=5.0):
    return abs(a - b) <= slack


def check_blinks(events, colour, blinks):
    """events begins with the wait's blink pattern: blinks lit periods of
    100 ms every 400 ms, then dark until 5000 ms after the last period
    ends, when the pattern starts again."""
    t0 = events[0][0]
    want = []
    for k in range(blinks):
        want += [(t0 + 400 * k, colour), (t0 + 400 * k + 100, 0)]
    want.append((t0 + 400 * blinks + 5000, colour))
    got = events[:len(want)]
    check(len(got) == len(want) and all(near(g[0], w[0]) and g[1] == w[1] for g, w in zip(got, want)),
          "blink pattern: got %r, want %r" % (got, want))


def boot_button(tmp):
    b = Board(tmp, "--clock", "virtual")
    seen = b.read_until(WAIT_TEXT)
    check(b"code.py output:" in seen, seen)
    b.ctl("boot", "press")
    b.ctl("reset")
    seen = b.read_until(WAIT_TEXT)
    check(seen.endswith(explanation(17)) and b"output:" not in seen, seen)
    b.ctl("boot", "release")
    # The window's request is gone: the reset the message asks for ends it.
    check(b.ctl("saved-word").strip() == "0x00000000", b.ctl("saved-word"))
    b.ctl("advance", "7000")
    events = led_until(b, 2, 9)
    # Yellow from the start of the window, solid for a second once BOOT was
    # seen, then the wait's three yellow blinks.
    check(events[0][1] == YELLOW and events[0][0] < 5, events)
    check(events[1][1] == 0 and near(events[1][0], 1000 + events[0][0], 5), events)
    check_blinks(events[2:], YELLOW, 3)
    b.ctl("reset")
    seen = b.read_until(WAIT_TEXT)
    check(b"code.py output:\r\nHello World!" in seen and b"safe mode" not in seen, seen)

    # A reset during the window (the request it leaves) starts in safe mode
    # as well; a request with no reason is none.
    b.ctl("saved-word", "0xad0011af")
    b.ctl("reset")
    seen = b.read_until(WAIT_TEXT)
    check(seen.endswith(explanation(17)), seen)
    check(b.ctl("saved-word").strip() == "0xad0000af", "the request is consumed")
    b.ctl("reset")
    seen = b.read_until(WAIT_TEXT)
    check(b"code.py output:" in seen, seen)

    # The Ctrl-] s key does the same from the terminal.
    b.send(b"\x1ds")
    seen = b.read_until(WAIT_TEXT)
    check(seen.endswith(explanation(17)), seen)
    b.ctl("quit")
    b.proc.wait(timeout=10)


def every_reason(tmp):
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    for reason in sorted(REASONS):
        b.ctl("saved-word", "0x%08x" % (0xAD0000AF | reason << 8))
        b.ctl("reset")
        seen = b.read_until(WAIT_TEXT)
        check(seen.endswith(explanation(reason)), (reason, seen))

    # The reasons the bench causes.
    b.ctl("fault", "brownout")
    check(b.read_until(WAIT_TEXT).endswith(explanation(1)), "brown-out")
    b.ctl("fault", "watchdog")
    check(b.read_until(WAIT_TEXT).endswith(explanation(18)), "watchdog")
    b.ctl("reset")
    b.read_until(WAIT_TEXT)
    b.send(b"\r")
    b.read_until(b">>> ")
    b.send(b"while True: pass\r\r")
    b.read_until(b"... \r\n")
    b.ctl("fault", "hard-fault")
    check(b.read_until(WAIT_TEXT).endswith(explanation(4)), "hard fault")
    # microcontroller.reset() after asking for safe mode; an unbalanced
    # enable_interrupts().
    b.ctl("reset")
    b.read_until(WAIT_TEXT)
    b.send(b"\r")
    b.read_until(b">>> ")
    for line in (b"import microcontroller", b"microcontroller.on_next_reset(microcontroller.RunMode.SAFE_MODE)"):
        b.send(line + b"\r")
        b.read_until(b">>> ")
    b.send(b"microcontroller.reset()\r")
    check(b.read_until(WAIT_TEXT).endswith(explanation(10)), "programmatic")
    b.send(b"\r")
    b.read_until(b">>> ")
    b.send(b"import microcontroller; print(microcontroller.cpu.reset_reason)\r")
    seen = b.read_until(b">>> ")
    check(b"microcontroller.ResetReason.SOFTWARE\r\n" in seen, seen)
    b.ctl("reset")
    check(b"code.py output:" in b.read_until(WAIT_TEXT), "normal again")
    b.send(b"\r")
    b.read_until(b">>> ")
    b.send(b"import microcontroller; microcontroller.enable_interrupts()\r")
    check(b.read_until(WAIT_TEXT).endswith(explanation(5)), "interrupt error")

    b.ctl("fault", "ram-full")
    b.ctl("reset")
    check(b.read_until(WAIT_TEXT).endswith(explanation(9)), "heap exhausted at start")
    # The prompt works in that safe mode.
    b.send(b"\r")
    b.read_until(b">>> ")
    b.send(b"print(6 * 7)\r")
    b.read_until(b"42\r\n>>> ")

    # Still no room at the next start: entering the prompt fails again in
    # safe mode, which halts instead of resetting for ever.
    b.ctl("fault", "ram-full", "2")
    b.ctl("reset")
    check(b.read_until(WAIT_TEXT).endswith(explanation(9)), "heap exhausted twice")
    boots = b.status()["boots"]
    b.send(b"\r")
    end = time.time() + 20
    while b"Current safe mode: 9" not in open(b.klog, "rb").read():
        check(time.time() < end, "no halt report")
        time.sleep(0.05)
    klog = open(b.klog, "rb").read()
    check(b"Already in safe mode\nReason: 9\nCurrent safe mode: 9\n" in klog, klog[-400:])
    check(b.status()["boots"] == boots, "halted, not reset")
    b.ctl("quit")
    b.proc.wait(timeout=10)


def window_lengths(tmp):
    """VELORDISK_SAFE_MODE_DELAY: 0 skips the window, 2.5 makes it 2500 ms,
    a negative value or nan gives 1000 ms."""
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    b.ctl("quit")
    b.proc.wait(timeout=10)
    img = os.path.join(tmp, "disk.img")
    for value, length in ((b"0", 0), (b"2.5", 2500), (b"-1", 1000), (b"nan", 1000)):
        put_file(img, "/settings.toml", b"VELORDISK_SAFE_MODE_DELAY = " + value + b"\n")
        b = Board(tmp, "--clock", "virtual")
        b.read_until(WAIT_TEXT)
        # The window's events come before the program's green blink (whose
        # end may be in the timeline already: on the USB console the wait's
        # text arrives once the host has enumerated the board).
        events = led(b, 1)
        green = [t for t, c in events if c == 0x003000]
        window = [e for e in events if e[0] < min([5000] + green)]
        b.ctl("quit")
        b.proc.wait(timeout=10)
        if length == 0:
            check(window == [], (value, events))
            continue
        yellow = [t for t, c in window if c == YELLOW]
        # Yellow for the first 125 ms of every 250 ms until the window ends.
        check(len(yellow) == length // 250 and near(yellow[-1], length - 250, 3), (value, window))
        off = window[-1]
        check(off[1] == 0 and near(off[0], length - 125, 3), (value, window))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        boot_button(tmp)
    with tempfile.TemporaryDirectory() as tmp:
        every_reason(tmp)
    with tempfile.TemporaryDirectory() as tmp:
        window_lengths(tmp)
    print("ok")


if __name__ == "__main__":
    main()
