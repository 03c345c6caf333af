"""Runs a program on a board whose drive holds given files, and reads back the
files the program wrote: for checks that move more data than fits comfortably
in a program's text or output.

    with BoardDrive(velorin) as d:
        d.put("in.bin", data)
        out = d.run(program_text)      # console output; raises on failure
        d.get("out.bin")
"""
import os
import shutil
import subprocess
import tempfile

PART = 0xE28000  # the drive's offset in the board's flash image
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
ENV.setdefault("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0")


class BoardDrive:
    def __init__(self, velorin):
        self.velorin = velorin
        self.tmp = tempfile.mkdtemp(prefix="vx_board_")
        self.img = os.path.join(self.tmp, "flash.img")
        # A first run on a blank chip formats the drive.
        self.run("pass\n")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _drive(self):
        return "%s@@%d" % (self.img, PART)

    def run(self, program, check=True):
        """Runs program (text) on the board; returns (status, console output)
        or, with check, the output after asserting success."""
        path = os.path.join(self.tmp, "prog.py")
        with open(path, "w") as f:
            f.write(program)
        proc = subprocess.run([self.velorin, "run", "--clock", "virtual", "--flash", self.img, path],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=ENV, timeout=300)
        out = proc.stdout.decode(errors="replace")
        if check:
            if proc.returncode != 0:
                raise AssertionError("board program failed (%d):\n%s" % (proc.returncode, out))
            return out
        return proc.returncode, out

    def put(self, name, data):
        local = os.path.join(self.tmp, "put.bin")
        with open(local, "wb") as f:
            f.write(data)
        subprocess.run(["mcopy", "-o", "-i", self._drive(), local, "::/" + name], check=True, env=ENV,
                       capture_output=True, timeout=60)

    def get(self, name):
        return subprocess.run(["mtype", "-i", self._drive(), "::/" + name], check=True, env=ENV,
                              capture_output=True, timeout=60).stdout
