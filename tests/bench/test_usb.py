"""End-to-end: the board on the bench's USB host. With the defaults the host
sees the console, the VELORDISK drive and a HID interface with the keyboard,
mouse and consumer control (descriptors checked byte for byte); boot.py's
usb_cdc and usb_hid choices change what the host sees; the data channel is a
pseudo-terminal of its own; HID reports travel both ways (the host answers a
Caps Lock key with the keyboard's LED report, as an operating system does)."""
import os
import re
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import VELORIN, Board, WAIT_TEXT, check  # noqa: E402


def h(text):
    return text.replace(" ", "").replace("\n", "")


# The device descriptor: USB 2.00, the interface-association class triple,
# 64-byte endpoint 0, vendor 0x1209, product 0x000C, release 0x0404,
# manufacturer string 1, product string 2, no serial number, one
# configuration.
DEVICE = h("12 01 0002 ef 02 01 40 0912 0c00 0404 01 02 00 01")
QUALIFIER = h("0a 06 0002 ef 02 01 40 01 00")
# Pieces of the high-speed configuration.
CONSOLE = h("""
08 0b 00 02 02 02 00 00
09 04 00 00 01 02 02 00 05
05 24 00 1001   05 24 01 00 01   04 24 02 02   05 24 06 00 01
07 05 81 03 1000 08
09 04 01 00 02 0a 00 00 00
07 05 82 02 0002 00
07 05 01 02 0002 00""")
MSC_DEFAULT = h("""
09 04 02 00 02 08 06 50 00
07 05 83 02 0002 00
07 05 02 02 0002 00""")
HID_DEFAULT = h("""
09 04 03 00 02 03 00 00 06
09 21 1101 00 01 22 9c00
07 05 84 03 4000 04
07 05 03 03 4000 04""")
CONFIG_DEFAULT = h("09 02 8200 04 01 03 80 64") + CONSOLE + MSC_DEFAULT + HID_DEFAULT
KEYBOARD = h("""05 01 09 06 a1 01 85 01 05 07 19 e0 29 e7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 95 05
75 01 05 08 19 01 29 05 91 02 95 01 75 03 91 01 95 06 75 08 15 00 26 ff 00 05 07 19 00 2a ff 00 81 00 c0""")
MOUSE = h("""05 01 09 02 a1 01 09 01 a1 00 85 02 05 09 19 01 29 05 15 00 25 01 95 05 75 01 81 02 95 01 75 03
81 01 05 01 09 30 09 31 15 81 25 7f 75 08 95 02 81 06 09 38 15 81 25 7f 75 08 95 01 81 06 c0 c0""")
CONSUMER = h("05 0c 09 01 a1 01 85 03 75 10 95 01 15 01 26 8c 02 19 01 2a 8c 02 81 00 c0")


def ctl(b, *words):
    return b.ctl(*words)


def wait_configured(b):
    for _ in range(400):
        st = ctl(b, "usb")
        if "state configured" in st:
            return st
        time.sleep(0.01)
    raise AssertionError("the host never configured the device: %s" % st)


def descriptors(b):
    out = {}
    for line in ctl(b, "usb", "descriptors").splitlines():
        key, _, value = line.partition(" ")
        if key == "string":
            idx, _, text = value.partition(" ")
            out["string " + idx] = text.strip('"')
        else:
            out[key] = value.replace(" ", "")
    return out


def drive(b, *args, ok=True):
    r = subprocess.run([VELORIN, "drive", "--control", b.sock, *args], capture_output=True, timeout=60)
    if ok:
        check(r.returncode == 0, ("drive", args, r.stdout, r.stderr))
    return r


def stop(b):
    b.ctl("quit")
    check(b.proc.wait(timeout=10) == 0, "exit status")


def defaults(tmp):
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    st = wait_configured(b)
    check('console interface 0 "Velorin Console"' in st and "drive interface 2" in st, st)
    check("hid interface 3 report 1 (in 8, out 1) report 2 (in 4, out 0) report 3 (in 2, out 0)" in st, st)
    d = descriptors(b)
    check(d["device"] == DEVICE, d["device"])
    check(d["qualifier"] == QUALIFIER, d["qualifier"])
    check(d["configuration"] == CONFIG_DEFAULT, d["configuration"])
    check(d["hid-report"] == KEYBOARD + MOUSE + CONSUMER, d["hid-report"])
    strings = {k: v for k, v in d.items() if k.startswith("string ")}
    check(strings == {"string 1": "NXP Semiconductors", "string 2": "MIMXRT1170-EVK",
                      "string 3": "HS Configuration", "string 5": "Velorin Console", "string 6": "HID0"}, strings)
    # The drive is VELORDISK; the inquiry data names the unit.
    r = subprocess.run([VELORIN, "ctl", "--control", b.sock, "drive", "statfs"], capture_output=True, timeout=30)
    check(r.returncode == 0 and r.stdout.split()[-1] == b"VELORDISK" and b" rw " in r.stdout, r)
    inq = ctl(b, "scsi", "cdb", "120000002400", "in", "36").splitlines()
    check(inq[0].startswith("status 0") and bytes.fromhex(inq[1])[8:36] == b"Zephyr  FlashDisk       0.00", inq)
    # The modules see the same: the console port, no data port, the three
    # default devices; reports must have their length.
    b.send(b"x")
    b.read_until(b">>> ")
    b.send(b"import usb_cdc, usb_hid; print(usb_cdc.console.connected, usb_cdc.data, "
           b"[(d.usage_page, d.usage) for d in usb_hid.devices])\r")
    seen = b.read_until(b">>> ")
    check(b"True None [(1, 6), (1, 2), (12, 1)]" in seen, seen)
    b.send(b"usb_hid.Device.KEYBOARD.send_report(bytes(7))\r")
    seen = b.read_until(b">>> ")
    check(b"ValueError: report length must be 8" in seen, seen)
    # A line longer than a packet, taken byte by byte off the console port:
    # nothing of it, and no event of the device stack, is lost.
    ctl(b, "console", "s = '" + "a" * 400 + "'\\r")
    b.read_until(b">>> ")
    b.send(b"print(len(s))\r")
    seen = b.read_until(b">>> ")
    check(b"\r\n400\r\n" in seen, seen)
    with open(b.klog) as f:
        klog = f.read()
    check("queue full" not in klog, klog[-400:])
    stop(b)


def hid_reports(tmp):
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    wait_configured(b)
    b.send(b"x")
    b.read_until(b">>> ")
    # A keyboard report goes on the wire with its ID first.
    b.send(b"import usb_hid; kbd = usb_hid.Device.KEYBOARD; kbd.send_report(bytes(8))\r")
    b.read_until(b">>> ")
    check(ctl(b, "hid", "reports").splitlines()[-1] == "01 00 00 00 00 00 00 00 00", ctl(b, "hid", "reports"))
    # An LED report from the host (Num Lock) comes back once, also through
    # the enabled copy in usb_hid.devices.
    ctl(b, "hid", "send", "1", "01")
    b.send(b"print(kbd.get_last_received_report(), kbd.get_last_received_report())\r")
    seen = b.read_until(b">>> ")
    check(b"b'\\x01' None" in seen, seen)
    ctl(b, "hid", "set-report", "output", "1", "05")
    b.send(b"print(usb_hid.devices[0].get_last_received_report(1))\r")
    seen = b.read_until(b">>> ")
    check(b"b'\\x05'" in seen, seen)
    # Caps Lock pressed: the host turns its LED on and tells the keyboard.
    b.send(b"kbd.send_report(bytes([0, 0, 0x39, 0, 0, 0, 0, 0])); kbd.send_report(bytes(8))\r")
    b.read_until(b">>> ")
    b.send(b"print(kbd.get_last_received_report())\r")
    seen = b.read_until(b">>> ")
    check(b"b'\\x02'" in seen, seen)  # Caps Lock
    check("keyboard LEDs 0x02" in ctl(b, "hid"), ctl(b, "hid"))
    # The host's GET_REPORT answers with the last report sent; a report of
    # the wrong size is refused.
    check(ctl(b, "hid", "get-report", "input", "1", "9").strip() == "01 00 00 00 00 00 00 00 00", "get-report")
    r = b.ctl_raw("hid", "set-report", "output", "1", "0102")
    check(r.returncode != 0 and b"STALL" in r.stderr, r)
    stop(b)


def boot_choices(tmp):
    """boot.py adds the data channel and removes HID; the data channel is a
    pseudo-terminal the test talks to."""
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    stop(b)
    img = os.path.join(tmp, "disk.img")
    boot = os.path.join(tmp, "boot.py")
    with open(boot, "w") as f:
        f.write("import usb_cdc, usb_hid\nusb_cdc.enable(console=True, data=True)\nusb_hid.disable()\n")
    code = os.path.join(tmp, "code.py")
    with open(code, "w") as f:
        f.write("import usb_cdc\nd = usb_cdc.data\nprint('data port', d is not None)\n"
                "line = d.readline()\nd.write(b'echo:' + line)\nprint('got', line)\n")
    # No board runs now: velorin drive works on the image itself.
    for local, remote in ((boot, "/boot.py"), (code, "/code.py")):
        r = subprocess.run([VELORIN, "drive", "--flash", img, "put", local, remote], capture_output=True,
                           timeout=30, cwd=tmp)
        check(r.returncode == 0, r)
    b = Board(tmp, "--clock", "virtual")
    b.read_until(b"data port True\r\n")
    st = wait_configured(b)
    m = re.search(r'serial interface 2 "Velorin Data" on (\S+)', st)
    check(m and "hid interface" not in st, st)
    path = m.group(1)
    with open(b.klog) as f:
        check("velorin: USB data channel on %s\n" % path in f.read(), "the data channel's path on the kernel log")
    d = descriptors(b)
    check("hid-report" not in d and d["configuration"].startswith(h("09 02 a400 05 01 03 80 64")), d)
    check(d["string 6"] == "Velorin Data", d)
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    # A line of many packets, which readline takes a byte at a time.
    line = b"hello" * 400 + b"\n"
    os.write(fd, line)
    got = b""
    end = time.time() + 20
    while not got.endswith(b"\n") and time.time() < end:
        if select.select([fd], [], [], max(0, end - time.time()))[0]:
            got += os.read(fd, 4096)
    os.close(fd)
    check(got == b"echo:" + line, (len(got), got[-200:]))
    b.read_until(b"hellohello\\n'\r\n")
    stop(b)


def bus_events(tmp):
    """Bus resets, suspend and unplugging while the drive is in use: the
    device comes back each time, the drive answers, the console works."""
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    wait_configured(b)
    b.send(b"x")
    b.read_until(b">>> ")
    for step in ("reset", "unplug", "plug", "reset"):
        ctl(b, "usb", step)
        if step == "unplug":
            check(drive(b, "ls", "/", ok=False).returncode != 0, "no drive while unplugged")
        else:
            wait_configured(b)
            check("code.py" in drive(b, "ls", "/").stdout.decode(), step)
    # Suspended, the host takes no reports: the one on its way waits in the
    # device, the next fails after a second instead of waiting for ever; what
    # the program printed meanwhile arrives once the host resumes.
    b.send(b"import usb_hid; kbd = usb_hid.Device.KEYBOARD; n = 0\r")
    b.read_until(b">>> ")
    b.send(b"exec('try:\\n while True:\\n  kbd.send_report(bytes(8)); n += 1\\n"
           b"except OSError as e:\\n print(\\'refused:\\', e)')\r")
    b.read_until(b"e)')\r\n")
    ctl(b, "usb", "suspend")
    check("configured, suspended" in ctl(b, "usb"), "suspended state")
    ctl(b, "usb", "hold")
    ctl(b, "usb", "wait", "1500")
    ctl(b, "usb", "resume")
    ctl(b, "usb", "release")
    seen = b.read_until(b">>> ")
    check(b"refused: USB error" in seen, seen)
    b.send(b"print(6 * 7)\r")
    check(b"42" in b.read_until(b">>> "), "the console after the bus events")
    stop(b)


def main():
    for case in (defaults, hid_reports, boot_choices, bus_events):
        with tempfile.TemporaryDirectory() as tmp:
            case(tmp)
    print("ok")


if __name__ == "__main__":
    main()
