"""End-to-end: `velorin` boots in a pseudo-terminal, is driven through its
control socket (reset, power cycle, saved word), enters the prompt on a key,
soft-reboots on Ctrl-D and powers off with its key."""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

VELORIN = sys.argv[1]
WAIT_TEXT = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"


TITLE_START = b"\x1b]0;"
TITLE_END = b"\x1b\\"


def strip_titles(data):
    """The console bytes without the status bar's complete title sequences;
    an unfinished one at the end stays (more of it is still to come)."""
    out = b""
    while True:
        i = data.find(TITLE_START)
        if i < 0:
            return out + data
        j = data.find(TITLE_END, i)
        if j < 0:
            return out + data
        out += data[:i]
        data = data[j + len(TITLE_END):]


class Board:
    """A board in a pseudo-terminal. The status bar's title sequences are
    left out of what read_until sees unless keep_titles is set."""

    def __init__(self, tmp, *flags, keep_titles=False):
        self.keep_titles = keep_titles
        self.tmp = tmp
        self.sock = os.path.join(tmp, "bench.sock")
        self.klog = os.path.join(tmp, "kernel.log")
        self.flash = os.path.join(tmp, "disk.img")
        master, slave = pty.openpty()
        self.master = master
        self.proc = subprocess.Popen(
            [VELORIN, "--flash", self.flash, "--kernel-log", self.klog, "--control", self.sock, *flags],
            stdin=slave, stdout=slave, stderr=slave, close_fds=True, cwd=tmp)
        os.close(slave)
        self.out = b""

    def read_until(self, text, timeout=20.0):
        end = time.time() + timeout
        while text not in self.out:
            left = end - time.time()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; got %r" % (text, self.out[-600:]))
            r, _, _ = select.select([self.master], [], [], left)
            if r:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    data = b""
                if not data:
                    raise AssertionError("terminal closed waiting for %r; got %r" % (text, self.out[-600:]))
                self.out += data
                if not self.keep_titles:
                    self.out = strip_titles(self.out)
        i = self.out.index(text) + len(text)
        seen, self.out = self.out[:i], self.out[i:]
        return seen

    def send(self, data):
        os.write(self.master, data)

    def ctl_raw(self, *words):
        return subprocess.run([VELORIN, "ctl", "--control", self.sock, *words], capture_output=True, timeout=10)

    def ctl(self, *words):
        r = self.ctl_raw(*words)
        assert r.returncode == 0, (words, r.stdout, r.stderr)
        return r.stdout.decode()

    def status(self):
        return dict(line.split(" ", 1) for line in self.ctl("status").splitlines())


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        b = Board(tmp)
        seen = b.read_until(WAIT_TEXT)
        check(b"Ctrl-] q powers it off" in seen, "the key help is shown at start: %r" % seen)
        check(b"\r\nCode done running.\r\n" in seen, "the program pass ran: %r" % seen)
        check(b"\x1b[2K\x1b[0GAuto-reload is on." in seen, "the wait text: %r" % seen)
        check(b"code.py output:\r\nHello World!\r\n" in seen, "the new drive's code.py ran: %r" % seen)
        with open(b.flash, "rb") as f:
            data = f.read()
        # The partition and its write-back journal, the sixteen pages before it.
        part, size, journal = 0xE28000, 0x1D8000, 0xE18000
        check(len(data) == 16 * 1024 * 1024, "a whole chip image")
        check(data[:journal].count(b"\xff") == journal and
              data[part + size:].count(b"\xff") == len(data) - part - size,
              "only the VELORDISK partition and its journal were written")

        # A warm reset keeps the saved word and restarts the firmware afresh.
        b.ctl("saved-word", "0x1234abcd")
        b.ctl("reset")
        b.read_until(WAIT_TEXT)
        st = b.status()
        check(st["boots"] == "2" and st["reset-cause"] == "0x2", st)
        check(b.ctl("saved-word").strip() == "0x1234abcd", "saved word kept over a warm reset")
        with open(b.klog) as f:
            klog = f.read()
        check(klog.count("Skipping region because Zephyr malloc is within bounds\n") == 2,
              "the firmware started from scratch again: %r" % klog)
        # A power cycle clears it.
        b.ctl("power", "cycle")
        b.read_until(WAIT_TEXT)
        st = b.status()
        check(st["boots"] == "1" and st["reset-cause"] == "0x1", st)
        check(b.ctl("saved-word").strip() == "0x00000000", "saved word cleared by a power cycle")

        # A key enters the prompt (the key itself is consumed); Ctrl-D
        # soft-reboots into the program pass again.
        b.send(b"x")
        b.read_until(b">>> ")
        b.send(b"print(6 * 7)\r")
        b.read_until(b"42\r\n>>> ")
        b.send(b"\x04")
        b.read_until(b"soft reboot\r\n")
        b.read_until(WAIT_TEXT)

        # Ctrl-] q powers off and ends the command cleanly.
        b.send(b"\x1dq")
        b.read_until(b"board off.")
        check(b.proc.wait(timeout=10) == 0, "exit status")
        check(not os.path.exists(b.sock), "control socket removed")

        # velorin run: only the program's output, its status as the exit code.
        prog = os.path.join(tmp, "p.py")
        with open(prog, "w") as f:
            f.write("print(1)\nraise SystemExit(3)\n")
        r = subprocess.run([VELORIN, "run", "--clock", "virtual", prog], capture_output=True, timeout=30, cwd=tmp)
        check(r.returncode == 3 and r.stdout == b"1\n" and r.stderr == b"", r)
        check(not os.path.exists(os.path.join(tmp, "velordisk.img")), "run uses a throwaway image")
        r = subprocess.run([VELORIN, "--help"], capture_output=True, timeout=10)
        check(r.returncode == 0 and b"Usage: velorin" in r.stdout, r)
        r = subprocess.run([VELORIN, "--clock", "sometimes"], capture_output=True, timeout=10)
        check(r.returncode == 2 and b"--help" in r.stderr, r)
    print("ok")


if __name__ == "__main__":
    main()
