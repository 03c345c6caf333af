"""End-to-end, in virtual time: auto-reload from the USB host's writes. The
host holds the board's clock between its actions (velorin ctl usb hold), so
that its writes land exact board times apart. Three bursts of writes to
code.py 500 ms apart stop the running program once and run the new one once,
750 ms after the last synchronisation; writing only the boot sector reloads
nothing; writes while the prompt runs reload nothing, and leave no reload
pending for later."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import VELORIN, Board, WAIT_TEXT, check  # noqa: E402
from test_usb import wait_configured  # noqa: E402

STOPPED = b"Code stopped by auto-reload. Reloading soon.\r\n"


def drive(b, *args):
    r = subprocess.run([VELORIN, "drive", "--control", b.sock, *args], capture_output=True, timeout=60)
    check(r.returncode == 0, ("drive", args, r.stdout, r.stderr))


def put(b, tmp, text, path="/code.py"):
    local = os.path.join(tmp, "upload.py")
    with open(local, "w") as f:
        f.write(text)
    drive(b, "put", local, path)
    drive(b, "sync")


def log_times(b, pattern):
    """Board times (ns) of the transcript lines matching pattern."""
    out = []
    for line in b.ctl("usb", "log").splitlines():
        m = re.match(r"t=(\d+) (.*)", line)
        if m and re.search(pattern, m.group(2)):
            out.append(int(m.group(1)))
    return out


def start(tmp, program):
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    wait_configured(b)
    put(b, tmp, program)
    return b


def three_bursts(tmp):
    b = start(tmp, "print('looping')\nwhile True:\n    pass\n")
    b.read_until(b"looping\r\n")
    b.ctl("usb", "hold")
    b.ctl("usb", "log", "clear")
    for i in range(3):
        if i:
            b.ctl("usb", "wait", "500")
        put(b, tmp, "print('version %d')\n" % i)
    b.ctl("usb", "wait", "2000")
    b.ctl("usb", "release")
    seen = b.read_until(WAIT_TEXT)
    check(seen.count(STOPPED) == 1 and seen.count(b"soft reboot\r\n") == 1, seen)
    check(b"version 2" in seen and b"version 0" not in seen and b"version 1" not in seen, seen)
    syncs = log_times(b, r"^scsi 35 ")
    check(len(syncs) == 3, syncs)
    check(all(abs(t2 - t1 - 500e6) < 10e6 for t1, t2 in zip(syncs, syncs[1:])), syncs)
    stopped = log_times(b, re.escape("Code stopped by auto-reload"))
    rerun = log_times(b, r"^console soft reboot")
    check(len(stopped) == 1 and stopped[0] - syncs[0] < 5e6, (stopped, syncs))
    # One rerun, once the host has been quiet for 750 ms.
    check(len(rerun) == 1 and 750e6 <= rerun[0] - syncs[-1] < 760e6, (rerun, syncs))
    b.ctl("quit")


def boot_sector_only(tmp):
    b = start(tmp, "print('looping')\nwhile True:\n    pass\n")
    b.read_until(b"looping\r\n")
    # The volume starts at block 1 (behind the partition table): write its
    # boot sector back as it is, and synchronise.
    lines = b.ctl("scsi", "read", "1").splitlines()
    check(lines[0].startswith("status 0"), lines)
    r = b.ctl("scsi", "write", "1", lines[1]).splitlines()
    check(r[0].startswith("status 0"), r)
    check(b.ctl("scsi", "sync").startswith("status 0"), "sync")
    b.ctl("usb", "hold")
    b.ctl("usb", "wait", "2000")
    b.ctl("usb", "release")
    b.ctl("console", "\\x03")
    seen = b.read_until(b"KeyboardInterrupt")
    check(STOPPED not in seen and b"soft reboot" not in seen, seen)
    b.ctl("quit")


def at_the_prompt(tmp):
    b = start(tmp, "print('short program')\n")
    b.read_until(WAIT_TEXT)
    b.send(b"x")
    b.read_until(b">>> ")
    put(b, tmp, "print('written at the prompt')\n")
    b.ctl("usb", "hold")
    b.ctl("usb", "wait", "2000")
    b.ctl("usb", "release")
    b.send(b"print(6 * 7)\r")
    seen = b.read_until(b"42\r\n>>> ")
    check(b"soft reboot" not in seen, seen)
    # Leaving the prompt runs the program once, as Ctrl-D always does: no
    # reload was left pending to run it twice.
    b.send(b"\x04")
    seen = b.read_until(WAIT_TEXT)
    check(seen.count(b"soft reboot\r\n") == 1 and b"written at the prompt" in seen and STOPPED not in seen, seen)
    b.ctl("usb", "hold")
    b.ctl("usb", "wait", "2000")
    b.ctl("usb", "release")
    b.send(b"x")
    seen = b.read_until(b">>> ")
    check(b"soft reboot" not in seen, seen)
    b.ctl("quit")


def main():
    for case in (three_bursts, boot_sector_only, at_the_prompt):
        with tempfile.TemporaryDirectory() as tmp:
            case(tmp)
    print("ok")


if __name__ == "__main__":
    main()
