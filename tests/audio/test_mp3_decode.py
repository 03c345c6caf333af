"""MP3 files made by an independent encoder (lame, from sox-made WAV files)
decode to the samples of libmpg123's own reader on the firmware's processor
exactly, and to those of mpg123's command-line decoder (--no-gapless: whole
frames) within the last bit of the decoder's floating point (the command-line
tool is built for another processor). MPEG-1, -2 and -2.5, mono and stereo,
constant and variable bit rates, ID3v2 tags before the audio (also with
frame-like bytes inside, and on a stream that cannot seek or delivers a
little at a time), looping, rms_level, samples_decoded, a consumer taking one
channel at a time, and broken input.

    test_mp3_decode.py DRIVER MP3_REFERENCE
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from scenario import arguments, parse_records, run_driver

CASES = [
    # name, sox synthesis, rate, channels, lame options
    ("stereo44", "sine 440 sine 660", 44100, 2, ["-b", "128"]),
    ("mono22", "sine 300", 22050, 1, ["-b", "32"]),
    ("vbr32", "pinknoise", 32000, 2, ["-V", "5"]),
    ("mono8", "sine 1000", 8000, 1, ["-b", "16"]),
    ("joint48", "sine 200 sine 3000", 48000, 2, ["-b", "192", "-m", "j", "--add-id3v2", "--tt", "velorin"]),
]


def check(cond, what):
    if not cond:
        sys.exit("FAILED: %s" % (what,))


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, timeout=120, **kw)
    check(r.returncode == 0, "%s: %s" % (args, r.stderr.decode(errors="replace")))
    return r.stdout


def samples_of(raw):
    return list(struct.unpack("<%dh" % (len(raw) // 2), raw))


def id3_tag(size, body=b""):
    """An ID3v2.3 tag of size bytes in all, its body padded with zeros."""
    body = body + bytes(size - 10 - len(body))
    n = len(body)
    return b"ID3\x03\x00\x00" + bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F]) + body


def decode_program(path, opener, extra=""):
    return """import audiomp3
d = audiomp3.MP3Decoder(%s)
print(d.sample_rate, d.channel_count, d.bits_per_sample)
while audiotest.pull(d) == 1:
    pass
print(d.samples_decoded)
%s""" % (opener % repr(path), extra)


def firmware_decode(driver, tmp, path, opener="open(%s, 'rb')", extra=""):
    data, out = run_driver(driver, decode_program(path, opener, extra), tmp)
    records = parse_records(data, ["h"] * 100000)
    return records, out.replace("\r", "").split("\n")


def main():
    args = arguments()
    driver, reference = args.driver, args.mp3_reference
    check(reference is not None, "usage: test_mp3_decode.py DRIVER MP3_REFERENCE")
    for tool in ("sox", "lame", "mpg123"):
        check(shutil.which(tool), "%s is needed (tools/setup.sh installs it)" % tool)
    with tempfile.TemporaryDirectory() as tmp:
        for name, synth, rate, channels, lame in CASES:
            wav = os.path.join(tmp, name + ".wav")
            mp3 = os.path.join(tmp, name + ".mp3")
            run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav, "synth", "0.7"] + synth.split()
                + ["vol", "0.8"])
            run(["lame", "--quiet"] + lame + [wav, mp3])
            want = samples_of(run([reference, mp3]))
            cli = samples_of(run(["mpg123", "--no-gapless", "-q", "-s", mp3]))
            records, out = firmware_decode(driver, tmp, mp3)
            check(out[0] == "%d %d 16" % (rate, channels), (name, out[0]))
            got = [s for _, b in records for s in b]
            check(records[-1][0] == 0 and all(r == 1 for r, _ in records[:-1]), (name, [r for r, _ in records]))
            check(got == want, "%s: %d samples, libmpg123's reader gives %d; first difference at %s" %
                  (name, len(got), len(want), next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), None)))
            check(len(cli) == len(got), "%s: the command-line decoder gives %d samples, %d here" % (name, len(cli), len(got)))
            off = [i for i, (a, b) in enumerate(zip(got, cli)) if a != b]
            check(all(abs(got[i] - cli[i]) <= 1 for i in off), "%s: more than one step from the command-line decoder" % name)
            check(int(out[1]) == len(got), (name, "samples_decoded", out[1], len(got)))
            print("%s: %d samples equal to libmpg123's reader; %d (%.3f%%) one step from the command-line decoder" %
                  (name, len(got), len(off), 100.0 * len(off) / len(got)))

        stereo = os.path.join(tmp, "stereo44.mp3")
        want = samples_of(run([reference, stereo]))
        audio = open(stereo, "rb").read()

        # A 1000-byte tag, with frame headers inside it, before the audio:
        # skipped by seeking, by reading on a stream that cannot seek, and on
        # one that gives a little at a time with pauses (silence meanwhile).
        tagged = os.path.join(tmp, "tagged.mp3")
        fake = bytes([0xFF, 0xFB, 0x90, 0x64]) * 50
        with open(tagged, "wb") as f:
            f.write(id3_tag(1000, fake) + audio)
        for opener in ("open(%s, 'rb')", "audiotest.stream(%s, False)", "audiotest.stream(%s, False, 300, True)"):
            records, out = firmware_decode(driver, tmp, tagged, opener)
            got = [s for _, b in records if any(b) for s in b]
            check(got == [s for s in want] or got == [s for k in range(0, len(want), 2304)
                                                     for s in want[k:k + 2304] if any(want[k:k + 2304])],
                  "tagged file through %s: %d samples, %d wanted" % (opener, len(got), len(want)))
        print("1000-byte tag skipped: seeking, reading, and a slow stream")

        # Looping: played to the end, rewound, the same samples again from
        # samples_decoded 0; the last buffer's root mean square.
        extra = """print(d.rms_level)
audiotest.reset(d)
print(d.samples_decoded)
while audiotest.pull(d) == 1:
    pass
print(d.samples_decoded)
"""
        records, out = firmware_decode(driver, tmp, stereo, extra=extra)
        half = len(records) // 2
        first = [s for _, b in records[:half] for s in b]
        second = [s for _, b in records[half:] for s in b]
        check(first == want and second == want, "the second pass after the rewind")
        check(out[2:5] == [out[2], "0", str(len(want))] and out[1] == str(len(want)), ("samples_decoded", out))
        last = records[half - 1][1]
        rms = math.sqrt(sum(s * s for s in last) / len(last))
        check(abs(float(out[2]) - rms) <= rms * 1e-4 + 1e-3, ("rms_level", out[2], rms))
        print("looping: the same samples after the rewind; rms_level %s" % out[2])

        # One channel at a time: the second consumer gets the same frame,
        # one sample on, and samples_decoded counts the frame once.
        prog = """import audiomp3
d = audiomp3.MP3Decoder(open(%r, 'rb'))
for i in range(3):
    audiotest.pull(d, True, 0)
    audiotest.pull(d, True, 1)
print(d.samples_decoded)
m = audiomp3.MP3Decoder(open(%r, 'rb'))
audiotest.pull(m, True, 0)
audiotest.pull(m, True, 1)
print(m.samples_decoded)
""" % (stereo, os.path.join(tmp, "mono22.mp3"))
        data, out = run_driver(driver, prog, tmp)
        records = parse_records(data, ["h"] * 8)
        check([s for _, b in records[:6:2] for s in b] == want[0:3 * 2304:2], "left channel, frame by frame")
        check([s for _, b in records[1:6:2] for s in b] == want[1:3 * 2304:2], "right channel, frame by frame")
        check(records[6][1] == records[7][1], "a mono frame serves both channels alike")
        check(out.replace("\r", "").split("\n")[:2] == [str(3 * 2304), "576"], ("samples_decoded with two consumers", out))
        print("single-channel consumers: one decode per frame")

        # Broken input: clear errors at construction, no crash in playback.
        junk = os.path.join(tmp, "junk.mp3")
        with open(junk, "wb") as f:
            f.write(bytes(range(256)) * 8)
        cut = os.path.join(tmp, "cut.mp3")
        with open(cut, "wb") as f:
            f.write(audio[: len(audio) // 2 + 77])
        torn = os.path.join(tmp, "torn.mp3")
        with open(torn, "wb") as f:
            f.write(audio[:6000] + bytes(range(200, 256)) * 40 + audio[6000:])
        prog = """import audiomp3
for path, mode in ((%r, 'rb'), (%r, 'r')):
    try:
        audiomp3.MP3Decoder(open(path, mode))
    except Exception as e:
        print(type(e).__name__, e)
for path in (%r, %r):
    d = audiomp3.MP3Decoder(path)
    n = 0
    while True:
        r = audiotest.pull(d)
        n += 1
        if r != 1:
            break
    print(r, n)
d.deinit()
try:
    d.samples_decoded
except ValueError as e:
    print(e)
""" % (junk, stereo, cut, torn)
        data, out = run_driver(driver, prog, tmp)
        lines = out.replace("\r", "").split("\n")
        check(lines[0] == "RuntimeError Failed to parse MP3 file", lines)
        check(lines[1] == "TypeError file must be a file opened in byte mode", lines)
        check(lines[2].startswith("0 ") and lines[3].split()[0] in ("0", "1", "2"), lines)
        check(lines[4] == "Object has been deinitialized and can no longer be used. Create a new object.", lines)
        print("broken input: %s" % "; ".join(lines[:4]))
    print("ok")


if __name__ == "__main__":
    main()
