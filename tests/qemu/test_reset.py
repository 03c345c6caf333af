#!/usr/bin/env python3
"""Resets on the ARM image: the flash (its RAM stand-in) keeps the drive
across the machine's reset, as the chip keeps it across a press of the reset
button; the firmware's own reset (sys_reboot, here through
storage.erase_filesystem) starts it afresh with a newly formatted drive; the
saved word in no-init RAM carries a request for safe mode across a reset;
the reset reason tells power-on, the reset pin and software apart.

    test_reset.py velorin.elf
"""
import json
import os
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qemu_board import QemuBoard  # noqa: E402

WRITE = """import os, storage, microcontroller
print(microcontroller.cpu.reset_reason)
storage.remount("/", readonly=False)
with open("/keep.txt", "w") as f:
    f.write("kept")
os.sync()
print("keep.txt" in os.listdir("/"))
"""
READ = """import os, microcontroller
print(microcontroller.cpu.reset_reason)
print("keep.txt" in os.listdir("/"), open("/keep.txt").read())
"""


def qmp(path, command):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    for _ in range(100):
        try:
            s.connect(path)
            break
        except OSError:
            time.sleep(0.05)
    f = s.makefile("rw")
    f.readline()  # the greeting
    for cmd in ({"execute": "qmp_capabilities"}, {"execute": command}):
        f.write(json.dumps(cmd) + "\n")
        f.flush()
        while "return" not in json.loads(f.readline()):
            pass
    s.close()


def check(what, got, want):
    if got != want:
        print("%s: got %r, expected %r" % (what, got, want))
        return False
    return True


def main():
    elf = sys.argv[1]
    ok = True
    sock = os.path.join(tempfile.mkdtemp(prefix="vx-qmp-"), "qmp")
    board = QemuBoard(elf, extra=("-qmp", "unix:%s,server=on,wait=off" % sock))
    try:
        out, err = board.exec_raw(WRITE)
        ok &= check("after writing", (out, err), (b"microcontroller.ResetReason.POWER_ON\r\nTrue\r\n", b""))
        # The reset pin: the machine restarts, the drive stays.
        qmp(sock, "system_reset")
        board.expect(b"Press any key to enter the REPL")
        out, err = board.exec_raw(READ)
        ok &= check("after the reset pin", (out, err), (b"microcontroller.ResetReason.RESET_PIN\r\nTrue kept\r\n", b""))
        # The firmware's reset, after formatting the drive.
        board.enter_raw()
        board.send(b"import storage\r\nstorage.erase_filesystem()\r\n\x04")
        board.expect(b"Hello World!", 60)
        board.expect(b"Press any key to enter the REPL")
        out, err = board.exec_raw("import os, microcontroller\nprint(microcontroller.cpu.reset_reason)\n"
                                  "print('keep.txt' in os.listdir('/'), open('/code.py').read())\n")
        ok &= check("after erase_filesystem", (out, err),
                    (b"microcontroller.ResetReason.SOFTWARE\r\nFalse print(\"Hello World!\")\r\n\r\n", b""))
        # Safe mode asked for before a reset is what the next start runs in.
        board.enter_raw()
        board.send(b"import microcontroller\r\nmicrocontroller.on_next_reset(microcontroller.RunMode.SAFE_MODE)\r\n"
                   b"microcontroller.reset()\r\n\x04")
        board.expect(b"You are in safe mode because:\r\nThe `microcontroller` module was used to boot into safe mode.")
        board.expect(b"Press any key to enter the REPL")
    finally:
        klog = board.close()
    if not ok:
        sys.stdout.write("kernel console:\n" + klog.decode(errors="replace"))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
