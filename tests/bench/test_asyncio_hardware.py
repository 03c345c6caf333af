"""End-to-end: asyncio on the simulated board's hardware. One task blinks the
LED every 50 ms while another waits for a line on the UART through asyncio's
stream reader (select's poll on the UART); the line comes from the far end of
the UART's pseudo-terminal. The blinking goes on at its pace while the
reader waits, the reader gets the line, and the LED's on and off times in the
bench's transcript keep their pace throughout."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import check  # noqa: E402

VELORIN = sys.argv[1]
ENV = dict(os.environ)
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")

PROGRAM = """
import asyncio, board, digitalio
led = digitalio.DigitalInOut(board.LED)
led.switch_to_output(False)
u = board.UART()
u.timeout = 0
got = []

async def blink():
    n = 0
    # Until the line is in, and then back to off.
    while not got or n % 2:
        led.value = not led.value
        n += 1
        await asyncio.sleep_ms(50)
    return n

async def read():
    r = asyncio.StreamReader(u)
    data = b""
    while not data.endswith(b"\\n"):
        data += await r.read(64)
    got.append(data)

async def main():
    b = asyncio.create_task(blink())
    u.write(b"ready\\n")
    await read()
    print("read", got[0])
    print("blinks", await b)

asyncio.run(main())
"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        prog = os.path.join(tmp, "prog.py")
        with open(prog, "w") as f:
            f.write(PROGRAM)
        tr = os.path.join(tmp, "transcript.txt")
        link = os.path.join(tmp, "uart")
        p = subprocess.Popen([VELORIN, "run", "--clock", "virtual", "--transcript", tr, "--uart-pty", link, prog],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
        end = time.time() + 60
        while not os.path.exists(link):
            check(time.time() < end, "no pseudo-terminal")
            time.sleep(0.01)
        fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
        got = b""
        while not got.endswith(b"ready\n"):
            check(time.time() < end, "no ready: %r" % got)
            got += os.read(fd, 64)
        # The line in two pieces: the reader waits again for the rest.
        os.write(fd, b"hel")
        os.write(fd, b"lo\n")
        out, err = p.communicate(timeout=60)
        os.close(fd)
        check(p.returncode == 0, (out, err))
        lines = out.decode().splitlines()
        check(lines[0] == "read b'hello\\n'", lines)
        blinks = int(lines[1].split()[1])
        check(blinks >= 2 and blinks % 2 == 0, lines)
        leds = []
        with open(tr) as f:
            for line in f:
                _, t, text = line.rstrip("\n").split(" ", 2)
                if text.startswith("led "):
                    leds.append((int(t), text))
        check(len(leds) == blinks, (blinks, len(leds), leds[:4]))
        check([x[1] for x in leds] == ["led USER_LED_D6 on", "led USER_LED_D6 off"] * (blinks // 2), leds[:4])
        # Each period is the 50 ms sleep (in whole milliseconds of 1/1024 s
        # ticks) and the little the loop takes, all along: the reader's wait
        # and wake-up never hold the blinking up.
        gaps = sorted((b[0] - a[0]) / 1e6 for a, b in zip(leds, leds[1:]))
        check(gaps and 49 < gaps[0] and gaps[-1] < 53, "LED gaps %r" % (gaps[:3] + gaps[-3:]))
    print("ok")


if __name__ == "__main__":
    main()
