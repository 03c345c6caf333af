"""The effects', blocks', filters' and MIDI tracks' documented cases and their
hostile inputs, each a small program on the host driver with what it must
print (and, where samples tell, what its buffers must hold): argument
errors, zero, negative, infinite and not-a-number parameters held to their
ranges, delay memories too small to exist, sources that end, loop empty or
loop back into the effect, 8-bit distortion on the 16-bit scale, lo-fi and
soft-clip results held within 16 bits, MIDI tracks with every kind of
malformed event, from_file's checks, tempo changes and rewinds.

    test_effect_cases.py DRIVER
"""
import os
import struct
import sys
import tempfile

from scenario import arguments, run_driver

PRELUDE = r"""
import audiocore, audiodelays, audiofilters, audiofreeverb, synthio
A = audiotest.array
def h(*v):
    return A('h', b''.join(x.to_bytes(2, 'little', signed=True) for x in v))
def b8(*v):
    return A('b', bytes((x + 256) % 256 for x in v))
def err(f):
    try:
        f()
        print('no error')
    except Exception as e:
        print(type(e).__name__, e)
"""

CASES = [
    ("arguments", r"""
err(lambda: audiodelays.Echo(sample_rate=100, max_delay_ms=5))
err(lambda: audiodelays.Echo(sample_rate=100, max_delay_ms=10))
err(lambda: audiodelays.Flanger(sample_rate=10))
err(lambda: audiodelays.Flanger(max_delay_ms=101))
err(lambda: audiodelays.Chorus(sample_rate=1, max_delay_ms=999))
err(lambda: audiodelays.MultiTapDelay(max_delay_ms=0))
err(lambda: audiodelays.Echo(bits_per_sample=12))
err(lambda: audiodelays.Echo(buffer_size=0))
err(lambda: audiodelays.Echo(buffer_size=3, channel_count=2))
err(lambda: audiodelays.Echo(channel_count=3))
err(lambda: audiodelays.Echo(sample_rate=0))
err(lambda: audiodelays.Echo(mix='loud'))
err(lambda: audiodelays.MultiTapDelay(taps=[]))
err(lambda: audiodelays.MultiTapDelay(taps=[1.5]))
err(lambda: audiodelays.MultiTapDelay(taps=[(0.5, -1)]))
err(lambda: audiodelays.MultiTapDelay(taps=[(0.5,)]))
err(lambda: audiodelays.MultiTapDelay(taps=[None]))
err(lambda: audiodelays.MultiTapDelay(taps=3))
err(lambda: audiodelays.MultiTapDelay(delay_ms=synthio.LFO()))
print(audiodelays.MultiTapDelay(taps=[0.5, (0.25, 0.5), 1]).taps)
err(lambda: audiodelays.PitchShift(window=1))
err(lambda: audiodelays.PitchShift(window=2, channel_count=2))
err(lambda: audiodelays.PitchShift(overlap=2))
err(lambda: audiodelays.PitchShift(overlap=6, channel_count=2))
print(audiodelays.PitchShift(overlap=0).playing)
err(lambda: audiodelays.GranularPitchShift(density=9))
err(lambda: audiodelays.GranularPitchShift(density=-1))
err(lambda: audiodelays.GranularPitchShift(grain_size=1))
g = audiodelays.GranularPitchShift(density=0, spread=7)
print(g.spread)
g.spread = -3
print(g.spread)
err(lambda: audiofreeverb.Freeverb(bits_per_sample=8))
err(lambda: audiofreeverb.Freeverb(samples_signed=False))
err(lambda: audiofreeverb.Freeverb(bits_per_sample=12))
err(lambda: audiofilters.Distortion(mode=2))
err(lambda: audiofilters.Phaser(stages=256))
p = audiofilters.Phaser(stages=0)
print(p.stages)
p.stages = 3
print(p.stages)
err(lambda: audiodelays.Echo(filter=5))
err(lambda: audiodelays.Echo(filter=(synthio.Biquad(synthio.FilterMode.NOTCH, 100), 5)))
print(audiofilters.DistortionMode.LOFI, audiofilters.Distortion().mode)
""", """ValueError max_delay_ms must be >= 10
no error
ValueError max_delay_ms must be >= 100
ValueError max_delay_ms must be 1-100
ValueError max_delay_ms must be >= 1000
ValueError max_delay_ms must be 1-4000
ValueError bits_per_sample must be 8 or 16
ValueError buffer_size must be >= 2
ValueError buffer_size must be >= 4
ValueError channel_count must be 1-2
ValueError sample_rate must be >= 1
TypeError mix must be of type BlockInput, not str
ValueError items length must be >= 1
ValueError position must be 0-1
ValueError level must be 0-1
ValueError items length must be 2
TypeError object in taps must be of type iterable or float, not NoneType
TypeError taps must be of type iterable, not int
TypeError delay_ms must be of type float, not LFO
((0.5, 1.0), (0.25, 0.5), (1.0, 1.0))
ValueError window must be >= 2
ValueError window must be >= 4
ValueError overlap must be >= 4
ValueError overlap must be >= 8
False
ValueError density must be 1-8
ValueError density must be 1-8
ValueError grain_size must be >= 2
1.0
0.0
ValueError bits_per_sample must be 16
ValueError samples_signed must be true
ValueError bits_per_sample must be 16
TypeError mode must be of type DistortionMode, not int
ValueError stages must be 0-255
1
3
TypeError filter must be of type Biquad or tuple, not int
TypeError object in filter must be of type Biquad, not int
audiofilters.DistortionMode.LOFI audiofilters.DistortionMode.CLIP
""", None),
    ("lifecycle", r"""
src = audiocore.RawSample(h(1000, -1000, 2000, -2000), sample_rate=8000)
e = audiodelays.Echo(buffer_size=16, mix=0.0)
print(e.playing)
e.play(src)
print(e.playing, e.sample_rate, e.bits_per_sample, e.channel_count)
audiotest.pull(e)
print(e.playing)
audiotest.pull(e)
print(e.playing)
err(lambda: e.play(audiocore.RawSample(h(1), sample_rate=22050)))
err(lambda: e.play(audiocore.RawSample(h(1, 2), channel_count=2)))
err(lambda: e.play(audiocore.RawSample(b8(1))))
err(lambda: e.play(5))
e.play(src, loop=True)
e.stop()
print(e.playing)
with audiofilters.Filter() as f:
    pass
err(lambda: f.play(src))
err(lambda: f.mix)
err(lambda: f.playing)
# An effect reached again through its own input gives up the input.
loop = audiodelays.Echo(buffer_size=16)
loop.play(loop)
print(loop.playing, audiotest.pull(loop), loop.playing)
a = audiodelays.Chorus(buffer_size=16)
b = audiodelays.Chorus(buffer_size=16)
a.play(b)
b.play(a, loop=True)
print(audiotest.pull(a), a.playing, b.playing)
print(audiotest.pull(a), a.playing, b.playing)
# A looping input with nothing in it: silence, and no hang.
empty = audiocore.RawSample(h())
z = audiodelays.Echo(buffer_size=16)
z.play(empty, loop=True)
print(audiotest.pull(z), audiotest.pull(z), z.playing)
""", """False
True 8000 16 1
False
False
ValueError The sample's sample_rate does not match
ValueError The sample's channel_count does not match
ValueError The sample's bits_per_sample does not match
TypeError 'int' object does not support 'protocol_audiosample'
False
ValueError Object has been deinitialized and can no longer be used. Create a new object.
ValueError Object has been deinitialized and can no longer be used. Create a new object.
ValueError Object has been deinitialized and can no longer be used. Create a new object.
False 1 False
1 True True
1 True False
1 1 True
""", "lifecycle"),
    ("hostile", r"""
src = audiocore.RawSample(h(*[(k * 4099) % 30000 - 15000 for k in range(300)]), sample_rate=8000)
nan, inf = float('nan'), float('inf')
huge = float(1 << 100)
made = [
    audiodelays.Echo(delay_ms=nan, decay=nan, mix=nan),
    audiodelays.Echo(delay_ms=-5, decay=-1, mix=huge, freq_shift=False),
    audiodelays.Echo(delay_ms=inf, freq_shift=True, max_delay_ms=20),
    audiodelays.MultiTapDelay(delay_ms=nan, decay=inf, mix=-inf, taps=[0, 1]),
    audiodelays.MultiTapDelay(delay_ms=huge, taps=[(1, 1)] * 9),
    audiodelays.Chorus(delay_ms=nan, voices=huge, mix=inf),
    audiodelays.Chorus(delay_ms=0, voices=nan),
    audiodelays.Chorus(delay_ms=-huge, voices=-3),
    audiodelays.Flanger(min_delay_ms=nan, rate=inf, depth=huge, feedback=-huge, mix=nan),
    audiodelays.Flanger(min_delay_ms=-1, rate=-1, depth=-1, feedback=nan, mix=huge, invert=True),
    audiodelays.PitchShift(semitones=nan, mix=inf),
    audiodelays.PitchShift(semitones=huge, window=2, overlap=0),
    audiodelays.PitchShift(semitones=-huge, window=8, overlap=1000),
    audiodelays.GranularPitchShift(semitones=huge, grain_size=2, density=8, spread=nan),
    audiodelays.GranularPitchShift(semitones=inf, grain_size=3, spread=huge),
    audiofilters.Filter(filter=synthio.Biquad(synthio.FilterMode.LOW_SHELF, nan, Q=huge, A=huge), mix=nan),
    audiofilters.Filter(filter=synthio.Biquad(synthio.FilterMode.PEAKING_EQ, huge, A=synthio.LFO(offset=-1)), mix=inf),
    audiofilters.Filter(filter=synthio.Biquad(synthio.FilterMode.HIGH_PASS, -huge, Q=synthio.LFO(scale=0))),
    audiofilters.Phaser(frequency=nan, feedback=inf, mix=huge, stages=255),
    audiofilters.Distortion(drive=nan, pre_gain=huge, post_gain=inf, mode=audiofilters.DistortionMode.OVERDRIVE),
    audiofilters.Distortion(drive=huge, pre_gain=-huge, post_gain=nan, mode=audiofilters.DistortionMode.CLIP, soft_clip=True),
    audiofilters.Distortion(drive=1, pre_gain=60, post_gain=24, mode=audiofilters.DistortionMode.LOFI, soft_clip=True),
    audiofilters.Distortion(drive=inf, mode=audiofilters.DistortionMode.WAVESHAPE, soft_clip=True),
    audiofreeverb.Freeverb(roomsize=huge, damp=nan, mix=-inf),
]
for e in made:
    e.play(src, loop=True)
    for i in range(4):
        audiotest.pull(e)
print(len(made), 'ok')
l = synthio.LFO(once=True, rate=-1, phase_offset=5)
print(l.value)
l = synthio.LFO(once=True, rate=0, phase_offset=-5)
print(l.value)
l = synthio.LFO(rate=inf, phase_offset=nan)
print(l.value, l.phase)
l = synthio.LFO(phase_offset=-1 / 2 ** 30)
print(l.value)
err(lambda: synthio.Biquad(synthio.FilterMode.LOW_PASS, 1000, Q=0))
err(lambda: synthio.Biquad(synthio.FilterMode.LOW_PASS, 1000, Q=-1))
err(lambda: synthio.Biquad(synthio.FilterMode.LOW_PASS, 1000, Q=nan))
err(lambda: synthio.Biquad(synthio.FilterMode.PEAKING_EQ, 1000, A=0))
err(lambda: synthio.Biquad(synthio.FilterMode.LOW_PASS, 1000, Q='x'))
err(lambda: synthio.Biquad(3, 1000))
q = synthio.Biquad(synthio.FilterMode.LOW_PASS, 1000)
err(lambda: setattr(q, 'Q', 0))
print(q.Q, q.A, q.mode)
""", """24 ok
-0.999878
0.0
0.0 nan
0.0
ValueError Q must be > 0
ValueError Q must be > 0
ValueError Q must be > 0
ValueError A must be > 0
TypeError Q must be of type BlockInput, not str
TypeError mode must be of type FilterMode, not int
ValueError Q must be > 0
0.7071066 1.0 synthio.FilterMode.LOW_PASS
""", "hostile"),
    ("passthrough", r"""
src = audiocore.RawSample(h(*[(k * 977) % 20000 - 10000 for k in range(512)]), sample_rate=8000)
for e in [audiodelays.Echo(mix=0.0, buffer_size=1024), audiofilters.Filter(buffer_size=1024),
          audiofilters.Filter(mix=0.0, filter=synthio.Biquad(synthio.FilterMode.LOW_PASS, 100), buffer_size=1024),
          audiofilters.Filter(filter=synthio.Biquad(synthio.FilterMode.PEAKING_EQ, 800), buffer_size=1024),
          audiodelays.Flanger(mix=0.01, buffer_size=1024), audiofilters.Phaser(mix=0.01, buffer_size=1024),
          audiofilters.Distortion(mix=0, buffer_size=1024), audiodelays.PitchShift(mix=0, buffer_size=1024)]:
    e.play(src)
    audiotest.pull(e)
# 8-bit lo-fi on the 16-bit scale: 100 is 25600, 16384 with the low 14 bits
# cleared, 64 again.
d8 = audiofilters.Distortion(mode=audiofilters.DistortionMode.LOFI, drive=1, bits_per_sample=8, buffer_size=4)
d8.play(audiocore.RawSample(b8(100, -100, 127, 63)))
audiotest.pull(d8)
# Lo-fi with soft clip and every gain: held at full scale, never wrapped.
hot = audiofilters.Distortion(mode=audiofilters.DistortionMode.LOFI, drive=0, pre_gain=60, post_gain=24, soft_clip=True, buffer_size=8)
hot.play(audiocore.RawSample(h(20000, -20000, 100, -100)))
audiotest.pull(hot)
# pre_gain beyond 60 dB is 60 dB.
for g in (60, 100):
    d = audiofilters.Distortion(mode=audiofilters.DistortionMode.OVERDRIVE, pre_gain=g, buffer_size=1024)
    d.play(src)
    audiotest.pull(d)
# A Flanger of depth 0 holds its delay at min_delay_ms: one frame of delay,
# fed back at 0 and mixed at 1: the input plus the input one frame back
# (times 32767/32768).
fl = audiodelays.Flanger(min_delay_ms=0.125, depth=0, feedback=0, mix=1, buffer_size=16)
fl.play(audiocore.RawSample(h(1000, 0, 0, 0, 2000, 0, 0, 0)))
audiotest.pull(fl)
print(fl.lfo_value > 0)
""", "True\n", "passthrough"),
    ("tails", r"""
burst = audiocore.RawSample(h(*([16000, -16000] * 8)), sample_rate=8000)
for e in [audiodelays.Echo(delay_ms=2, buffer_size=64, decay=0.5, freq_shift=False), audiodelays.Chorus(buffer_size=64),
          audiodelays.Flanger(buffer_size=64), audiofreeverb.Freeverb(buffer_size=64),
          audiodelays.MultiTapDelay(delay_ms=2, buffer_size=64)]:
    e.play(burst)
    for i in range(60):
        audiotest.pull(e)
    print(type(e).__name__, e.playing)
""", "Echo False\nChorus False\nFlanger False\nFreeverb False\nMultiTapDelay False\n", "tails"),
    ("single channel", r"""
src = audiocore.RawSample(h(*[(k * 977) % 20000 - 10000 for k in range(200)]), channel_count=2, sample_rate=8000)
def pair():
    return audiofilters.Phaser(channel_count=2, buffer_size=64)
a, b = pair(), pair()
a.play(src, loop=True)
b.play(src, loop=True)
for i in range(3):
    audiotest.pull(a)
    audiotest.pull(b, True, 0)
    audiotest.pull(b, True, 1)
m = audiofilters.Phaser(buffer_size=64)
m.play(audiocore.RawSample(h(*range(0, 3000, 100)), sample_rate=8000), loop=True)
audiotest.pull(m, True, 0)
audiotest.pull(m, True, 1)
""", "", "single"),
    ("blocks", r"""
l = synthio.LFO(rate=1)
s = synthio.Synthesizer(sample_rate=11025)
s.blocks.append(l)
audiotest.pull(s)
print(l.phase == 256 / 11025, l.phase)
o = synthio.LFO(rate=2000, once=True, interpolate=False, waveform=h(1, 2, 3, 32767))
s.blocks.append(o)
for i in range(3):
    audiotest.pull(s)
print(o.value == 32767 / 32768, o.phase)
s.change(retrigger=o)
print(o.phase)
print(synthio.Math(synthio.MathOperation.MUL_DIV, 2, 3, 0).value, synthio.Math(synthio.MathOperation.SUM, 1, 2, 3).value)
m = synthio.Math(synthio.MathOperation.MID, 5, -1, 2)
print(m.value, m.operation)
m.a = l
s.blocks.append(m)
audiotest.pull(s)
print(m.value == min(max(l.value, -1), 2))
print(synthio.Biquad(synthio.FilterMode.LOW_PASS, 1000).Q)
""", """True 0.02321995
True 0.9999696
0.0
0.0 6.0
2.0 synthio.MathOperation.MID
True
0.7071066
""", None),
    ("midi", r"""
def track(data, tempo=480, **kw):
    return synthio.MidiTrack(data, tempo, **kw)
for data in [b'', b'\x00\x3c\x40', b'\x00\x90\x3c', b'\x00\x90\x3c\x90\x00', b'\x80\x80\x80\x80\x00\x90',
             b'\x00\xff\x01\x10abc', b'\x00\xf1\x00', b'\x00\xf0\x05\x01', b'\x00\x90\x3c\x40',
             b'\x00\x90\x3c\x40\x00\x3e\x40\x00\xff\x2f\x00', b'\x00\xff\x01\x00\x3c\x40\x00\xff\x2f\x00',
             b'\x00\x90\x3c\x40\x60\xff\x2f\x00\x10\x90']:
    t = track(data)
    n = 0
    while audiotest.pull(t) == 1 and n < 1000:
        n += 1
    print(t.error_location, n)
err(lambda: track(b'', 0))
err(lambda: track(5))
t = track(b'\x00\x90\x45\x40\x83\x60\x80\x45\x00\x00\xff\x2f\x00')
print(t.tempo, t.sample_rate, t.channel_count, t.bits_per_sample)
err(lambda: setattr(t, 'tempo', 0))
# 480 ticks at 480 a second: 11025 samples; after one block the rest of the
# pause (10769) halves when the tempo doubles.
audiotest.pull(t)
t.tempo = 960
n = 1
while audiotest.pull(t) == 1:
    n += 1
print(n)
audiotest.reset(t)
n = 0
while audiotest.pull(t) == 1:
    n += 1
print(n)
t.deinit()
print(audiotest.pull(t))
err(lambda: t.tempo)
for name in sorted(MIDI_FILES):
    path = '%s/%s.mid' % (TMP, name)
    try:
        t = synthio.from_file(open(path, 'rb'))
        print(name, t.tempo, t.error_location)
    except Exception as e:
        print(name, type(e).__name__, e)
err(lambda: synthio.from_file('%s/ok.mid' % TMP))
err(lambda: synthio.from_file(open('%s/ok.mid' % TMP, 'r')))
err(lambda: synthio.from_file(open('%s/ok.mid' % TMP, 'rb'), sample_rate=0))
err(lambda: synthio.from_file(open('%s/ok.mid' % TMP, 'rb'), envelope=5))
""", """0 0
1 0
1 0
3 0
0 0
1 0
1 0
1 0
4 0
None 0
5 6
None 9
ValueError tempo must be >= 1
TypeError object with buffer protocol required
480 11025 1 16
ValueError tempo must be >= 1
23
22
2
ValueError Object has been deinitialized and can no longer be used. Create a new object.
chunk ValueError Invalid file
division0 ValueError Invalid file
format1 ValueError Invalid file
header ValueError Invalid file
long ValueError Invalid file
ok 192 None
short ValueError Invalid file
smpte 1000 None
smpte0 ValueError Invalid file
tracks ValueError Invalid file
TypeError file must be a file opened in byte mode
TypeError file must be a file opened in byte mode
ValueError sample_rate must be >= 1
TypeError envelope must be of type Envelope, not int
""", None),
]


def mthd(division, fmt=0, tracks=1):
    return (b"MThd\x00\x00\x00\x06" + fmt.to_bytes(2, "big") + tracks.to_bytes(2, "big") +
            division.to_bytes(2, "big"))


BODY = b"\x00\x90\x3c\x40\x10\x80\x3c\x00\x00\xff\x2f\x00"
MTRK = b"MTrk" + len(BODY).to_bytes(4, "big") + BODY
# Division 0xE728: SMPTE time, 25 frames of 40 ticks a second.
MIDI_FILES = {"ok": mthd(96) + MTRK, "smpte": mthd(0xE728) + MTRK, "format1": mthd(96, 1) + MTRK,
              "tracks": mthd(96, 0, 2) + MTRK, "division0": mthd(0) + MTRK, "smpte0": mthd(0xE700) + MTRK,
              "short": (mthd(96) + MTRK)[:-3], "header": mthd(96)[:10], "chunk": mthd(96) + b"MTrx" + MTRK[4:],
              "long": mthd(96) + b"MTrk\xff\xff\xff\xf0" + BODY}


def records(data):
    out = []
    pos = 0
    while pos < len(data):
        r = data[pos]
        (n,) = struct.unpack_from("<I", data, pos + 1)
        out.append((r, list(struct.unpack_from("<%dh" % n, data, pos + 5))))
        pos += 5 + 2 * n
    return out


def check(kind, data):
    """Problems seen in the buffers of a case."""
    recs = records(data) if kind != "passthrough" else None
    problems = []
    if kind == "lifecycle":
        # mix 0 passes the input unchanged, then silence once it is gone.
        if recs[0][1] != [1000, -1000, 2000, -2000, 0, 0, 0, 0] or recs[1][1] != [0] * 8:
            problems.append("Echo(mix=0.0): %r" % (recs[:2],))
    elif kind == "hostile":
        if any(r != 1 for r, _ in recs):
            problems.append("results %r" % sorted(set(r for r, _ in recs)))
    elif kind == "passthrough":
        pos = 0
        recs = []
        while pos < len(data):
            r = data[pos]
            (n,) = struct.unpack_from("<I", data, pos + 1)
            width = 1 if len(recs) == 8 else 2
            recs.append(list(struct.unpack_from("<%d%s" % (n, "b" if width == 1 else "h"), data, pos + 5)))
            pos += 5 + width * n
        src = [(k * 977) % 20000 - 10000 for k in range(512)]
        for k in range(8):
            got = recs[k]
            if k == 3:
                # A peaking filter at unity gain: no more than the rounding
                # the feedback carries (a few steps).
                if max(abs(a - b) for a, b in zip(got, src)) > 8:
                    problems.append("PEAKING_EQ with A=None changes the signal")
            elif got != src:
                problems.append("effect %d does not pass its input: %r" % (k, got[:8]))
        # Clearing low bits takes negative values down: -25600 is -32768.
        if recs[8] != [64, -128, 64, 0]:
            problems.append("8-bit lo-fi: %r" % recs[8])
        if recs[9] != [32767, -32767, 32767, -32767]:
            problems.append("lo-fi with soft clip: %r" % recs[9])
        if recs[10] != recs[11]:
            problems.append("pre_gain 100 differs from 60 dB")
        if recs[12] != [1000, 999, 0, 0, 2000, 1999, 0, 0]:
            problems.append("Flanger of depth 0: %r" % recs[12])
    elif kind == "tails":
        # The burst is in the first buffer; the echoes and the reverberation
        # ring on after it, the chorus and the flanger fall silent.
        for k, name in enumerate(["Echo", "Chorus", "Flanger", "Freeverb", "MultiTapDelay"]):
            after = [v for _, b in recs[60 * k + 1:60 * k + 60] for v in b]
            if any(after) != (name in ("Echo", "Freeverb", "MultiTapDelay")):
                problems.append("%s after its input: %r" % (name, after[:8]))
    elif kind == "single":
        for k in range(3):
            whole, left, right = recs[3 * k][1], recs[3 * k + 1][1], recs[3 * k + 2][1]
            if whole[0::2] != left or whole[1::2] != right:
                problems.append("single-channel buffer %d differs from the interleaved one" % k)
        if recs[9][1] != recs[10][1] or len(recs[9][1]) != 32:
            problems.append("a mono effect's channel 1 is not its channel 0")
    return problems


def main():
    driver = arguments().driver
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in MIDI_FILES.items():
            with open(os.path.join(tmp, name + ".mid"), "wb") as f:
                f.write(data)
        for name, program, want, kind in CASES:
            prelude = PRELUDE + "TMP = %r\nMIDI_FILES = %r\n" % (tmp, sorted(MIDI_FILES))
            data, out = run_driver(driver, prelude + program, tmp)
            out = out.replace("\r", "")
            if out != want:
                print("%s: printed\n%s\nwanted\n%s" % (name, out, want))
                failures += 1
            if kind:
                for p in check(kind, data):
                    print("%s: %s" % (name, p))
                    failures += 1
    if failures:
        sys.exit("FAILED")
    print("ok")


if __name__ == "__main__":
    main()
