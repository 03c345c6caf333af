"""End-to-end, with the bench's USB host: who writes the VELORDISK drive.
By default the host writes and Python reads; the host's lock keeps a
remount from code.py or the prompt from making Python a second writer. With
storage.remount("/", readonly=False) in boot.py Python writes, the host sees
a write-protected drive and refuses to change it, is told to read the drive
again after Python wrote, and gets it back (and its lock) from a remount to
read-only. The drive stays on the bus whatever storage.disable_usb_drive()
is asked."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import VELORIN, Board, WAIT_TEXT, check  # noqa: E402
from test_usb import wait_configured  # noqa: E402
from test_velordisk import PART, PART_SECTORS, fsck, read_file  # noqa: E402

REFUSED = b"RuntimeError: Cannot remount / while the USB host can write to it; remount it in boot.py"


def drive(b, *args, ok=True):
    where = ["--control", b.sock] if isinstance(b, Board) else ["--flash", b]
    r = subprocess.run([VELORIN, "drive", *where, *args], capture_output=True, timeout=60)
    if ok:
        check(r.returncode == 0, ("drive", args, r.stdout, r.stderr))
    return r


def put(b, tmp, path, data, ok=True):
    local = os.path.join(tmp, "upload")
    with open(local, "wb") as f:
        f.write(data)
    return drive(b, "put", local, path, ok=ok)


def boot(tmp):
    b = Board(tmp, "--clock", "virtual")
    seen = b.read_until(WAIT_TEXT)
    wait_configured(b)
    return b, seen


def stop(b):
    b.ctl("quit")
    check(b.proc.wait(timeout=10) == 0, "exit status")


def prompt(b):
    b.send(b"x")
    b.read_until(b">>> ")


def repl(b, line):
    b.send(line.encode() + b"\r")
    return b.read_until(b">>> ")


def let_time_pass(b, ms):
    """Board time passes with the host idle (flushes, the host's next poll)."""
    b.ctl("usb", "hold")
    b.ctl("usb", "wait", str(ms))
    b.ctl("usb", "release")


def protection(b):
    for _ in range(200):
        words = b.ctl("drive", "statfs").split()
        if len(words) >= 4:
            return words[3]
        time.sleep(0.01)
    raise AssertionError("no statfs answer")


def volume(img):
    with open(img, "rb") as f:
        f.seek(PART)
        return f.read(PART_SECTORS * 512)


def host_writes(tmp):
    b, _ = boot(tmp)
    check(protection(b) == "rw", "the host may write")
    put(b, tmp, "/from_host.txt", b"written by the host\n")
    drive(b, "sync")
    b.read_until(WAIT_TEXT)  # the host's write reloaded the program
    prompt(b)
    seen = repl(b, "print(repr(open('/from_host.txt').read()))")
    check(b"'written by the host\\n'" in seen, seen)
    repl(b, "import storage")
    seen = repl(b, "exec(\"try:\\n open('/p.txt', 'w')\\nexcept OSError as e:\\n print('errno', e.errno)\")")
    check(b"errno 30" in seen, seen)
    # Python may not become a second writer while the host holds the drive.
    for call in ("storage.remount('/', readonly=False)",
                 "storage.remount('/', readonly=True, disable_concurrent_write_protection=True)",
                 "storage.remount('/', readonly=False, disable_concurrent_write_protection=True)"):
        seen = repl(b, call)
        check(REFUSED in seen, (call, seen))
    seen = repl(b, "storage.remount('/', readonly=True); print(storage.getmount('/').readonly)")
    check(b"True\r\n" in seen and b"Error" not in seen, seen)
    seen = repl(b, "storage.disable_usb_drive()")
    check(b"RuntimeError: Cannot change USB devices now" in seen, seen)
    # The host kept both its write access and its lock through all that.
    put(b, tmp, "/second.txt", b"still the host's\n")
    drive(b, "sync")
    check(drive(b, "cat", "/second.txt").stdout == b"still the host's\n", "the host still writes")
    seen = repl(b, "storage.remount('/', readonly=False)")
    check(REFUSED in seen, seen)
    stop(b)
    img = os.path.join(tmp, "disk.img")
    fsck(img, tmp)
    check(read_file(img, "/second.txt") == b"still the host's\n", "mtools")


BOOT_PY = b"""import storage
storage.remount("/", readonly=False)
for f in (storage.disable_usb_drive, storage.enable_usb_drive):
    try:
        f()
    except RuntimeError as e:
        print(e)
"""

CODE_PY = b"""with open("/log.txt", "w") as f:
    f.write("first line\\n")
with open("/log.txt", "a") as f:
    f.write("appended\\n")
print("python wrote")
"""


def python_writes(tmp):
    b, _ = boot(tmp)
    stop(b)
    img = os.path.join(tmp, "disk.img")
    put(img, tmp, "/boot.py", BOOT_PY)
    put(img, tmp, "/code.py", CODE_PY)
    b, seen = boot(tmp)
    check(b"python wrote" in seen, seen)
    check(protection(b) == "ro", "the host sees a write-protected drive")
    check(drive(b, "cat", "/boot_out.txt").stdout.count(b"Cannot change USB devices now\r\n") == 2,
          "boot.py could not take the drive off the bus")
    check(drive(b, "cat", "/log.txt").stdout == b"first line\nappended\n", "the host reads Python's file")

    # Nothing the host tries changes the volume: not through its filesystem
    # (which honours the protection), not with raw writes.
    let_time_pass(b, 2000)
    before = volume(img)
    for path in ("/x.txt", "/log.txt", "/code.py"):
        r = put(b, tmp, path, b"host data", ok=False)
        check(r.returncode == 1 and b"Read-only file system" in r.stderr, r)
    r = drive(b, "rm", "/log.txt", ok=False)
    check(r.returncode == 1 and b"Read-only file system" in r.stderr, r)
    for lba in ("1", "40"):
        r = b.ctl("scsi", "write", lba, "ab" * 512).splitlines()
        check(r[0] == "status 1 residue 512 sense 7/27/00", r)
    drive(b, "sync", ok=False)
    let_time_pass(b, 2000)
    check(volume(img) == before, "the refused writes changed the volume")

    # The host has the drive cached; Python writes behind its back, and the
    # host hears of it at its next poll and reads again.
    check(b"new.txt" not in drive(b, "ls").stdout, "ls")
    prompt(b)
    seen = repl(b, "f = open('/new.txt', 'w'); f.write('after the host looked'); f.close()")
    check(b"Error" not in seen, seen)
    seen = repl(b, "f = open('/log.txt', 'r+'); f.seek(0); f.write('FIRST'); f.close()")
    check(b"Error" not in seen, seen)
    let_time_pass(b, 2000)
    check(b"new.txt" in drive(b, "ls").stdout.split(), "the host's view was read again")
    check(drive(b, "cat", "/new.txt").stdout == b"after the host looked", "new file")
    check(drive(b, "cat", "/log.txt").stdout == b"FIRST line\nappended\n", "a file overwritten in place")
    check("sense 6/28/00" in b.ctl("usb", "log"), "the host was told of the change")

    # Handing the drive back: the host may write again and takes the lock
    # afresh, so Python cannot take it back from the prompt.
    seen = repl(b, "import storage; storage.remount('/', readonly=True)")
    check(b"Error" not in seen, seen)
    let_time_pass(b, 2000)
    check(protection(b) == "rw", "the host may write again")
    put(b, tmp, "/x.txt", b"the host's again")
    drive(b, "sync")
    seen = repl(b, "storage.remount('/', readonly=False)")
    check(REFUSED in seen, seen)
    stop(b)
    fsck(img, tmp)
    check(read_file(img, "/x.txt") == b"the host's again", "mtools reads the host's file")
    check(read_file(img, "/new.txt") == b"after the host looked", "mtools reads Python's file")


def main():
    for case in (host_writes, python_writes):
        with tempfile.TemporaryDirectory() as tmp:
            case(tmp)
    print("ok")


if __name__ == "__main__":
    main()
