"""The firmware image on the emulated Cortex-M7 machine, driven over its
console UART as upload tools drive a board over its serial port.

    board = QemuBoard(elf)            # boots: code.py runs, the wait follows
    out, err = board.exec_raw(src)    # the raw prompt with raw paste
    board.close()

The console is QEMU's standard input and output; the kernel console (the
third UART) goes to a file that close() returns. The machine's clock counts
instructions (one nanosecond each) and skips the time the core sleeps, like
the simulated board's virtual clock, so that programs that sleep and time
themselves see the same clock however busy the host is. Timeouts here only
keep a wedged machine from hanging the run.
"""
import os
import select
import subprocess
import tempfile
import time

QEMU = "qemu-system-arm"


VIRTUAL_CLOCK = ("-icount", "shift=0,sleep=off")


def qemu_command(elf, klog, extra=()):
    return [QEMU, "-M", "mps2-an500", "-kernel", elf, "-display", "none", "-monitor", "none",
            "-serial", "stdio", "-serial", "null", "-serial", "file:" + klog, *VIRTUAL_CLOCK, *extra]


class BoardError(Exception):
    pass


class QemuBoard:
    def __init__(self, elf, extra=(), boot_timeout=60):
        self.tmp = tempfile.mkdtemp(prefix="vx-qemu-")
        self.klog_path = os.path.join(self.tmp, "klog.txt")
        self.proc = subprocess.Popen(qemu_command(elf, self.klog_path, extra), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        self.buf = b""
        self.transcript = b""
        # code.py runs at boot; its wait after the program is where keys go.
        self.expect(b"Press any key to enter the REPL", boot_timeout)

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def fill(self, timeout):
        r, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not r:
            return False
        data = os.read(self.proc.stdout.fileno(), 65536)
        if not data:
            raise BoardError("the machine stopped")
        self.buf += data
        self.transcript += data
        return True

    def expect(self, marker, timeout=30):
        deadline = time.monotonic() + timeout
        while marker not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0 or not self.fill(left):
                raise BoardError("no %r from the board; it printed %r" % (marker, self.buf[-400:]))
        at = self.buf.index(marker) + len(marker)
        before = self.buf[:at - len(marker)]
        self.buf = self.buf[at:]
        return before

    def take(self, n, timeout=30):
        deadline = time.monotonic() + timeout
        while len(self.buf) < n:
            left = deadline - time.monotonic()
            if left <= 0 or not self.fill(left):
                raise BoardError("the board stopped answering")
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def enter_raw(self):
        self.send(b"\r\x03\x03")
        while self.fill(0.2):
            pass
        self.buf = b""
        self.send(b"\x01")
        self.expect(b"raw REPL; CTRL-B to exit\r\n>", 10)

    def exec_raw(self, src, timeout=600):
        """Runs src through raw paste; returns (output, error text) as bytes."""
        if isinstance(src, str):
            src = src.encode()
        self.enter_raw()
        self.send(b"\x05A\x01")
        answer = self.take(2)
        if answer != b"R\x01":
            raise BoardError("the board declined raw paste: %r" % answer)
        w = self.take(2)
        window = w[0] | w[1] << 8
        remain = 0
        sent = 0
        ended_early = False
        while sent < len(src) and not ended_early:
            while self.buf:
                c, self.buf = self.buf[:1], self.buf[1:]
                if c == b"\x01":
                    remain += window
                elif c == b"\x04":
                    ended_early = True
                    break
            if ended_early:
                break
            if remain == 0:
                if not self.fill(30):
                    raise BoardError("the board stopped granting room for the source")
                continue
            chunk = src[sent:sent + remain]
            self.send(chunk)
            sent += len(chunk)
            remain -= len(chunk)
        self.send(b"\x04")
        if not ended_early:
            self.expect(b"\x04")
        out = self.expect(b"\x04", timeout)
        err = self.expect(b"\x04", 30)
        self.expect(b">", 30)
        return out, err

    def close(self):
        """Stops the machine; returns what the kernel console printed."""
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        try:
            with open(self.klog_path, "rb") as f:
                klog = f.read()
        except OSError:
            klog = b""
        try:
            os.unlink(self.klog_path)
            os.rmdir(self.tmp)
        except OSError:
            pass
        return klog
