"""WaveFile over WAV files written by sox at every supported format (8-bit
unsigned and 16-bit signed, mono and stereo, several rates) and over the
forms sox does not write (the 18- and 40-byte format chunks, chunks of odd
size with their pad byte, more than 64 KiB of other chunks before the data,
an odd 16-bit tail): the buffers handed out carry exactly the file's samples,
the last one completed to whole words with silence. A consumer taking one
channel at a time gets the right channel one sample on. Malformed headers
and arguments raise the errors they should.

    test_wave_file.py DRIVER
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from scenario import arguments, parse_records, run_driver


def check(cond, what):
    if not cond:
        sys.exit("FAILED: %s" % (what,))


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def fmt_body(channels, rate, bits, size=16, fmt=1, valid=None, sub=1):
    align = channels * bits // 8
    body = struct.pack("<HHIIHH", fmt, channels, rate, rate * align, align, bits)
    if size >= 18:
        body += struct.pack("<H", size - 18)
    if size == 40:
        body += struct.pack("<HIH", valid if valid is not None else bits, 3, sub) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
    return body[:size]


def wav(fmt, data, before=b"", fmt_size=None):
    body = b"WAVE" + chunk(b"fmt ", fmt) + before + chunk(b"data", data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def pcm_of(path):
    """The data chunk of a WAV file, walking its chunks."""
    raw = open(path, "rb").read()
    pos = 12
    fmt = None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack_from("<I", raw, pos + 4)[0]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", raw, pos + 8)
        if cid == b"data":
            return fmt, raw[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    sys.exit("no data chunk in %s" % path)


def expected(data, bits):
    """The data as the source hands it out: the tail made whole words."""
    if len(data) % 4 == 0:
        return data
    pad = (len(data) + 3) & ~3
    if bits == 8:
        return data + b"\x80" * (pad - len(data))
    data = data[:len(data) & ~1]
    return data + b"\0" * (pad - len(data))


def play(driver, tmp, paths, buffer=None):
    """Every buffer of each file, concatenated, as bytes."""
    prog = ["import audiocore"]
    for p in paths:
        arg = "" if buffer is None else ", bytearray(%d)" % buffer
        prog.append("w = audiocore.WaveFile(open(%r, 'rb')%s)" % (p, arg))
        prog.append("print(w.sample_rate, w.channel_count, w.bits_per_sample)")
        prog.append("while audiotest.pull(w) == 1:\n    pass")
    data, out = run_driver(driver, "\n".join(prog) + "\n", tmp)
    lines = out.replace("\r", "").split("\n")
    # Records: result, count, samples; the width does not matter here.
    results = []
    pos = 0
    per_file = []
    current = b""
    while pos < len(data):
        r = data[pos]
        count = struct.unpack_from("<I", data, pos + 1)[0]
        pos += 5
        width = int(lines[len(per_file)].split()[2]) // 8
        current += data[pos:pos + count * width]
        pos += count * width
        results.append(r)
        if r != 1:
            per_file.append((r, current))
            current = b""
    return per_file, lines


def main():
    driver = arguments().driver
    check(shutil.which("sox"), "sox is needed (tools/setup.sh installs it)")
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for rate in (8000, 11025, 22050, 44100, 48000):
            for channels in (1, 2):
                for bits, enc in ((8, "unsigned-integer"), (16, "signed-integer")):
                    path = os.path.join(tmp, "sox_%d_%d_%d.wav" % (rate, channels, bits))
                    secs = "0.%02d3" % (rate % 7 + 1)
                    subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", str(bits), "-e", enc,
                                    path, "synth", secs, "sine", "440", "sine", "1234", "vol", "0.9"], check=True)
                    files.append(path)
        # What sox does not write.
        rng_data = bytes((k * 37 + 11) % 256 for k in range(3001))
        hand = {
            "fmt18.wav": wav(fmt_body(2, 16000, 16, 18), rng_data[:2000]),
            "fmt40.wav": wav(fmt_body(1, 16000, 16, 40, fmt=0xFFFE), rng_data[:1500]),
            "odd_chunk.wav": wav(fmt_body(1, 8000, 8), rng_data[:777], before=chunk(b"LIST", b"INFOISFT\x03\x00\x00\x00ab\x00")),
            "big_meta.wav": wav(fmt_body(2, 22050, 8), rng_data[:1000], before=chunk(b"junk", bytes(70001))),
            "odd_tail.wav": wav(fmt_body(1, 8000, 16), rng_data[:1001]),
            "odd_fmt.wav": wav(fmt_body(1, 8000, 16, 18)[:17] + b"\0", rng_data[:40]),
        }
        for name, content in hand.items():
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(content)
            files.append(path)
        # odd_fmt.wav: a 17-byte format chunk (extended form cut short) with its pad byte.
        raw = bytearray(open(os.path.join(tmp, "odd_fmt.wav"), "rb").read())
        raw[16:20] = struct.pack("<I", 17)
        open(os.path.join(tmp, "odd_fmt.wav"), "wb").write(bytes(raw[:20 + 17]) + b"\0" + bytes(raw[20 + 18:]))

        for buffer in (None, 8, 1024):
            per_file, lines = play(driver, tmp, files, buffer)
            check(len(per_file) == len(files), (buffer, len(per_file), lines[-5:]))
            for k, path in enumerate(files):
                fmt, data = pcm_of(path)
                r, got = per_file[k]
                check(lines[k] == "%d %d %d" % (fmt[2], fmt[1], fmt[5]), (path, lines[k]))
                check(r == 0, (path, "result", r))
                check(got == expected(data, fmt[5]), "%s (buffer %s): %d bytes played, %d in the file" %
                      (os.path.basename(path), buffer, len(got), len(data)))
        print("%d files played exactly with the default buffers, 8 bytes and 1024 bytes" % len(files))

        # One channel at a time: one read per buffer, the right channel one
        # sample on; a rewind plays from the start again.
        stereo = os.path.join(tmp, "sox_22050_2_16.wav")
        _, data = pcm_of(stereo)
        prog = """import audiocore
w = audiocore.WaveFile(%r)
for i in range(3):
    audiotest.pull(w, True, 0)
    audiotest.pull(w, True, 1)
audiotest.reset(w, True, 0)
audiotest.reset(w, True, 1)
audiotest.pull(w, True, 0)
""" % stereo
        out, _ = run_driver(driver, prog, tmp)
        records = parse_records(out, ["h"] * 7)
        samples = struct.unpack("<%dh" % (len(data) // 2), data)
        check([s for _, b in records[0:6:2] for s in b] == list(samples[0:384:2]), "left channel")
        check([s for _, b in records[1:6:2] for s in b] == list(samples[1:384:2]), "right channel")
        check(records[6][1] == list(samples[0:128:2]), "after the rewind")
        print("single-channel consumers and rewinding")

        bad = {
            "not_riff.wav": b"RIFX" + bytes(40),
            "fmt44.wav": b"RIFF\0\0\0\0WAVEfmt " + struct.pack("<I", 44) + bytes(60),
            "fmt14.wav": b"RIFF\0\0\0\0WAVEfmt " + struct.pack("<I", 14) + bytes(60),
            "bits24.wav": wav(fmt_body(2, 8000, 24), bytes(60)),
            "bits12.wav": wav(fmt_body(1, 8000, 12), bytes(60)),
            "chan0.wav": wav(fmt_body(0, 8000, 16), bytes(60)),
            "chan3.wav": wav(fmt_body(3, 8000, 16), bytes(60)),
            "rate0.wav": wav(fmt_body(1, 0, 16), bytes(60)),
            "float.wav": wav(fmt_body(1, 8000, 16, fmt=3), bytes(60)),
            "ext_float.wav": wav(fmt_body(1, 8000, 16, 40, fmt=0xFFFE, sub=3), bytes(60)),
            "ext_valid.wav": wav(fmt_body(1, 8000, 16, 40, fmt=0xFFFE, valid=12), bytes(60)),
            "fmt18_extra.wav": wav(fmt_body(1, 8000, 16, 18)[:16] + b"\x02\x00", bytes(60)),
            "no_data.wav": b"RIFF\0\0\0\0WAVE" + chunk(b"fmt ", fmt_body(1, 8000, 16)) + chunk(b"LIST", bytes(9)),
            "short.wav": b"RIFF\0\0\0\0WAVEfm",
            "truncated_fmt.wav": b"RIFF\0\0\0\0WAVEfmt " + struct.pack("<I", 16) + bytes(6),
        }
        for name, content in bad.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(content)
        cut = os.path.join(tmp, "cut.wav")
        with open(cut, "wb") as f:
            f.write(wav(fmt_body(1, 8000, 16), bytes(range(256)) * 4)[:600])
        prog = ["import audiocore", "def t(f):",
                "    try:", "        f()", "        print('no error')",
                "    except Exception as e:", "        print(type(e).__name__, e)"]
        for name in bad:
            prog.append("t(lambda: audiocore.WaveFile(%r))" % os.path.join(tmp, name))
        good = files[0]
        prog += [
            "t(lambda: audiocore.WaveFile(open(%r, 'r')))" % good,
            "t(lambda: audiocore.WaveFile(%r, bytearray(7)))" % good,
            "t(lambda: audiocore.WaveFile(%r, bytearray(12)))" % good,
            "t(lambda: audiocore.WaveFile(%r, bytearray(2048)))" % good,
            "t(lambda: audiocore.WaveFile(%r, b'12345678'))" % good,
            "w = audiocore.WaveFile(%r)" % cut,
            "r = 1",
            "while r == 1:\n    r = audiotest.pull(w)",
            "print('cut file ends with', r)",
            "w.deinit()",
            "t(lambda: w.sample_rate)",
            "print(audiotest.pull(w))",
        ]
        _, out = run_driver(driver, "\n".join(prog) + "\n", tmp)
        lines = out.replace("\r", "").split("\n")
        want = [
            "ValueError Invalid file", "ValueError Invalid format chunk size", "ValueError Invalid format chunk size",
            "ValueError Format not supported", "ValueError Format not supported", "ValueError Format not supported",
            "ValueError Format not supported", "ValueError Format not supported", "ValueError Format not supported",
            "ValueError Format not supported", "ValueError Format not supported", "ValueError Format not supported",
            "OSError [Errno 5] Input/output error", "ValueError Invalid file", "ValueError Invalid file",
            "TypeError file must be a file opened in byte mode", "ValueError buffer length must be 8-1024",
            "ValueError Buffer must be a multiple of 8 bytes", "ValueError buffer length must be 8-1024",
            "TypeError object with buffer protocol required",
            "cut file ends with 2",
            "ValueError Object has been deinitialized and can no longer be used. Create a new object.", "2",
        ]
        for k, w in enumerate(want):
            check(k < len(lines) and lines[k] == w, "case %d: %r, wanted %r" % (k, lines[k] if k < len(lines) else None, w))
        print("%d malformed files and arguments refused with their errors" % len(want))
    print("ok")


if __name__ == "__main__":
    main()
