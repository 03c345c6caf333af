"""Every Biquad mode through audiofilters.Filter against sox's filters of the
same kind (the common biquad formulas in double precision): white noise at
22050 Hz filtered both ways must agree to within the error of the Q15
coefficients, the integer filter and the polynomial sine and cosine. A mode
built on the wrong formula (a band pass of the other gain law, a shelf on the
wrong side, a gain read as decibels) misses by far more.

    test_filter_sox.py DRIVER
"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

from scenario import run_driver, parse_records

RATE = 22050
FRAMES = 8192
BUFFER_FRAMES = 1024

# mode, frequency, Q, A, sox effect (A is the amplitude factor: the peak's
# gain is A squared, as sox's gain of 40 log10(A) dB gives)
CASES = [
    ("LOW_PASS", 1500, 0.7071067, None, "lowpass 1500 0.7071067q"),
    ("LOW_PASS", 4000, 3.0, None, "lowpass 4000 3q"),
    ("HIGH_PASS", 800, 0.7071067, None, "highpass 800 0.7071067q"),
    ("HIGH_PASS", 3000, 1.5, None, "highpass 3000 1.5q"),
    ("BAND_PASS", 2000, 2.0, None, "bandpass 2000 2q"),
    ("NOTCH", 2500, 1.0, None, "bandreject 2500 1q"),
    ("PEAKING_EQ", 1200, 1.0, 2.0, "equalizer 1200 1q %r" % (40 * math.log10(2.0))),
    ("PEAKING_EQ", 3500, 4.0, 0.5, "equalizer 3500 4q %r" % (40 * math.log10(0.5))),
    ("LOW_SHELF", 1000, 0.7071067, 1.5, "bass %r 1000 0.7071067q" % (40 * math.log10(1.5))),
    ("HIGH_SHELF", 2000, 0.7071067, 0.6, "treble %r 2000 0.7071067q" % (40 * math.log10(0.6))),
]

# Error allowed, as a fraction of the reference's RMS.
TOLERANCE = 0.01


def noise():
    rng = random.Random(26)
    return [rng.randint(-4000, 4000) for _ in range(FRAMES)]


def sox_filter(tmp, samples, effect, k):
    src = os.path.join(tmp, "in.wav")
    dst = os.path.join(tmp, "out%d.wav" % k)
    with wave.open(src, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    subprocess.run(["sox", "-D", src, dst] + effect.split(), check=True)
    with wave.open(dst, "rb") as r:
        data = r.readframes(r.getnframes())
    return list(struct.unpack("<%dh" % (len(data) // 2), data))


def main():
    driver = sys.argv[1]
    if shutil.which("sox") is None:
        sys.exit("sox is needed (tools/setup.sh installs it)")
    samples = noise()
    pulls = FRAMES // BUFFER_FRAMES
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "noise.raw")
        with open(raw, "wb") as f:
            f.write(struct.pack("<%dh" % FRAMES, *samples))
        lines = ["import audiocore, audiofilters, synthio",
                 "src = audiocore.RawSample(audiotest.array('h', open(%r, 'rb').read()), sample_rate=%d)" %
                 (raw, RATE)]
        for mode, f0, q, a, _ in CASES:
            lines.append("fx = audiofilters.Filter(filter=synthio.Biquad(synthio.FilterMode.%s, %d, Q=%r, A=%r), "
                         "buffer_size=%d, sample_rate=%d)" % (mode, f0, q, a, 2 * BUFFER_FRAMES, RATE))
            lines.append("fx.play(src)")
            lines.append("for i in range(%d):\n    audiotest.pull(fx)" % pulls)
        out, _ = run_driver(driver, "\n".join(lines) + "\n", tmp)
        records = parse_records(out, ["h"] * (pulls * len(CASES)))
        if len(records) != pulls * len(CASES):
            sys.exit("%d buffers, %d expected" % (len(records), pulls * len(CASES)))
        for k, (mode, f0, q, a, effect) in enumerate(CASES):
            got = [s for _, block in records[k * pulls:(k + 1) * pulls] for s in block]
            want = sox_filter(tmp, samples, effect, k)
            err = math.sqrt(sum((x - y) ** 2 for x, y in zip(got, want)) / FRAMES)
            rms = math.sqrt(sum(y * y for y in want) / FRAMES)
            ratio = err / rms
            ok = ratio <= TOLERANCE
            print("%-10s f0=%-5d Q=%-9r A=%-5r error %.5f of the signal%s" %
                  (mode, f0, q, a, ratio, "" if ok else "  <- too far from sox's " + effect))
            failures += not ok
    if failures:
        sys.exit("FAILED: %d of %d filters" % (failures, len(CASES)))
    print("ok: %d filters" % len(CASES))


if __name__ == "__main__":
    main()
