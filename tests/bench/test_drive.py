"""End-to-end: velorin drive, the board's drive from this computer: through a
running board's USB host, and on the flash image with no board running. The
volume stays sound for fsck.fat and mtools; a drive Python may write is
read-only for the host, and refuses writes even from a host that ignores the
protection; flash failures reach the host as SCSI sense data."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import VELORIN, Board, WAIT_TEXT, check  # noqa: E402
from test_usb import wait_configured  # noqa: E402
from test_velordisk import PART, PART_SECTORS, drive as mtools_drive, fsck, mtools, read_file  # noqa: E402


def drive(*args, ok=True, cwd=None):
    r = subprocess.run([VELORIN, "drive", *args], capture_output=True, timeout=60, cwd=cwd)
    if ok:
        check(r.returncode == 0, ("drive", args, r.stdout, r.stderr))
    return r


def local(tmp, name, data):
    path = os.path.join(tmp, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def boot(tmp):
    b = Board(tmp, "--clock", "virtual")
    b.read_until(WAIT_TEXT)
    wait_configured(b)
    return b


def stop(b):
    b.ctl("quit")
    check(b.proc.wait(timeout=10) == 0, "exit status")


def through_the_board(tmp):
    b = boot(tmp)
    c = ["--control", b.sock]
    names = drive(*c, "ls").stdout.decode().split()
    check({"code.py", "lib/", "sd/", "settings.toml", "boot_out.txt"} <= set(names), names)
    check(drive(*c, "cat", "code.py").stdout == b'print("Hello World!")\n', "cat")
    drive(*c, "mkdir", "/lib/pkg")
    drive(*c, "put", local(tmp, "mod.py", b"x = 1\n"), "/lib/pkg")
    drive(*c, "put", local(tmp, "t.txt", b"spaces\n"), "/a file name.txt")
    big = bytes(range(256)) * 300
    drive(*c, "put", local(tmp, "big.bin", big), "/big.bin")
    check(drive(*c, "ls", "/lib/pkg").stdout == b"mod.py\n", "ls")
    check(drive(*c, "cat", "/a file name.txt").stdout == b"spaces\n", "a name with spaces")
    check(drive(*c, "cat", "/big.bin").stdout == big, "a file of several clusters")
    r = drive(*c, "cat", "/nope.py", ok=False)
    check(r.returncode == 1 and b"/nope.py: No such file or directory" in r.stderr, r)
    r = drive(*c, "rm", "/lib", ok=False)
    check(r.returncode == 1 and b"not empty" in r.stderr, r)
    drive(*c, "rm", "/lib/pkg/mod.py")
    drive(*c, "rm", "/lib/pkg")
    drive(*c, "sync")
    # The board sees what the computer wrote (from Python, after the reload
    # the writes started).
    b.read_until(WAIT_TEXT)
    b.send(b"x")
    b.read_until(b">>> ")
    b.send(b"import os; print(sorted(os.listdir('/lib')), len(open('/big.bin', 'rb').read()))\r")
    seen = b.read_until(b">>> ")
    check(b"[] 76800" in seen, seen)
    stop(b)
    img = os.path.join(tmp, "disk.img")
    fsck(img, tmp)
    check(read_file(img, "/a file name.txt") == b"spaces\n", "mtools reads what the computer wrote")

    # No board: the image itself, with the board's rules for paths.
    check(b"big.bin" in drive("--flash", img, "ls", "/").stdout, "ls on the image")
    drive("--flash", img, "put", local(tmp, "c.py", b"print('from the image')\n"), "code.py")
    drive("--flash", img, "rm", "big.bin")
    fsck(img, tmp)
    b = Board(tmp, "--clock", "virtual")
    seen = b.read_until(WAIT_TEXT)
    check(b"from the image" in seen, seen)
    stop(b)
    r = drive("--flash", os.path.join(tmp, "none.img"), "ls", ok=False)
    check(r.returncode == 2 and b"no board at" in r.stderr, r)


def write_protected(tmp):
    b = boot(tmp)
    stop(b)
    img = os.path.join(tmp, "disk.img")
    drive("--flash", img, "put", local(tmp, "boot.py", b"import storage\nstorage.remount('/', readonly=False)\n"),
          "/boot.py")
    drive("--flash", img, "put", local(tmp, "code.py", b"open('/from_python.txt', 'w').write('mine')\n"
                                       b"print('python wrote')\n"), "/code.py")
    b = boot(tmp)
    c = ["--control", b.sock]
    check(b" ro " in subprocess.run([VELORIN, "ctl", "--control", b.sock, "drive", "statfs"],
                                    capture_output=True).stdout, "the host sees a read-only drive")
    r = drive(*c, "put", local(tmp, "x.txt", b"x"), "/x.txt", ok=False)
    check(r.returncode == 1 and b"Read-only file system" in r.stderr, r)
    # A host that ignores the protection is refused all the same.
    before = b.ctl("scsi", "read", "40").splitlines()[1]
    r = b.ctl("scsi", "write", "40", "ab" * 512).splitlines()
    check(r[0] == "status 1 residue 512 sense 7/27/00", r)
    check(b.ctl("scsi", "read", "40").splitlines()[1] == before, "the block is unchanged")
    check(drive(*c, "cat", "/from_python.txt").stdout == b"mine", "Python's file is there for the host")
    with open(b.klog) as f:
        check("Status: Read-only\n" in f.read(), "the kernel log")
    stop(b)


def flash_failures(tmp):
    b = boot(tmp)
    # A failing read of partition block 3000 is a medium error for the host.
    b.ctl("flash", "fail", "read", hex(PART + 3000 * 512), "512")
    r = b.ctl("scsi", "read", "3001").splitlines()
    check(r[0] == "status 1 residue 512 sense 3/11/00", r)
    b.ctl("flash", "fail", "clear")
    check(b.ctl("scsi", "read", "3001").startswith("status 0"), "reads again")
    # Programming an erased block goes straight to the flash: its failure is
    # the host's write error.
    b.ctl("flash", "fail", "program", hex(PART + 3500 * 512), "512")
    r = b.ctl("scsi", "write", "3501", "00" * 512).splitlines()
    check(r[0] == "status 1 residue 0 sense 3/0c/00", r)
    b.ctl("flash", "fail", "clear")
    # Out of range and unknown commands.
    r = b.ctl("scsi", "read", str(PART_SECTORS + 1)).splitlines()
    check(r[0] == "status 1 residue 512 sense 5/21/00", r)
    r = b.ctl("scsi", "cdb", "ff00000000000000000000").splitlines()
    check(r[0] == "status 1 residue 0 sense 5/20/00", r)
    stop(b)


def power_lost_while_writing(tmp):
    """The board loses its power while the computer writes a file back: the
    computer's sync fails at once (no waiting for a board that is gone), the
    bench answers, and the board starts again with its drive readable."""
    b = boot(tmp)
    c = ["--control", b.sock]
    big = local(tmp, "big.txt", b"".join(b"line %d of a file\n" % i for i in range(3000)))
    b.ctl("flash", "power-loss", "20")
    drive(*c, "put", big, "/big.txt")
    r = drive(*c, "sync", ok=False)
    check(r.returncode == 1 and b"No such device" in r.stderr, r)
    check(b.status()["power"] == "off", "the board lost its power")
    b.ctl("power", "on")
    b.read_until(WAIT_TEXT)
    wait_configured(b)
    check(drive(*c, "cat", "/code.py").stdout == b'print("Hello World!")\n', "code.py after the power loss")
    stop(b)


def main():
    for case in (through_the_board, write_protected, flash_failures, power_lost_while_writing):
        with tempfile.TemporaryDirectory() as tmp:
            case(tmp)
    print("ok")


if __name__ == "__main__":
    main()
