"""End-to-end: audio through the board's I2S output onto the bench's tape.

- WAV files written by sox at every supported format (and the 18- and
  40-byte format chunks) play back exactly: the recorded take holds the
  file's samples (mono ones on both channels), then only silence.
- MP3 files made by lame play back as libmpg123's own reader decodes them.
- A synthesizer through a mixer (notes with envelopes, waveforms with loop
  bounds, bends, panning, ring modulation) plays back as the reference
  renderer computes it.
- A standard MIDI file on the drive (written here by a small writer of the
  file format: a meta event, running status, velocity-0 releases) played
  by synthio.from_file through a chain of effects with a block-driven
  parameter (Chorus, Echo with a filter, Freeverb) plays back as the
  reference renderers compute it.
- A minute of playback in virtual time while the program prints has no
  underrun; a source no Python name refers to keeps playing across
  collections; pause, resume, stop, loop and deinit behave.

    test_audio_i2s.py VELORIN [VX_MP3_REFERENCE]
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "audio"))
import effects_reference as R  # noqa: E402
import reference as ref  # noqa: E402

PART = 0xE28000
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
I2S = "board.I2SOUT()"


def check(cond, what):
    if not cond:
        sys.exit("FAILED: %s" % (what,))


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, timeout=300, **kw)
    check(r.returncode == 0, "%s: %s%s" % (args, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")))
    return r


class Drive:
    """A flash image with a formatted drive, files put on it with mtools."""

    def __init__(self, velorin, tmp):
        self.velorin = velorin
        self.tmp = tmp
        self.img = os.path.join(tmp, "disk.img")
        prog = os.path.join(tmp, "format.py")
        with open(prog, "w") as f:
            f.write("pass\n")
        run([velorin, "run", "--flash", self.img, prog])

    def put(self, path, name):
        run(["mcopy", "-o", "-i", "%s@@%d" % (self.img, PART), path, "::" + name], env=ENV)

    def play(self, program, name="prog"):
        """Runs the program (after `import board`); returns what it printed,
        the --stats report and the recorded takes as (format, frames)."""
        prog = os.path.join(self.tmp, name + ".py")
        with open(prog, "w") as f:
            f.write("import audiobusio, audiocore, audiomixer, audiomp3, board, synthio\ni2s = %s\n" % I2S + program)
        out = os.path.join(self.tmp, name + ".wav")
        for stale in os.listdir(self.tmp):
            if stale.startswith(name) and stale.endswith(".wav"):
                os.remove(os.path.join(self.tmp, stale))
        r = run([self.velorin, "run", "--flash", self.img, "--clock", "virtual", "--stats", "--audio", out, prog])
        takes = []
        k = 0
        while True:
            path = out if k == 0 else os.path.join(self.tmp, "%s-%d.wav" % (name, k))
            if not os.path.exists(path):
                break
            with wave.open(path) as w:
                takes.append(((w.getframerate(), w.getsampwidth() * 8, w.getnchannels()),
                              w.readframes(w.getnframes())))
            k += 1
        return r.stdout.decode(), r.stderr.decode(), takes


def wav_contents(path):
    """(rate, bytes per sample, channels) and the data of a WAV file."""
    raw = open(path, "rb").read()
    pos = 12
    fmt = None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack_from("<I", raw, pos + 4)[0]
        if cid == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", raw, pos + 8)
            fmt = (rate, bits // 8, channels)
        elif cid == b"data":
            return fmt, raw[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    sys.exit("no data in %s" % path)


def stereo_of(data, channels, width):
    """Source bytes as the I2S output sends them: mono samples twice."""
    if channels == 2:
        return data
    out = bytearray()
    for k in range(0, len(data) - len(data) % width, width):
        out += data[k:k + width] * 2
    return bytes(out)


def played(take, want, what):
    """The take starts with want and holds only silence after it."""
    fmt, data = take
    check(data[:len(want)] == want, "%s: the first %d bytes differ" % (what, len(want)))
    rest = data[len(want):]
    silence = b"\x80" if fmt[1] == 8 else b"\x00"
    check(rest == silence * len(rest), "%s: %d bytes after the sound are not silence" % (what, len(rest)))


def underruns(stats):
    return sum(int(line.split(",")[-1].split()[0]) for line in stats.splitlines() if " frames, " in line)


def test_wav(drive, tmp):
    files = []
    for rate in (8000, 22050, 44100, 48000):
        for channels in (1, 2):
            for bits, enc in ((8, "unsigned-integer"), (16, "signed-integer")):
                name = "s%d%d%d.wav" % (rate, channels, bits)
                path = os.path.join(tmp, name)
                run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", str(bits), "-e", enc, path, "synth",
                     "0.2", "sine", "440", "sine", "1000", "vol", "0.8"])
                files.append((name, path))
    # The two longer format chunks, by hand.
    data = bytes((k * 7919) % 256 for k in range(4000))
    for size, fmt in ((18, 1), (40, 0xFFFE)):
        body = struct.pack("<HHIIHH", fmt, 2, 16000, 64000, 4, 16) + struct.pack("<H", size - 18)
        if size == 40:
            body += struct.pack("<HIH", 16, 3, 1) + bytes(14)
        content = b"WAVEfmt " + struct.pack("<I", size) + body + b"data" + struct.pack("<I", len(data)) + data
        name = "fmt%d.wav" % size
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", len(content)) + content)
        files.append((name, path))
    for name, path in files:
        drive.put(path, name)
    program = "".join("i2s.play(audiocore.WaveFile(%r))\nwhile i2s.playing:\n    pass\n" % ("/" + n) for n, _ in files)
    out, stats, takes = drive.play(program, "wav")
    check(len(takes) == len(files), ("takes", len(takes), stats))
    for (name, path), take in zip(files, takes):
        (rate, width, channels), frames = wav_contents(path)
        check(take[0] == (rate, width * 8, 2), (name, take[0]))
        played(take, stereo_of(frames, channels, width), name)
    check(underruns(stats) == 0, stats)
    print("%d WAV files played back exactly" % len(files))


def test_mp3(drive, tmp, reference):
    program = ""
    names = []
    for rate, channels, opts in ((44100, 2, ["-b", "128"]), (22050, 1, ["-b", "48"])):
        wav_path = os.path.join(tmp, "m%d.wav" % rate)
        mp3 = os.path.join(tmp, "m%d.mp3" % rate)
        run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav_path, "synth", "0.5", "sine", "330",
             "vol", "0.7"])
        run(["lame", "--quiet"] + opts + [wav_path, mp3])
        drive.put(mp3, os.path.basename(mp3))
        names.append((mp3, channels))
        program += "i2s.play(audiomp3.MP3Decoder(%r))\nwhile i2s.playing:\n    pass\n" % ("/" + os.path.basename(mp3))
    out, stats, takes = drive.play(program, "mp3")
    check(len(takes) == len(names), ("takes", stats))
    for (mp3, channels), take in zip(names, takes):
        want = run([reference, mp3]).stdout
        played(take, stereo_of(want, channels, 2), os.path.basename(mp3))
    check(underruns(stats) == 0, stats)
    print("MP3 files played back as libmpg123 decodes them")


def test_synth(drive, tmp):
    rng = random.Random(25)
    waves = {"w": [rng.randint(-32768, 32767) for _ in range(64)], "r": [rng.randint(-32768, 32767) for _ in range(16)]}
    notes = [
        dict(frequency=220.0, panning=-0.5, envelope=(0.0625, 0.125, 0.25, 1.0, 0.5)),
        dict(frequency=330.5, bend=0.0625, amplitude=0.75, waveform="w"),
        dict(frequency=440.0, panning=0.75, bend=-0.125, ring_frequency=55.5, ring_waveform="r"),
        dict(frequency=3000.25, amplitude=-0.5, envelope=(0.0, 0.5, 0.25, 0.75, 0.25), waveform="w",
             waveform_loop_start=8.0, waveform_loop_end=40.0),
    ]

    def ratio(v):
        return "%d/%d" % v.as_integer_ratio()

    def note_text(n):
        args = []
        for k, v in n.items():
            if k == "envelope":
                args.append("envelope=synthio.Envelope(%s)" % ", ".join(
                    "%s=%s" % (f, ratio(v[i])) for i, f in enumerate(
                        ("attack_time", "decay_time", "release_time", "attack_level", "sustain_level"))))
            elif k in ("waveform", "ring_waveform"):
                args.append("%s=%s" % (k, v))
            elif k != "frequency":
                args.append("%s=%s" % (k, ratio(v)))
        return "synthio.Note(%s, %s)" % (ratio(n["frequency"]), ", ".join(args))

    program = """import array
w = array.array('h', %r)
r = array.array('h', %r)
syn = synthio.Synthesizer(sample_rate=22050, channel_count=2,
                        envelope=synthio.Envelope(attack_time=1/16, release_time=1/4))
syn.press((%s, 60, 67))
mixer = audiomixer.Mixer(voice_count=1, buffer_size=2048, channel_count=2, sample_rate=22050)
mixer.voice[0].level = 3/4
mixer.play(syn)
i2s.play(mixer)
for i in range(2000000):
    pass
i2s.stop()
""" % (waves["w"], waves["r"], ", ".join(note_text(n) for n in notes))
    out, stats, takes = drive.play(program, "synth")
    check(len(takes) == 1, stats)
    syn = ref.Synth(22050, 2, None, (1 / 16, 0.05, 1 / 4, 1.0, 0.8))
    made = []
    for n in notes:
        n = dict(n)
        for k in ("waveform", "ring_waveform"):
            if k in n:
                n[k] = waves[n[k]]
        made.append(ref.Note(**n))
    syn.press(made + [60, 67])

    class SynthSource:
        channels, bits, signed = 2, 16, True

        def reset(self):
            syn.other_channel = None

        def get_buffer(self):
            return syn.get_buffer(0), True

    mixer = ref.Mixer(1, 2048, 2, 16, True, 22050)
    mixer.voices[0].level = 0.75
    mixer.play(SynthSource())
    data = takes[0][1]
    want = b""
    while len(want) < len(data):
        buf = mixer.get_buffer()
        want += struct.pack("<%dh" % len(buf), *buf)
    check(len(data) > 16000, "the take is too short: %d bytes" % len(data))
    if data != want[:len(data)]:
        check(False, "the synthesizer's take differs from the reference at byte %d" %
              next(i for i in range(len(data)) if data[i] != want[i]))
    print("synthesizer through the mixer: %d frames as the reference renders them" % (len(data) // 4))


def smf(events, division):
    """A format-0 standard MIDI file of (delta ticks, status, data bytes)
    events; a status equal to the one before is left out (running status)."""
    def quantity(v):
        out = [v & 0x7F]
        v >>= 7
        while v:
            out.insert(0, (v & 0x7F) | 0x80)
            v >>= 7
        return bytes(out)

    body = b""
    running = None
    for delta, status, data in events:
        body += quantity(delta)
        if status == 0xFF:
            body += bytes([0xFF, data[0]]) + quantity(len(data) - 1) + bytes(data[1:])
            running = None
        else:
            body += (b"" if status == running else bytes([status])) + bytes(data)
            running = status
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, division) + b"MTrk" + struct.pack(">I", len(body)) + body)


def test_midi_effects(drive, tmp):
    rng = random.Random(26)
    events = [(0, 0xFF, (0x03, ord("a"), ord("b")))]
    held = []
    for k in range(24):
        delta = rng.choice([0, 0, 10, 25, 60])
        if held and rng.random() < 0.45:
            note = held.pop(0)
            events.append((delta, 0x90, (note, 0)) if rng.random() < 0.6 else (delta, 0x80, (note, 64)))
        else:
            note = rng.randint(40, 90)
            held.append(note)
            events.append((delta, 0x90, (note, rng.randint(1, 127))))
    events += [(40, 0x90, (n, 0)) for n in held] + [(30, 0xFF, (0x2F,))]
    path = os.path.join(tmp, "song.mid")
    with open(path, "wb") as f:
        f.write(smf(events, 48))
    drive.put(path, "song.mid")
    program = """import audiodelays, audiofreeverb
t = synthio.from_file(open("/song.mid", "rb"), sample_rate=22050,
                      envelope=synthio.Envelope(attack_time=1/64, release_time=1/16))
common = dict(sample_rate=22050, buffer_size=1024)
lfo = synthio.LFO(rate=3/4, scale=1/4, offset=1/2)
chorus = audiodelays.Chorus(voices=3, delay_ms=20, mix=lfo, **common)
echo = audiodelays.Echo(delay_ms=120, decay=1/2, mix=1/2, freq_shift=False,
                        filter=synthio.Biquad(synthio.FilterMode.LOW_PASS, 3000), **common)
rev = audiofreeverb.Freeverb(roomsize=3/4, mix=1/4, **common)
chorus.play(t)
echo.play(chorus)
rev.play(echo)
i2s.play(rev)
for i in range(6000000):
    pass
i2s.stop()
"""
    R.Clock.reset()
    out, stats, takes = drive.play(program, "midi")
    check(len(takes) == 1, stats)
    syn = ref.Synth(22050, 1, None, (1 / 64, 0.05, 1 / 16, 1.0, 0.8))
    syn.clock = R.Clock
    track = R.MidiTrack(syn, [(d, "on" if s == 0x90 and data[1] else "off" if s in (0x80, 0x90) else
                                  "end" if data == (0x2F,) else "other", data[0] if s != 0xFF else None)
                              for d, s, data in events], 96)
    common = dict(sample_rate=22050, buffer_size=1024)
    lfo = R.LFO(rate=0.75, scale=0.25, offset=0.5)
    chorus = R.Chorus(voices=3, delay_ms=20, mix=lfo, **common)
    echo = R.Echo(delay_ms=120, decay=0.5, mix=0.5, freq_shift=False,
                  filter=R.Biquad("LOW_PASS", 3000), **common)
    rev = R.Freeverb(roomsize=0.75, mix=0.25, **common)

    class Chain:
        def __init__(self, fx):
            self.fx = fx

        def reset(self):
            self.fx.reset()

        def get_buffer(self):
            return self.fx.get_buffer()

    chorus.play(track)
    echo.play(Chain(chorus))
    rev.play(Chain(echo))
    data = takes[0][1]
    want = b""
    while len(want) < len(data):
        buf, _ = rev.get_buffer()
        want += struct.pack("<%dh" % (2 * len(buf)), *(v for s in buf for v in (s, s)))
    check(len(data) > 40000 and any(data), "the take is too short or silent: %d bytes" % len(data))
    if data != want[:len(data)]:
        check(False, "the MIDI file through the effects differs from the reference at byte %d" %
              next(i for i in range(len(data)) if data[i] != want[i]))
    print("a MIDI file through three effects: %d frames as the references render them" % (len(data) // 4))


def test_minute(drive):
    program = """import time
syn = synthio.Synthesizer(sample_rate=22050, channel_count=2)
syn.press([synthio.Note(110 * (k + 1), panning=(k - 6) / 6) for k in range(12)])
mixer = audiomixer.Mixer(voice_count=1, buffer_size=2048, channel_count=2, sample_rate=22050)
mixer.play(syn)
i2s.play(mixer)
t0 = time.monotonic()
n = 0
while time.monotonic() - t0 < 60:
    n += 1
    print("line", n, "of the program's output while the audio plays")
    time.sleep(0.01)
print(i2s.playing)
i2s.stop()
"""
    out, stats, takes = drive.play(program, "minute")
    check(out.rstrip().endswith("True"), out[-200:])
    frames = len(takes[0][1]) // 4
    check(frames >= 59.9 * 22050, ("frames", frames))
    check(underruns(stats) == 0, stats)
    print("a minute of playback while printing: %d frames, no underrun" % frames)


def test_underrun(drive):
    """A UART write at 9600 baud holds the program for longer than the queued
    blocks last: one underrun, then the sound goes on (after the silence)."""
    program = """syn = synthio.Synthesizer(sample_rate=22050, channel_count=2)
syn.press((60, 64))
i2s.play(syn)
for j in range(100000):
    pass
u = board.UART()
u.baudrate = 9600
u.write(b"x" * 200)
for j in range(100000):
    pass
print(i2s.playing)
"""
    out, stats, takes = drive.play(program, "underrun")
    check(out.strip() == "True", out)
    check(underruns(stats) == 1, stats)
    data = takes[0][1]
    tail = data[-4 * 200:]
    check(any(tail), "the sound goes on after the underrun")
    print("an underrun is counted and the output starts again")


def test_control(drive, tmp):
    short = os.path.join(tmp, "loop.wav")
    run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "8", "-e", "unsigned-integer", short, "synth", "0.01",
         "sine", "500"])
    drive.put(short, "loop.wav")
    program = """import gc
def start():
    i2s.play(audiocore.WaveFile(open("/loop.wav", "rb")), loop=True)
start()
for j in range(50):
    x = [bytearray(64) for i in range(100)]
    gc.collect()
for j in range(400000):
    pass
print(i2s.playing, i2s.paused)
i2s.pause()
print(i2s.playing, i2s.paused)
i2s.resume()
i2s.stop()
print(i2s.playing, i2s.paused)
try:
    i2s.pause()
except RuntimeError as e:
    print(e)
i2s.resume()
print(%s is i2s, board.SAI1() is i2s)
for kw in ({}, {"external_clock": True}):
    try:
        audiobusio.I2SOut(board.D0, board.D1, board.D2, **kw)
    except NotImplementedError as e:
        print(e)
try:
    audiobusio.I2SOut(board.D0, board.D1, 3)
except Exception as e:
    print(type(e).__name__, e)
try:
    audiobusio.PDMIn()
except NotImplementedError as e:
    print(e)
i2s.deinit()
try:
    i2s.play(audiocore.WaveFile("/loop.wav"))
except ValueError as e:
    print(e)
"""
    out, stats, takes = drive.play(program.replace("%s", I2S), "control")
    lines = out.replace("\r", "").splitlines()
    check(lines[:4] == ["True False", "True True", "False False", "Not playing"], lines)
    check(lines[4] == "True True", lines)
    check(lines[5:8] == ["Use device tree to define I2S devices", "external_clock",
                         "TypeError data must be of type Pin, not int"], lines)
    check(lines[8] == "PDMIn", lines)
    check(lines[9] == "Object has been deinitialized and can no longer be used. Create a new object.", lines)
    # The looping file kept playing through the collections: its take is
    # the file over and over.
    _, frames = wav_contents(short)
    one = stereo_of(frames, 1, 1)
    data = takes[0][1]
    check(len(data) > 2 * len(one), ("the looping take", len(data), len(one)))
    check(data[:2 * len(one)] == one * 2, "the looping take repeats the file")
    print("pause, resume, stop, deinit, and a source kept alive across collections")


def main():
    velorin = sys.argv[1]
    reference = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(velorin), "vx_mp3_reference")
    for tool in ("sox", "lame", "mcopy"):
        check(shutil.which(tool), "%s is needed (tools/setup.sh installs it)" % tool)
    with tempfile.TemporaryDirectory() as tmp:
        drive = Drive(velorin, tmp)
        test_wav(drive, tmp)
        test_mp3(drive, tmp, reference)
        test_control(drive, tmp)
        test_synth(drive, tmp)
        test_midi_effects(drive, tmp)
        test_minute(drive)
        test_underrun(drive)
    print("ok")


if __name__ == "__main__":
    main()
