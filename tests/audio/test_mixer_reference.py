"""The mixer against the reference renderer on randomised scenarios: 8- and
16-bit, signed and unsigned, mono and stereo mixers; RawSample sources in
single- and double-buffer mode, WAV files and synthesizers as sources; mono
sources on stereo mixers; levels, panning, looping, stop and end while
playing; buffer sizes that are not multiples of the word size; consumers
asking for one channel at a time.

    test_mixer_reference.py DRIVER [MP3_REFERENCE] [--seed N] [--count N]
"""
import os
import random
import struct
import sys
import tempfile
import wave

from scenario import Script, arguments, compare, fraction, lit, parse_records, ref, run_driver

FORMATS = {  # typecode: (bits, signed, lo, hi)
    "h": (16, True, -32768, 32767),
    "H": (16, False, 0, 65535),
    "b": (8, True, -128, 127),
    "B": (8, False, 0, 255),
}


def random_samples(rng, n, tc):
    bits, signed, lo, hi = FORMATS[tc]
    mid = 0 if signed else (hi + 1) // 2
    kind = rng.random()
    if kind < 0.25:
        return [rng.choice([lo, hi, mid, mid + 1, mid - 1]) for _ in range(n)]
    if kind < 0.4:
        # A square wave: crossings for the gain changes.
        period = rng.randint(2, 40)
        return [hi if (k // period) % 2 else lo for k in range(n)]
    return [rng.randint(lo, hi) for _ in range(n)]


def pack(samples, tc):
    return struct.pack("<%d%s" % (len(samples), tc), *samples)


class RawSource:
    """The reference side of a RawSample."""

    def __init__(self, samples, channels, tc, single_buffer):
        bits, signed, _, _ = FORMATS[tc]
        self.channels = channels
        self.bits = bits
        self.signed = signed
        self.samples = samples
        self.single = single_buffer
        self.index = 0

    def reset(self):
        pass

    def get_buffer(self):
        if self.single:
            return self.samples, False
        half = len(self.samples) // 2
        part = self.samples[self.index * half:(self.index + 1) * half]
        self.index ^= 1
        return part, False


class WaveSource:
    """The reference side of a WaveFile over 256-byte buffers."""

    def __init__(self, data, channels, bits):
        self.channels = channels
        self.bits = bits
        self.signed = bits == 16
        self.data = data
        self.pos = 0

    def reset(self):
        self.pos = 0

    def get_buffer(self):
        if self.pos >= len(self.data):
            return [], False
        chunk = bytearray(self.data[self.pos:self.pos + 256])
        self.pos += len(chunk)
        if self.pos >= len(self.data) and len(chunk) % 4:
            pad = (len(chunk) + 3) & ~3
            if self.bits == 8:
                chunk += b"\x80" * (pad - len(chunk))
            else:
                chunk = chunk[:len(chunk) & ~1]
                chunk += b"\0" * (pad - len(chunk))
        tc = "h" if self.bits == 16 else "B"
        return list(struct.unpack("<%d%s" % (len(chunk) // (self.bits // 8), tc), bytes(chunk))), \
            self.pos < len(self.data)


class SynthSource:
    """The reference side of a synthesizer feeding the mixer."""

    def __init__(self, synth):
        self.synth = synth
        self.channels = synth.channels
        self.bits = 16
        self.signed = True

    def reset(self):
        self.synth.other_channel = None

    def get_buffer(self):
        return self.synth.get_buffer(0), True


class MixerScenario:
    def __init__(self, rng, tag, tmp):
        self.rng = rng
        self.tag = tag
        self.tmp = tmp
        self.script = Script()
        self.sources = {}
        self.count = 0

    def source(self):
        rng = self.rng
        name = "%ssrc%d" % (self.tag, self.count)
        self.count += 1
        channels = rng.choice([1, self.channels]) if self.channels == 2 else 1
        kind = rng.random()
        if kind < 0.15 and self.bits == 16 and self.signed:
            notes = [rng.randint(30, 90) for _ in range(rng.randint(1, 3))]
            self.script.emit("%s = synthio.Synthesizer(sample_rate=8000, channel_count=%d)\n%s.press((%s,))" %
                             (name, channels, name, ", ".join(map(str, notes))), ("synth", name, channels, notes))
            return name
        if kind < 0.35 and (self.signed == (self.bits == 16)):
            frames = rng.choice([0, 1, 3, 50, 63, 64, 65, 127, 128, 200, 301])
            width = self.bits // 8
            tc = "h" if self.bits == 16 else "B"
            samples = random_samples(rng, frames * channels, tc)
            data = pack(samples, tc)
            if self.bits == 16 and frames and rng.random() < 0.3:
                data += bytes([rng.randint(0, 255)])  # an odd tail
            path = os.path.join(self.tmp, name + ".wav")
            with wave.open(path, "wb") as w:
                w.setnchannels(channels)
                w.setsampwidth(width)
                w.setframerate(8000)
                w.writeframes(data)
            if len(data) % 2:
                # The wave module does not write the odd byte's count: patch the sizes.
                raw = bytearray(open(path, "rb").read())
                raw += b"\0"
                open(path, "wb").write(bytes(raw))
            self.script.emit("%s = audiocore.WaveFile(open(%r, 'rb'))" % (name, path), ("wave", name, data, channels))
            return name
        tc = {(16, True): "h", (16, False): "H", (8, True): "b", (8, False): "B"}[(self.bits, self.signed)]
        single = rng.random() < 0.6
        frames = rng.choice([1, 2, 3, 10, 64, 100, 127, 128, 129, 300])
        if not single:
            frames = max(2, frames - frames % 2)
        samples = random_samples(rng, frames * channels, tc)
        self.script.emit("%s = audiocore.RawSample(audiotest.array(%r, %r), channel_count=%d, sample_rate=8000, "
                         "single_buffer=%s)" % (name, tc, pack(samples, tc), channels, single),
                         ("raw", name, samples, channels, tc, single))
        return name

    def level(self):
        rng = self.rng
        return fraction(rng, -0.25, 1.25, 64) if rng.random() < 0.9 else rng.choice([0.0, 1.0, 1/3])

    def build(self):
        rng = self.rng
        s = self.script
        self.channels = rng.choice([1, 2])
        self.bits = rng.choice([8, 16])
        self.signed = rng.random() < 0.6
        voices = rng.randint(1, 4)
        size = rng.choice([8, 12, 64, 100, 1000, 1024, 2048, rng.randint(8, 3000)])
        mix = self.tag + "mix"
        s.emit("%s = audiomixer.Mixer(voice_count=%d, buffer_size=%d, channel_count=%d, bits_per_sample=%d, "
               "samples_signed=%s, sample_rate=8000)" % (mix, voices, size, self.channels, self.bits, self.signed),
               ("mixer", voices, size, self.channels, self.bits, self.signed))
        self.widths = []
        tc = {(16, True): "h", (16, False): "H", (8, True): "b", (8, False): "B"}[(self.bits, self.signed)]
        for _ in range(rng.randint(4, 12)):
            r = rng.random()
            if r < 0.4:
                src = self.source()
                v = rng.randrange(voices)
                loop = rng.random() < 0.5
                s.emit("%s.play(%s, voice=%d, loop=%s)" % (mix, src, v, loop), ("play", src, v, loop))
            elif r < 0.55:
                v = rng.randrange(voices)
                lv = self.level()
                s.emit("%s.voice[%d].level = %s" % (mix, v, lit(lv)), ("level", v, lv))
            elif r < 0.7:
                v = rng.randrange(voices)
                p = fraction(rng, -1.25, 1.25, 64)
                s.emit("%s.voice[%d].panning = %s" % (mix, v, lit(p)), ("panning", v, p))
            elif r < 0.75:
                v = rng.randrange(voices)
                s.emit("%s.stop_voice(%d)" % (mix, v), ("stop", v))
            elif r < 0.8:
                v = rng.randrange(voices)
                s.emit("%s.voice[%d].end()" % (mix, v), ("end", v))
            for _ in range(rng.randint(0, 4)):
                if self.channels == 2 and rng.random() < 0.25:
                    s.emit("audiotest.pull(%s, True, 0)" % mix, ("pull", True, 0))
                    s.emit("audiotest.pull(%s, True, 1)" % mix, ("pull", True, 1))
                    self.widths += [tc, tc]
                else:
                    s.emit("audiotest.pull(%s)" % mix, ("pull", False, 0))
                    self.widths.append(tc)
        s.emit("audiotest.pull(%s)" % mix, ("pull", False, 0))
        self.widths.append(tc)

    def replay(self):
        sources = {}
        mixer = None
        out = []
        last = None
        for op in self.script.ops:
            kind = op[0]
            if kind == "mixer":
                _, voices, size, channels, bits, signed = op
                mixer = ref.Mixer(voices, size, channels, bits, signed)
            elif kind == "raw":
                _, name, samples, channels, tc, single = op
                sources[name] = RawSource(samples, channels, tc, single)
            elif kind == "wave":
                _, name, data, channels = op
                sources[name] = WaveSource(data, channels, self.bits)
            elif kind == "synth":
                _, name, channels, notes = op
                syn = ref.Synth(8000, channels)
                syn.press(notes)
                sources[name] = SynthSource(syn)
            elif kind == "play":
                mixer.play(sources[op[1]], op[2], op[3])
            elif kind == "level":
                mixer.voices[op[1]].level = op[2]
            elif kind == "panning":
                mixer.voices[op[1]].panning = op[2]
            elif kind == "stop":
                mixer.stop_voice(op[1])
            elif kind == "end":
                if mixer.voices[op[1]].source is not None:
                    mixer.voices[op[1]].loop = False
            elif kind == "pull":
                _, single, channel = op
                if not single or channel == 0:
                    last = mixer.get_buffer()
                block = last[channel::mixer.channels] if single else last
                out.append(block)
        return out


def main():
    args = arguments()
    driver, seed, count = args.driver, args.seed, args.count
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as tmp:
        scenarios = [MixerScenario(rng, "m%d_" % i, tmp) for i in range(count)]
        for sc in scenarios:
            sc.build()
        program = "import audiocore, audiomixer, synthio\n" + "".join(sc.script.program() for sc in scenarios)
        data, _ = run_driver(driver, program, tmp)
        want = []
        widths = []
        for sc in scenarios:
            want += [(sc, b) for b in sc.replay()]
            widths += sc.widths
    records = parse_records(data, widths)
    if len(records) != len(want):
        sys.exit("%d buffers recorded, %d expected" % (len(records), len(want)))
    failures = 0
    for k, ((sc, block), (result, samples)) in enumerate(zip(want, records)):
        if result != 1:
            print("buffer %d: result %d" % (k, result))
            failures += 1
        elif not compare("buffer %d (%s)" % (k, sc.tag), samples, block, sc.script.program()[-3000:]):
            failures += 1
        if failures > 3:
            break
    if failures:
        sys.exit("FAILED (seed %d)" % seed)
    print("ok: %d scenarios, %d buffers" % (count, len(want)))


if __name__ == "__main__":
    main()
