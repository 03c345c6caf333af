"""End-to-end: programs on the simulated board against the bench's wires and
parts (--bench files of commands on the board's clock, --transcript of what
the wires did): a button with a pull-up, open drain against an external
pull-up, an LED's on and off times, I2C chips (scan, byte-exact transfers,
NAK, measurement delay, clock-stretch timeout, a held bus), SPI on the test
board, an encoder with contact bounce, the UART echoing through its
pseudo-terminal at two baud rates; and on a running board: pins freed
between passes, EEPROM contents kept over a reset, Ctrl-C ending a UART
read that waits for ever and an SPI transfer."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, WAIT_TEXT, check  # noqa: E402

VELORIN = sys.argv[1]
ENV = dict(os.environ)
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def transcript(path, *kinds):
    """[(time_ns, text)] of the transcript lines of those kinds."""
    out = []
    with open(path) as f:
        for line in f:
            _, t, text = line.rstrip("\n").split(" ", 2)
            if not kinds or text.split(" ")[0] in kinds:
                out.append((int(t), text))
    return out


def run(tmp, program, bench="", board="evk", extra=(), wait=True):
    prog = os.path.join(tmp, "prog.py")
    write(prog, program)
    write(os.path.join(tmp, "bench.txt"), bench)
    tr = os.path.join(tmp, "transcript.txt")
    args = [VELORIN, "run", "--clock", "virtual", "--board", board, "--bench", os.path.join(tmp, "bench.txt"),
            "--transcript", tr, *extra, prog]
    if not wait:
        return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    p = subprocess.run(args, capture_output=True, timeout=120, env=ENV)
    check(p.returncode == 0, "program failed: %r %r" % (p.stdout, p.stderr))
    return p.stdout.decode(), tr


def test_pins(tmp):
    # The button (board.BUTTON, a switch to ground) with the pull-up reads
    # pressed (False) while the bench holds it down.
    out, tr = run(tmp, """
import board, time
from digitalio import DigitalInOut, Pull
b = DigitalInOut(board.BUTTON)
print(b.value)
b.switch_to_input(pull=Pull.UP)
seen = [b.value]
while len(seen) < 3:
    if b.value != seen[-1]:
        seen.append(b.value)
    time.sleep(0.001)
print(seen)
""", "at 20ms button BUTTON press\nat 50ms button BUTTON release\n")
    check(out == "False\n[True, False, True]\n", out)
    pins = [x for x in transcript(tr, "pin") if x[1].startswith("pin USER_SW7")]
    check([x[1] for x in pins] == ["pin USER_SW7 1", "pin USER_SW7 0", "pin USER_SW7 1"], pins)
    check(pins[1][0] == 20000000 and pins[2][0] == 50000000, pins)

    # Open drain against the bench's pull-up: released reads high, driven
    # reads low; an output held at the other level by the bench still reads
    # what was written (the short is in the transcript).
    out, tr = run(tmp, """
import board
from digitalio import DigitalInOut, DriveMode
d = DigitalInOut(board.D9)
d.switch_to_output(value=True, drive_mode=DriveMode.OPEN_DRAIN)
d.value = False
d.value = True
d.drive_mode = DriveMode.PUSH_PULL
h = DigitalInOut(board.D8)
h.switch_to_output(True)
print(h.value)
""", "pin D9 pull-up\npin D8 low\n")
    check(out == "True\n", out)
    check([x[1] for x in transcript(tr, "pin", "short")] ==
          ["pin D9 1", "pin D9 0", "pin D9 1", "short D8"], transcript(tr))

    # The LED's on and off times.
    out, tr = run(tmp, """
import board, time
from digitalio import DigitalInOut
led = DigitalInOut(board.LED)
led.switch_to_output()
for on, off in ((0.25, 0.1), (0.05, 0.5)):
    led.value = True
    time.sleep(on)
    led.value = False
    time.sleep(off)
""")
    leds = transcript(tr, "led")
    check([x[1] for x in leds] == ["led USER_LED_D6 on", "led USER_LED_D6 off"] * 2, leds)
    spans = [(leds[i + 1][0] - leds[i][0]) / 1e6 for i in range(3)]
    for got, want in zip(spans, (250, 100, 50)):
        check(abs(got - want) < 1.5, "LED times %r" % spans)


REGS = """# a register chip
size 16
0x00 = 0x5a 0x01
0x08 = 1 2 3 4
readonly 0x00-0x01
"""


def test_i2c(tmp):
    write(os.path.join(tmp, "regs.txt"), REGS)
    bench = ("i2c add 0x50 eeprom size=4096 page=32\n"
             "i2c add 0x44 thsensor temp=21.25 humidity=40\n"
             "i2c add 0x1d regfile file=%s\n"
             "i2c add 0x68 eeprom size=256 stretch_ns=30000000\n" % os.path.join(tmp, "regs.txt"))
    out, tr = run(tmp, """
import board, time
from halvane_bus_device.i2c_device import I2CDevice
i2c = board.I2C()
while not i2c.try_lock():
    pass
print([hex(a) for a in i2c.scan()])
# Register file: write-then-read; the read-only registers keep their value.
i2c.writeto(0x1d, bytes([0x00, 0xff, 0xff, 0x77]))
got = bytearray(4)
i2c.writeto_then_readfrom(0x1d, bytes([0x00]), got)
print(got.hex())
i2c.writeto_then_readfrom(0x1d, b"\\x08", got, in_end=3)
print(got.hex())
# EEPROM: a page write (wrapping in its page), then acknowledge polling
# until its write cycle ends.
i2c.writeto(0x50, bytes([0x01, 0xf0]) + bytes(range(40)))
polls = 0
while True:
    try:
        i2c.writeto(0x50, b"\\x01\\xf0")
        break
    except OSError as e:
        polls += 1
print("busy", polls > 0)
buf = bytearray(34)
i2c.readfrom_into(0x50, buf)
print(buf.hex())
# Sensor: reading before the measurement ends is not acknowledged.
i2c.writeto(0x44, b"\\xfd")
try:
    i2c.readfrom_into(0x44, bytearray(6))
except OSError as e:
    print("early", e.args[0])
time.sleep(0.01)
m = bytearray(6)
i2c.readfrom_into(0x44, m)
t = -45 + 175 * ((m[0] << 8) | m[1]) / 65535
rh = -6 + 125 * ((m[3] << 8) | m[4]) / 65535
print("%.2f %.2f" % (t, rh))
for addr, data in ((0x22, b"x"), (0x68, b"x")):
    try:
        i2c.writeto(addr, data)
    except OSError as e:
        print(hex(addr), e.args[0])
i2c.unlock()
with I2CDevice(i2c, 0x1d) as dev:
    dev.write_then_readinto(b"\\x09", got, in_end=2)
print(got[:2].hex())
""", bench)
    check(out.splitlines() == [
        "['0x1d', '0x44', '0x50', '0x68']",
        "5a017700",
        "01020300",
        "busy True",
        # 40 bytes from 0x1f0 into a 32-byte page wrap to its start twice.
        "2021222324252627" + "08090a0b0c0d0e0f" + "ff" * 18,
        "early 5",
        "21.25 40.00",
        "0x22 5",
        "0x68 5",
        "0203",
    ], out)
    lines = [x[1] for x in transcript(tr, "i2c0")]
    # The scan probes 0x08..0x77 with empty writes; exactly the four chips answer.
    scans = lines[:112]
    check(scans == ["i2c0 0x%02x w%s" % (a, "" if a in (0x1d, 0x44, 0x50, 0x68) else " nak")
                    for a in range(0x08, 0x78)], scans)
    rest = lines[112:]
    check(rest[:3] == ["i2c0 0x1d w 00 ff ff 77", "i2c0 0x1d w 00 | r 5a 01 77 00",
                       "i2c0 0x1d w 08 | r 01 02 03"], rest[:3])
    check(rest[3] == "i2c0 0x50 w 01 f0 " + " ".join("%02x" % i for i in range(40)), rest[3])
    # Acknowledge polling: the chip ignores its address during the write cycle.
    polls = [line for line in rest[4:] if line.startswith("i2c0 0x50")]
    check(polls[-3:] == ["i2c0 0x50 w nak", "i2c0 0x50 w 01 f0", "i2c0 0x50 r " + " ".join(
        "%02x" % i for i in list(range(0x20, 0x28)) + list(range(8, 16))) + " ff" * 18], polls[-3:])
    check(set(polls[:-2]) == {"i2c0 0x50 w nak"}, polls)
    tail = [line for line in rest[3:] if not line.startswith("i2c0 0x50")]
    check(tail[:2] == ["i2c0 0x44 w fd", "i2c0 0x44 r nak"], tail)
    check(tail[2].startswith("i2c0 0x44 r ") and len(tail[2].split()) == 9, tail)
    # I2CDevice probes its address (an empty write) before its transfer.
    check(tail[3:] == ["i2c0 0x22 w nak", "i2c0 0x68 w timeout", "i2c0 0x1d w", "i2c0 0x1d w 09 | r 02 03"], tail)

    # A bus held low by a chip answers busy (16).
    out, tr = run(tmp, """
import board
i2c = board.I2C()
i2c.try_lock()
print(i2c.scan(), i2c.probe(0x50))
try:
    i2c.writeto(0x50, b"x")
except OSError as e:
    print(e.args[0])
""", "i2c add 0x50 eeprom\ni2c stuck on\n")
    check(out == "[] False\n16\n", out)


def test_spi(tmp):
    # The test board has the SPI bus; a memory chip on chip select D10.
    out, tr = run(tmp, """
import board, busio, digitalio
from halvane_bus_device.spi_device import SPIDevice
spi = board.SPI()
print(spi is board.LPSPI1(), repr(board.SCK), repr(board.MOSI))
cs = digitalio.DigitalInOut(board.D10)
dev = SPIDevice(spi, cs, baudrate=2000000, extra_clocks=9)
with dev as s:
    s.write(bytes([0x02, 0x00, 0x10]) + b"hello")
with dev as s:
    s.write(bytes([0x03, 0x00, 0x10]))
    buf = bytearray(5)
    s.readinto(buf, write_value=0xff)
print(buf, spi.frequency)
with dev as s:
    out = bytearray(4)
    s.write_readinto(b"\\x9f\\x00\\x00\\x00", out)
    print(out.hex())
    try:
        s.write_readinto(b"ab", bytearray(3))
    except ValueError as e:
        print(e)
""", "spi add D10 spimem\n", board="test")
    check(out.splitlines() == ["True board.D13 board.D11", "bytearray(b'hello') 2000000", "ff5a1001",
                               "buffer slices must be of equal length"], out)
    lines = [x[1] for x in transcript(tr, "spi0", "spimem")]
    check(lines == [
        "spimem select", "spi0 out 02 00 10 68 65 6c 6c 6f in ff ff ff ff ff ff ff ff", "spimem deselect",
        "spi0 (no device) out ff in ff", "spi0 (no device) out ff in ff",
        "spimem select", "spi0 out 03 00 10 in ff ff ff", "spi0 out ff ff ff ff ff in 68 65 6c 6c 6f",
        "spimem deselect", "spi0 (no device) out ff in ff", "spi0 (no device) out ff in ff",
        "spimem select", "spi0 out 9f 00 00 00 in ff 5a 10 01", "spimem deselect",
        "spi0 (no device) out ff in ff", "spi0 (no device) out ff in ff"], lines)


def test_encoder(tmp):
    out, tr = run(tmp, """
import board, time, rotaryio
enc = rotaryio.IncrementalEncoder(board.D5, board.D4)
time.sleep(0.1)
print(enc.position)
enc.position = 0
time.sleep(0.2)
print(enc.position)
enc.divisor = 1
enc.position = 0
time.sleep(0.1)
print(enc.position)
""", "at 10ms encoder D5 D4 turn 3 bounce=4\nat 110ms encoder D5 D4 turn -5 bounce=3 step=1000\n"
         "at 320ms encoder D5 D4 turn 1\n")
    check(out == "3\n-5\n4\n", out)
    edges = [x for x in transcript(tr, "pin") if x[1].startswith("pin D5") or x[1].startswith("pin D4")]
    # Each of the 12 contact changes of the first turn chatters 4 times.
    first = [x for x in edges if 10000000 <= x[0] < 100000000]
    check(len(first) == 12 * 9, len(first))
    # Turns asked for at once (a page's quick clicks) follow each other.
    out, _ = run(tmp, """
import board, time, rotaryio
enc = rotaryio.IncrementalEncoder(board.D5, board.D4)
time.sleep(0.2)
print(enc.position)
""", "at 10ms encoder D5 D4 turn 2\nat 10ms encoder D5 D4 turn 1\nat 11ms encoder D5 D4 turn -4\n")
    check(out == "-1\n", out)


def test_uart(tmp):
    for baud in (9600, 115200):
        link = os.path.join(tmp, "uart%d" % baud)
        p = run(tmp, """
import board, time
u = board.UART()
u.baudrate = %d
# 0x03 is data here: only console channels take it as Ctrl-C.
payload = bytes([3]) + bytes(range(49, 112))
t0 = time.monotonic_ns()
n = u.write(payload)
t1 = time.monotonic_ns()
first = u.read(1)
t2 = time.monotonic_ns()
rest = u.read(len(payload) - 1)
t3 = time.monotonic_ns()
print(n, first + rest == payload, u.baudrate, u.in_waiting)
print((t1 - t0) // 1000, (t3 - t2) // 1000)
""" % baud, extra=("--uart-pty", link), wait=False)
        end = time.time() + 60
        while not os.path.exists(link):
            check(time.time() < end, "no pseudo-terminal")
            time.sleep(0.01)
        fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
        got = b""
        while len(got) < 64:
            check(time.time() < end, "echo read %r" % got)
            got += os.read(fd, 64 - len(got))
        check(got == bytes([3]) + bytes(range(49, 112)), got)
        os.write(fd, got)
        out, err = p.communicate(timeout=60)
        os.close(fd)
        check(p.returncode == 0, (out, err))
        lines = out.decode().splitlines()
        check(lines[0] == "64 True %d 0" % baud, lines)
        # Ten bit times a byte: the write returns when its last byte enters
        # the holding register (62 bytes have left by then), and the 63
        # bytes after the first arrive one byte time apart.
        byte_us = 10 * 1e6 / baud
        for got_us, want in zip(map(int, lines[1].split()), (62 * byte_us, 63 * byte_us)):
            check(abs(got_us - want) < 100, "baud %d: %s, want %d us" % (baud, lines[1], want))


def test_uart_held(tmp):
    # A transmitter the far end holds off takes one byte into its holding
    # register; each write attempt then gives up after the write timeout
    # (the stream write tries once more after a short write), or after a
    # second without progress when there is none.
    out, tr = run(tmp, """
import board, time
u = board.UART()
print(u.timeout, u.write_timeout)
u.write_timeout = 0.25
t0 = time.monotonic()
print(u.write(b"abcdef"), round(time.monotonic() - t0, 2))
u.write_timeout = None
t0 = time.monotonic()
print(u.write(b"ghijkl"), round(time.monotonic() - t0, 1))
u.timeout = 0.05
t0 = time.monotonic()
print(u.read(4), round(time.monotonic() - t0, 2))
""", "uart hold on\n")
    check(out == "None None\n1 0.5\n0 1.0\nb'' 0.05\n", out)


def test_running_board(tmp):
    b = Board(tmp, "--board", "test")
    b.read_until(WAIT_TEXT)
    b.ctl("i2c", "add", "0x50", "eeprom", "size=256")
    check("0x50 eeprom size=256" in b.ctl("i2c", "list"), "part listed")
    b.send(b"x")
    b.read_until(b">>> ")

    def do(line, until=b">>> "):
        b.send(line.encode() + b"\r")
        return b.read_until(until)

    do("import board, digitalio, busio")
    do("d = digitalio.DigitalInOut(board.LED); d.switch_to_output(True)")
    check("USER_LED_D6 level 1 drive pull-down firmware output high" in b.ctl("pin", "LED"), b.ctl("pin", "LED"))
    # Pins are never in use: a second object on the pin is made.
    seen = do("d2 = digitalio.DigitalInOut(board.LED); print(d2.direction)")
    check(b"digitalio.Direction.INPUT\r\n" in seen, seen)
    do("d.switch_to_output(True)")
    do("i2c = board.I2C(); i2c.try_lock(); i2c.writeto(0x50, bytes([0x10, 1, 2, 3]))")
    # Nothing is reset between passes: the pin keeps driving the LED, and
    # the next pass can take it as it likes.
    # The LED is the status LED too: at the wait its blink takes the pin
    # (set up, then lit) and darkens it 100 ms later in real time, so the
    # pin is looked at until it shows lit. (The blink drives it high as
    # well, so this shows the pin still works, not that it was kept.)
    b.send(b"\x04")
    b.read_until(WAIT_TEXT)
    end = time.time() + 20
    while "USER_LED_D6 level 1 drive pull-down firmware output high" not in b.ctl("pin", "LED"):
        check(time.time() < end, b.ctl("pin", "LED"))
        time.sleep(0.01)
    b.send(b"x")
    b.read_until(b">>> ")
    do("import board, digitalio")
    seen = do("d = digitalio.DigitalInOut(board.LED); print(d.direction)")
    check(b"digitalio.Direction.INPUT\r\n" in seen, seen)
    # The last pass ended holding the I2C lock: this one does not have it.
    seen = do("board.I2C().scan()")
    check(b"RuntimeError: Function requires lock" in seen, seen)
    # The chip keeps its contents over a reset of the board.
    b.ctl("reset")
    b.read_until(WAIT_TEXT)
    b.send(b"x")
    b.read_until(b">>> ")
    do("import board, busio, time")
    seen = do("i2c = board.I2C(); i2c.try_lock(); r = bytearray(3); i2c.writeto_then_readfrom(0x50, b'\\x10', r); "
              "print(r.hex())")
    check(b"010203\r\n" in seen, seen)
    # Ctrl-C ends a UART read that would wait for ever.
    do("u = board.UART(); print(u.timeout)")
    b.send(b"u.read(10)\r")
    b.read_until(b"u.read(10)\r\n")
    time.sleep(0.3)
    b.send(b"\x03")
    seen = b.read_until(b">>> ")
    check(b"KeyboardInterrupt" in seen, seen)
    # Ctrl-C during a long SPI transfer: the transfer runs to its end before
    # the interrupt unwinds the buffer it writes into.
    do("spi = board.SPI(); spi.try_lock(); spi.configure(baudrate=100000); buf = bytearray(40000)")
    b.ctl("transcript", "clear")
    # The line printed just before the transfer says it is under way (a
    # Ctrl-C that came before it would stop the statement before the call).
    b.send(b"print('sending'); spi.readinto(buf)\r")
    b.read_until(b"spi.readinto(buf)\r\nsending\r\n")
    b.send(b"\x03")
    seen = b.read_until(b">>> ", timeout=30)
    check(b"KeyboardInterrupt" in seen, seen)
    spi = b.ctl("transcript", "--no-times", "spi0").splitlines()
    check(spi == ["spi0 (no device) out " + "00 " * 63 + "00 in " + "ff " * 63 + "ff ... (40000 bytes)"], spi)
    seen = do("print(len(buf), buf[0], buf[-1])")
    check(b"40000 255 255\r\n" in seen, seen)
    b.send(b"\x1dq")
    b.read_until(b"board off.")
    check(b.proc.wait(timeout=10) == 0, "exit status")


def main():
    only = sys.argv[2:]
    for test in (test_pins, test_i2c, test_spi, test_encoder, test_uart, test_uart_held, test_running_board):
        if only and test.__name__ not in only:
            continue
        with tempfile.TemporaryDirectory() as tmp:
            test(tmp)
    print("ok")


if __name__ == "__main__":
    main()
