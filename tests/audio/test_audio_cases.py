"""The audio modules' documented cases and errors, each a small program on
the host driver with the output it must print: RawSample's buffers and
checks, the mixer's silence, levels, saturation, panning, ends of sources,
mismatched sources and argument errors, a looping source too short to give a
word, and the synthesizer's envelopes, voice stealing, the soft knee and
argument errors.

    test_audio_cases.py DRIVER
"""
import struct
import sys
import tempfile

from scenario import arguments, run_driver

CASES = [
    ("rawsample", r"""
import audiocore
A = audiotest.array
r = audiocore.RawSample(A('h', bytes(200)))
print(r.bits_per_sample, r.channel_count, r.sample_rate)
d = audiocore.RawSample(A('B', b'abcdefghijkl'), channel_count=2, single_buffer=False)
for i in range(3):
    audiotest.pull(d)
for args in ((bytearray(10),), (A('f', bytes(8)),), (A('h', bytes(8)),)):
    try:
        audiocore.RawSample(*args, channel_count=2, single_buffer=False)
        print('ok')
    except ValueError as e:
        print(e)
try:
    audiocore.RawSample(bytearray(4), sample_rate=0)
except ValueError as e:
    print(e)
""", """16 1 8000
Length of buffer must be an even multiple of channel_count * type_size
buffer must be a bytearray or array of type 'h', 'H', 'b', or 'B'
ok
sample_rate must be >= 1
"""),
    ("mixer", r"""
import audiocore, audiomixer
A = audiotest.array
def h(*v):
    return A('h', b''.join(x.to_bytes(2, 'little', signed=True) for x in v))
def show(src, single=False, ch=0):
    audiotest.pull(src, single, ch)
m = audiomixer.Mixer(channel_count=1, buffer_size=32)
show(m)
u = audiomixer.Mixer(channel_count=1, buffer_size=32, samples_signed=False)
show(u)
sq = audiocore.RawSample(h(*([32767] * 4 + [-32767] * 4)), sample_rate=8000)
m.voice[0].level = 0.5
m.play(sq, loop=True)
show(m)
show(m)
loud = audiocore.RawSample(h(*([30000] * 8)), sample_rate=8000)
two = audiomixer.Mixer(channel_count=1, buffer_size=32)
two.play(loud, voice=0, loop=True)
two.play(loud, voice=1, loop=True)
show(two)
show(two)
st = audiomixer.Mixer(channel_count=2, buffer_size=32)
st.voice[0].panning = 1.0
st.play(audiocore.RawSample(h(0, 0, 1000, 2000, -1000, -2000, 3, 4), channel_count=2), loop=True)
show(st)
show(st)
mono = audiocore.RawSample(h(*range(1, 101)))
big = audiomixer.Mixer(channel_count=2, buffer_size=1024)
big.play(mono)
show(big)
print(big.playing, big.voice[0].playing)
tiny = audiocore.RawSample(h(7))
m2 = audiomixer.Mixer(channel_count=1, buffer_size=32)
m2.play(tiny, loop=True)
show(m2)
print(m2.voice[0].playing)
for kw in ({'sample_rate': 22050}, {'channel_count': 2}, {}):
    try:
        src = audiocore.RawSample(bytearray(8), **kw)
        m.play(src)
    except ValueError as e:
        print(e)
try:
    audiomixer.Mixer(channel_count=1).play(audiocore.RawSample(A('H', bytes(8))))
except ValueError as e:
    print(e)
for f in (lambda: m.stop_voice(voice=2), lambda: audiomixer.Mixer(bits_per_sample=12),
          lambda: audiomixer.Mixer(voice_count=0), lambda: audiomixer.Mixer(buffer_size=4),
          lambda: setattr(m.voice[0], 'level', 'x')):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)
m.deinit()
try:
    m.playing
except ValueError as e:
    print(e)
""", None),
    ("synth", r"""
import synthio
A = audiotest.array
def info(s, n):
    st, lv = s.note_info(n)
    print(st, round(lv * 32767))
s = synthio.Synthesizer(sample_rate=11025, envelope=synthio.Envelope(attack_time=0))
print(s.envelope.attack_time, s.max_polyphony, s.sample_rate, s.channel_count)
s.press(60)
info(s, 60)
s.envelope = synthio.Envelope(attack_level=0.5, sustain_level=0.5)
s.press(61)
for i in range(40):
    audiotest.drain(s, 1)
info(s, 61)
s2 = synthio.Synthesizer()
s2.press(range(12))
s2.press(100)
print(s2.note_info(100), len(s2.pressed))
s2.release((3, 5))
audiotest.drain(s2, 1)
s2.press(100)
print(s2.note_info(100)[0], len(s2.pressed), s2.pressed[-1] if False else sorted(s2.pressed)[:6])
full = synthio.Synthesizer(waveform=A('h', b'\xff\x7f' * 2))
full.press(range(40, 52))
audiotest.drain(full, 1)
audiotest.pull(full)
plain = synthio.Synthesizer()
plain.press(69)
audiotest.drain(plain, 1)
plain.release(69)
print(plain.note_info(69)[0], plain.pressed)
audiotest.drain(plain, 1)
print(plain.note_info(69))
audiotest.drain(plain, 1)
print(plain.note_info(69))
stereo = synthio.Synthesizer(channel_count=2)
stereo.press(synthio.Note(440, panning=-1))
audiotest.pull(stereo, True, 0)
audiotest.pull(stereo, True, 1)
print(round(synthio.midi_to_hz(69), 2), synthio.voct_to_hz(7), synthio.waveform_max_length)
# Steps beyond 32 bits are above any Nyquist limit, never wrapped round.
long_wave = A('h', bytes(range(256)) * 128)
high = synthio.Synthesizer(sample_rate=1000)
high.press((synthio.Note(32001, waveform=long_wave), synthio.Note(30000, bend=12), 127))
audiotest.pull(high)
def t(f):
    try:
        f()
        print('ok')
    except Exception as e:
        print(type(e).__name__, e)
t(lambda: synthio.Synthesizer(channel_count=3))
t(lambda: synthio.Synthesizer(waveform=bytearray(4)))
t(lambda: synthio.Synthesizer(waveform=A('h', b'\0\0')))
t(lambda: synthio.Note(40000))
t(lambda: synthio.Note(440, envelope=3))
t(lambda: synthio.Note(440, filter=3))
t(lambda: synthio.Note(440, amplitude=[1]))
t(lambda: synthio.Envelope(attack_time=-1))
t(lambda: synthio.Envelope(sustain_level=2))
t(lambda: s.press('x'))
t(lambda: s.press(128))
t(lambda: s.change(retrigger=3))
s.deinit()
t(lambda: s.pressed)
print(audiotest.pull(s))
""", """0.0 12 11025 1
synthio.EnvelopeState.DECAY 32767
synthio.EnvelopeState.SUSTAIN 8191
(None, 0.0) 12
synthio.EnvelopeState.DECAY 11 [0, 1, 2, 4, 6, 7]
synthio.EnvelopeState.RELEASE ()
(synthio.EnvelopeState.RELEASE, 0.0)
(None, 0.0)
440.0 8372.0 16384
ValueError channel_count must be 1-2
ValueError waveform must be array of type 'h'
ValueError waveform length must be 2-16384
ValueError frequency must be 0-32767
TypeError envelope must be of type Envelope, not int
TypeError filter must be of type Biquad, not int
TypeError amplitude must be of type BlockInput, not list
ValueError attack_time must be >= 0
ValueError sustain_level must be 0-1
TypeError note must be of type int or Note, not str
ValueError note must be 0-127
TypeError retrigger must be of type LFO, not int
ValueError Object has been deinitialized and can no longer be used. Create a new object.
2
"""),
]


def records(data, width=2):
    out = []
    pos = 0
    while pos < len(data):
        r = data[pos]
        (n,) = struct.unpack_from("<I", data, pos + 1)
        out.append((r, data[pos + 5:pos + 5 + width * n]))
        pos += 5 + width * n
    return out


def main():
    driver = arguments().driver
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, program, want in CASES:
            data, out = run_driver(driver, program, tmp)
            out = out.replace("\r", "")
            if name == "mixer":
                failures += check_mixer(out, data)
                continue
            if name == "synth":
                recs = records(data)
                if any(recs[3][1]):
                    print("synth: notes far above the Nyquist limit sound")
                    failures += 1
                full = struct.unpack("<256h", recs[0][1])
                if set(full) != {29890}:
                    print("synth: twelve voices at full level give %r, not 29890" % (sorted(set(full))[:5],))
                    failures += 1
                # Panned fully left: the right channel of the same block is silent.
                left = struct.unpack("<256h", recs[1][1])
                right = struct.unpack("<256h", recs[2][1])
                if not any(left) or any(right):
                    print("synth: the channels of a block panned left: %r %r" % (left[:8], right[:8]))
                    failures += 1
            elif name == "rawsample":
                recs = records(data, 1)
                halves = [b for _, b in recs]
                if halves != [b"abcdef", b"ghijkl", b"abcdef"] or [r for r, _ in recs] != [0, 0, 0]:
                    print("rawsample: double-buffer halves %r" % (recs,))
                    failures += 1
            if out != want:
                print("%s: printed\n%s\nwanted\n%s" % (name, out, want))
                failures += 1
    if failures:
        sys.exit("FAILED")
    print("ok")


def check_mixer(out, data):
    recs = records(data)
    words = [struct.unpack("<%dh" % (len(b) // 2), b) for _, b in recs]
    unsigned = struct.unpack("<%dH" % (len(recs[1][1]) // 2), recs[1][1])
    want = {
        "silence": words[0] == (0,) * 8 and unsigned == (0x8000,) * 8,
        # The gain changes at the first sign change, then stays.
        "level 0.5": words[3] == (16383,) * 4 + (-16384,) * 4,
        "saturation": words[5] == (32767,) * 8,
        "panning 1.0": words[7] == (0, 0, 0, 2000, 0, -2000, 0, 4),
        # Panning 0 keeps the right channel at unity, the left at 32767/32768.
        "a source shorter than the buffer":
            words[8] == tuple(v for k in range(1, 101) for v in ((k * 32767) >> 15, k)) + (0,) * 56,
        "too short to loop": words[9] == (0,) * 8,
    }
    lines = out.split("\n")
    want_lines = [
        "False False", "False",
        "The sample's sample_rate does not match", "The sample's channel_count does not match",
        "The sample's bits_per_sample does not match", "The sample's signedness does not match",
        "ValueError voice must be 0-1", "ValueError bits_per_sample must be 8 or 16",
        "ValueError voice_count must be 1-255", "ValueError buffer_size must be >= 8",
        "TypeError level must be of type BlockInput, not str",
        "Object has been deinitialized and can no longer be used. Create a new object.",
    ]
    failures = 0
    for what, ok in want.items():
        if not ok:
            print("mixer: %s: %r" % (what, words))
            failures += 1
    if lines[:len(want_lines)] != want_lines:
        print("mixer: printed %r\nwanted %r" % (lines, want_lines))
        failures += 1
    return failures


if __name__ == "__main__":
    main()
