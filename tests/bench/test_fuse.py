"""End-to-end: velorin drive mount, the board's drive on a directory of this
computer through FUSE. Writing code.py there with ordinary file calls (and
saving as an editor does, through a new file and a rename) makes the board
run the new program; unmounting, with the command or with Ctrl-C, leaves a
volume fsck.fat finds clean. Skipped (exit 77, with the reason) where FUSE
is not available."""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import VELORIN, Board, WAIT_TEXT, check  # noqa: E402
from test_usb import wait_configured  # noqa: E402
from test_velordisk import fsck  # noqa: E402


def skip(why):
    print("SKIPPED: %s" % why)
    sys.exit(77)


def mount(b, mnt):
    p = subprocess.Popen([VELORIN, "drive", "--control", b.sock, "mount", mnt], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    end = time.time() + 20
    while not os.path.ismount(mnt):
        if p.poll() is not None:
            err = p.stderr.read().decode()
            if p.returncode == 3:
                skip("velorin drive mount: " + err.strip())
            raise AssertionError("mount failed: %r" % err)
        if time.time() > end:
            p.kill()
            raise AssertionError("the mount did not appear")
        time.sleep(0.02)
    return p


def main():
    if not os.path.exists("/dev/fuse") or not os.access("/dev/fuse", os.R_OK | os.W_OK):
        skip("FUSE is not available here (/dev/fuse is missing or not usable)")
    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp, "--clock", "virtual")
        b.read_until(WAIT_TEXT)
        wait_configured(b)
        mnt = os.path.join(tmp, "mnt")
        os.mkdir(mnt)
        p = mount(b, mnt)
        try:
            names = os.listdir(mnt)
            check("code.py" in names and "lib" in names, names)
            with open(os.path.join(mnt, "code.py")) as f:
                check(f.read() == 'print("Hello World!")\n', "read through the mount")
            with open(os.path.join(mnt, "code.py"), "w") as f:
                f.write("print('edited through the mount')\n")
            seen = b.read_until(WAIT_TEXT)
            check(b"code.py output:\r\nedited through the mount\r\n" in seen, seen)
            # An editor's save: a new file written and synced, then renamed
            # over the old one.
            tmpname = os.path.join(mnt, ".code.py.swp")
            with open(tmpname, "w") as f:
                f.write("for i in range(3):\n    print('saved', i)\n")
                f.flush()
                os.fsync(f.fileno())
            os.rename(tmpname, os.path.join(mnt, "code.py"))
            # (The synchronised new file alone reloads the old program first
            # when the board's clock runs faster than this computer's.)
            seen = b.read_until(b"saved 2\r\n")
            check(b"saved 0\r\nsaved 1\r\nsaved 2\r\n" in seen, seen)
            b.read_until(WAIT_TEXT)
            os.mkdir(os.path.join(mnt, "lib", "pkg"))
            with open(os.path.join(mnt, "lib", "pkg", "m.py"), "w") as f:
                f.write("x = 1\n")
            check(os.listdir(os.path.join(mnt, "lib", "pkg")) == ["m.py"], "a new directory")
            st = os.statvfs(mnt)
            check(st.f_blocks > 0 and st.f_bfree < st.f_blocks, st)
        finally:
            r = subprocess.run([VELORIN, "drive", "umount", mnt], capture_output=True, timeout=30)
        check(r.returncode == 0, r)
        check(p.wait(timeout=20) == 0 and not os.path.ismount(mnt), "unmounted")
        # Ctrl-C unmounts as well.
        p = mount(b, mnt)
        p.send_signal(signal.SIGINT)
        check(p.wait(timeout=20) == 0 and not os.path.ismount(mnt), "Ctrl-C unmounted")
        b.ctl("quit")
        check(b.proc.wait(timeout=10) == 0, "exit status")
        fsck(os.path.join(tmp, "disk.img"), tmp)
    print("ok")


if __name__ == "__main__":
    main()
