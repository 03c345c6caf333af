"""End-to-end: the bench's `audio` command on a running board. code.py plays
a synthesizer through board.I2SOUT(); `velorin ctl audio status` lists the
take with its format and no underrun, `audio record` writes it as a WAV file
(the last take, or the one asked for), `audio clear` empties the tape, and
bad words get the usage text."""
import os
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(__file__))
from test_boot import Board, VELORIN, WAIT_TEXT, check  # noqa: E402

CODE = b"""import board, synthio
i2s = board.I2SOUT()
s = synthio.Synthesizer(sample_rate=16000, channel_count=2)
s.press((60, 64, 67))
i2s.play(s)
for i in range(200000):
    pass
i2s.stop()
print("played")
"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        img = os.path.join(tmp, "disk.img")
        fmt = os.path.join(tmp, "fmt.py")
        with open(fmt, "w") as f:
            f.write("pass\n")
        subprocess.run([VELORIN, "run", "--flash", img, fmt], check=True, timeout=60)
        code = os.path.join(tmp, "code.py")
        with open(code, "wb") as f:
            f.write(CODE)
        subprocess.run(["mcopy", "-o", "-i", "%s@@%d" % (img, 0xE28000), code, "::code.py"], check=True,
                       env=dict(os.environ, MTOOLS_SKIP_CHECK="1"), timeout=30)
        b = Board(tmp, "--clock", "virtual")
        seen = b.read_until(WAIT_TEXT)
        check(b"played" in seen, seen)
        status = b.ctl("audio", "status")
        check(status.startswith("take 0 start 1 at ") and "16000 Hz 16-bit 2 ch" in status and
              status.rstrip().endswith(", 0 underruns"), status)
        frames = int(status.split(" ch, ")[1].split()[0])
        out = os.path.join(tmp, "out.wav")
        b.ctl("audio", "record", out)
        with wave.open(out) as w:
            check((w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()) == (16000, 2, 2, frames),
                  (w.getparams(), frames))
            check(any(w.readframes(frames)), "the recording is silent")
        b.ctl("audio", "record", out, "0")
        for words, text in ((["audio", "record", out, "1"], b"no such take"),
                            (["audio", "record", out, "x"], b"usage: audio"),
                            (["audio", "loud"], b"usage: audio")):
            r = b.ctl_raw(*words)
            check(r.returncode == 1 and text in r.stderr, (words, r))
        b.ctl("audio", "clear")
        check(b.ctl("audio", "status") == "", "the tape is empty after clear")
        r = b.ctl_raw("audio", "record", out)
        check(r.returncode == 1 and b"nothing played yet" in r.stderr, r)
        b.ctl("quit")
        check(b.proc.wait(timeout=10) == 0, "exit status")
    print("ok")


if __name__ == "__main__":
    main()
