"""A reference renderer for the synthesizer and the mixer, in plain Python.

Written from the description of the fixed-point rendering (not from the
firmware's code): 16.16 phase accumulators, Q15 gains, envelopes stepped per
256 samples, the zero-crossing rule for gain changes and the soft knee. The
firmware computes a few values in single precision; f32() rounds a Python
float to the nearest single-precision value so that those steps agree to the
bit. Values given to the firmware as floats are stored in the object word,
which drops the two lowest mantissa bits; word_float() models that.
"""
import math
import struct

NOTES = [8372, 8870, 9397, 9956, 10548, 11175, 11840, 12544, 13290, 14080, 14917, 15804]
BEND_TABLE = [0, 1948, 4013, 6200, 8517, 10972, 13573, 16329, 19248, 22341, 25618, 29090, 32768]
SQUARE = [-32768, 32767]
ATTACK, DECAY, SUSTAIN, RELEASE = 0, 1, 2, 3
MAX_VOICES = 12
ALMOST_ONE = 32767 / 32768


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def word_float(x):
    """A float as the firmware's object word keeps it."""
    (b,) = struct.unpack("<I", struct.pack("<f", x))
    if x != x:
        return x
    b = (b & ~3) | ((b >> 2) & 3)
    return struct.unpack("<f", struct.pack("<I", b))[0]


def value_of(v):
    """A block input's value: a block (any object with get()) is asked, a
    number is the float the object word keeps."""
    return v.get() if hasattr(v, "get") else word_float(v)


def lround(x):
    """Nearest integer, halves away from zero (C's lroundf)."""
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def trunc_div(a, b):
    """C's integer division: the quotient rounded toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def clamp(v, lo, hi):
    return lo if not v >= lo else (hi if v > hi else v)


def scaled(v, lo, hi):
    """A block input's value limited to lo..hi, times 32768, rounded."""
    return lround(f32(clamp(f32(v), lo, hi) * 32768))


def sat16(x):
    return -32768 if x < -32768 else (32767 if x > 32767 else x)


# ---- Envelopes -----------------------------------------------------------------


class EnvelopeDef:
    """Steps per 256 samples and levels (0..32767) of an envelope at a rate.

    env is None or (attack_time, decay_time, release_time, attack_level,
    sustain_level)."""

    def __init__(self, env, sample_rate):
        if env is None:
            self.attack_level = self.sustain_level = 32767
            self.attack_step = 32767
            self.decay_step = self.release_step = -32767
            return
        at, dt, rt, al, sl = (word_float(v) for v in env)
        self.attack_level = math.floor(f32(al * 32767))
        self.sustain_level = math.floor(f32(f32(sl * 32767) * al))

        def rate(time, difference):
            n = lround(f32(f32(sample_rate) * time))
            if n == 0:
                return 32767
            r = max(1, abs(difference * 256) // n)
            r = min(r, 32767)
            return -r if difference < 0 else r

        self.attack_step = rate(at, self.attack_level)
        self.decay_step = -rate(dt, self.attack_level - self.sustain_level)
        self.release_step = -rate(rt, self.sustain_level if self.sustain_level else self.attack_level)


class EnvelopeState:
    def __init__(self):
        self.level = 0
        self.substep = 0
        self.state = ATTACK

    def start(self, d):
        self.level = 0
        self.substep = 0
        self.state = ATTACK
        self.step(d, 256)

    def step(self, d, n):
        self.substep += n
        while self.substep >= 256:
            self.substep -= 256
            if self.state == ATTACK:
                self.level = min(self.level + d.attack_step, d.attack_level)
                if self.level == d.attack_level:
                    self.state = DECAY
            elif self.state == DECAY:
                self.level = max(self.level + d.decay_step, d.sustain_level)
                if self.level == d.sustain_level:
                    self.state = SUSTAIN
            elif self.state == RELEASE:
                self.level = max(self.level + d.release_step, 0)


# ---- Notes ----------------------------------------------------------------------


def pitch_bend(f, b):
    k = ((b & 0x7FFF) * 24) >> 16
    t = (b * 24) & 0xFFFF
    m = ((t * BEND_TABLE[k + 1] + BEND_TABLE[k] * (65535 - t)) >> 16) + 32768
    r = (f * m) >> (15 - (b >> 15))
    return min(r, 2 ** 31 - 1)


class Note:
    """A synthio.Note: every field as the program set it (numbers as
    floats, waveforms as lists of samples or None)."""

    def __init__(self, frequency, panning=0, amplitude=1, bend=0, waveform=None, waveform_loop_start=0,
                 waveform_loop_end=16384, envelope=None, ring_frequency=0, ring_bend=0, ring_waveform=None,
                 ring_waveform_loop_start=0, ring_waveform_loop_end=16384, filter=None):
        self.filter = filter  # a Biquad of effects_reference
        self.filter_state = [0, 0, 0, 0]
        self.frequency = frequency
        self.panning = panning
        self.amplitude = amplitude
        self.bend = bend
        self.waveform = waveform
        self.waveform_loop_start = waveform_loop_start
        self.waveform_loop_end = waveform_loop_end
        self.envelope = envelope
        self.ring_frequency = ring_frequency
        self.ring_bend = ring_bend
        self.ring_waveform = ring_waveform
        self.ring_waveform_loop_start = ring_waveform_loop_start
        self.ring_waveform_loop_end = ring_waveform_loop_end
        self.rate = 0
        self.envdef = None
        self.ring_bent = 0

    def __setattr__(self, name, value):
        object.__setattr__(self, name, value)
        # A new envelope on a note that has played is made at once.
        if name == "envelope" and getattr(self, "rate", 0):
            object.__setattr__(self, "envdef", EnvelopeDef(value, self.rate))

    def scaled_frequency(self):
        return lround(f32(word_float(self.frequency) * 65536))

    def scaled_ring_frequency(self):
        return lround(f32(word_float(self.ring_frequency) * 65536))

    def start(self, rate):
        if self.rate != rate:
            self.rate = rate
            object.__setattr__(self, "envdef", EnvelopeDef(self.envelope, rate))
        self.filter_state = [0, 0, 0, 0]

    def step(self, loudness):
        """Panning and amplitude applied to (left, right); the bent 16.16
        frequency."""
        p = scaled(value_of(self.panning), -ALMOST_ONE, ALMOST_ONE)
        a = scaled(value_of(self.amplitude), -ALMOST_ONE, ALMOST_ONE)
        left = 32767 - p if p >= 0 else 32768
        right = 32768 if p >= 0 else 32767 + p
        left = (left * a) >> 15
        right = (right * a) >> 15
        loudness = [(loudness[0] * left) >> 15, (loudness[1] * right) >> 15]
        if self.scaled_ring_frequency() != 0:
            self.ring_bent = pitch_bend(self.scaled_ring_frequency(), scaled(value_of(self.ring_bend), -12, 12))
        return loudness, pitch_bend(self.scaled_frequency(), scaled(value_of(self.bend), -12, 12))


def loop_bounds(lo, hi, length):
    start = int(clamp(f32(value_of(lo)), 0, length - 1))
    end = int(clamp(f32(value_of(hi)), start + 1, length))
    return start, end


def dds_of(frequency, span, rate):
    return min((frequency * span + rate // 2) // rate, 2 ** 32 - 1)


# ---- The synthesizer ---------------------------------------------------------------


class Synth:
    def __init__(self, sample_rate=11025, channel_count=1, waveform=None, envelope=None):
        self.rate = sample_rate
        self.channels = channel_count
        self.waveform = waveform if waveform is not None else SQUARE
        self.set_envelope(envelope)
        self.notes = [None] * MAX_VOICES
        self.env = [EnvelopeState() for _ in range(MAX_VOICES)]
        self.accum = [0] * MAX_VOICES
        self.ring_accum = [0] * MAX_VOICES
        self.active = [[0, 0] for _ in range(MAX_VOICES)]
        self.last = None
        self.other_channel = None
        # The block clock (effects_reference.Clock) when blocks are in play,
        # and the blocks evaluated after every block.
        self.clock = None
        self.blocks = []

    def set_envelope(self, envelope):
        self.envelope = envelope
        self.envdef = EnvelopeDef(envelope, self.rate)

    def def_of(self, note):
        if isinstance(note, Note) and note.envelope is not None:
            return note.envdef
        return self.envdef

    def voice_of(self, note):
        for i, n in enumerate(self.notes):
            if n is note or (n is not None and note is not None and not isinstance(n, Note)
                             and not isinstance(note, Note) and n == note):
                return i
        if note is not None:
            return -1
        for i, n in enumerate(self.notes):
            if n is None:
                return i
        best, level = -1, None
        for i, n in enumerate(self.notes):
            if n is not None and self.env[i].state == RELEASE and (level is None or self.env[i].level < level):
                best, level = i, self.env[i].level
        return best

    def change_note(self, old, new):
        if new is not None:
            i = self.voice_of(new)
            if i != -1:
                if self.env[i].level != 0:
                    self.env[i].state = ATTACK
                else:
                    self.env[i].start(self.def_of(new))
                    self.accum[i] = 0
                return
        i = self.voice_of(old)
        if i == -1:
            return
        if new is None:
            self.env[i].state = RELEASE
            return
        self.notes[i] = new
        self.env[i].start(self.def_of(new))
        self.accum[i] = 0

    def press(self, notes):
        for n in notes:
            if isinstance(n, Note):
                n.start(self.rate)
            self.change_note(None, n)

    def release(self, notes):
        for n in notes:
            self.change_note(n, None)

    def release_all(self):
        for i, n in enumerate(self.notes):
            if n is not None:
                self.env[i].state = RELEASE

    def pressed(self):
        return [n for i, n in enumerate(self.notes) if n is not None and self.env[i].state != RELEASE]

    def get_buffer(self, channel=0, n=256):
        """One block of n samples per channel (all channels interleaved); a
        request for the other channel of the last block gets that block
        again."""
        if channel == self.other_channel:
            return self.last
        if self.clock is not None:
            self.clock.advance(self.rate, 256)
        self.other_channel = 1 - channel
        mix = [0] * (n * self.channels)
        for i in range(MAX_VOICES):
            note = self.notes[i]
            if note is None:
                continue
            if self.env[i].level == 0:
                self.notes[i] = None
                continue
            self.render_voice(i, note, mix, n)
        out = []
        for s in mix:
            if s > 28000:
                s = 28000 + (((s - 28000) * 735) >> 16)
            elif s < -28000:
                s = -28000 + (((s + 28000) * 735) >> 16)
            out.append(s)
        for i in range(MAX_VOICES):
            if self.notes[i] is not None:
                self.env[i].step(self.def_of(self.notes[i]), n)
        self.last = out
        for b in self.blocks:
            b.get()
        return out

    def render_voice(self, i, note, mix, n):
        level = self.env[i].level
        loudness = [level, level]
        wave = self.waveform
        start, end = 0, len(wave)
        ring = None
        if not isinstance(note, Note):
            dds = min((((end * NOTES[note % 12]) << (note // 12 + 6)) + self.rate // 2) // self.rate, 2 ** 32 - 1)
        else:
            loudness, f = note.step(loudness)
            if note.waveform is not None:
                wave = note.waveform
                start, end = loop_bounds(note.waveform_loop_start, note.waveform_loop_end, len(wave))
            dds = dds_of(f, end - start, self.rate)
            if note.scaled_ring_frequency() != 0 and note.ring_waveform is not None:
                rs, re = loop_bounds(note.ring_waveform_loop_start, note.ring_waveform_loop_end,
                                     len(note.ring_waveform))
                rdds = dds_of(note.ring_bent, re - rs, self.rate)
                if rdds <= ((re - rs) << 16) // 2:
                    ring = (note.ring_waveform, rs << 16, re << 16, rdds)
        off, lim = start << 16, end << 16
        if dds > (lim - off) // 2:
            return
        acc = self.accum[i]
        if acc >= lim:
            acc = off + (acc - off) % (lim - off)
        if ring:
            rwave, roff, rlim, rdds = ring
            racc = self.ring_accum[i]
            if racc >= rlim:
                racc = roff + (racc - roff) % (rlim - roff)
        active = self.active[i]
        prev = 0
        samples = []
        for k in range(n):
            acc += dds
            if acc >= lim:
                acc -= lim - off
            s = wave[acc >> 16]
            if ring:
                racc += rdds
                if racc >= rlim:
                    racc -= rlim - roff
                s = min(trunc_div(s * rwave[racc >> 16], 32768), 32767)
            samples.append(s)
        if isinstance(note, Note) and note.filter is not None:
            # A sounding note's filter follows its inputs, then filters the block.
            note.filter.tick()
            samples = [note.filter.filter_sample(note.filter_state, s) for s in samples]
        for k, s in enumerate(samples):
            if active != loudness:
                if s == 0 or (prev != 0 and (prev < 0) != (s < 0)):
                    active = loudness
            if s != 0:
                prev = s
            if self.channels == 1:
                mix[k] += trunc_div(s * active[0], 65536)
            else:
                mix[2 * k] += trunc_div(s * active[0], 65536)
                mix[2 * k + 1] += trunc_div(s * active[1], 65536)
        self.accum[i] = acc
        if ring:
            self.ring_accum[i] = racc
        self.active[i] = list(loudness)


# ---- The mixer -----------------------------------------------------------------------


class Source:
    """A sample source for the mixer: a list of buffers (lists of samples,
    interleaved), the last one ending the source; rewinding starts it over.
    Samples are stored as the source would give them (unsigned ones offset)."""

    def __init__(self, buffers, channels, bits, signed):
        self.buffers = buffers
        self.channels = channels
        self.bits = bits
        self.signed = signed
        self.pos = 0

    def reset(self):
        self.pos = 0

    def get_buffer(self):
        b = self.buffers[self.pos]
        self.pos += 1
        return b, self.pos < len(self.buffers)


class Voice:
    def __init__(self):
        self.source = None
        self.loop = False
        self.level = 1.0
        self.panning = 0.0
        self.active = (0, 0)
        self.remaining = []
        self.more = False
        self.played_since_reset = False

    def fetch(self):
        data, more = self.source.get_buffer()
        self.more = more
        # Whole words only.
        per_word = 4 // (self.source.bits // 8)
        self.remaining = list(data[: len(data) - len(data) % per_word])


class Mixer:
    def __init__(self, voice_count=2, buffer_size=1024, channel_count=2, bits_per_sample=16, samples_signed=True,
                 sample_rate=8000):
        self.voices = [Voice() for _ in range(voice_count)]
        self.words = buffer_size // 8
        self.channels = channel_count
        self.bits = bits_per_sample
        self.signed = samples_signed

    def gains(self, v):
        level = int(f32(clamp(f32(word_float(v.level)), 0, 1) * 32768))
        if self.channels == 2:
            p = scaled(word_float(v.panning), -ALMOST_ONE, ALMOST_ONE)
            return ((level * (32768 if p < 0 else 32767 - p)) >> 15, (level * (p + 32767 if p < 0 else 32768)) >> 15)
        return (level, level)

    def play(self, source, voice=0, loop=False):
        v = self.voices[voice]
        # A new source starts at the voice's gains.
        v.active = self.gains(v)
        v.source = source
        v.loop = loop
        v.played_since_reset = False
        source.reset()
        v.fetch()

    def stop_voice(self, voice=0):
        self.voices[voice].source = None

    # Units: one 32-bit word of 16-bit data, or half a word (two samples) of
    # 8-bit data, as two signed 16-bit halves.
    def units_of(self, v, m, mono_to_stereo):
        src = v.remaining
        units = []
        if self.bits == 16:
            if mono_to_stereo:
                take = m
                units = [(s, s) for s in src[:take]]
            else:
                take = 2 * m
                units = [(src[2 * k], src[2 * k + 1]) for k in range(m)]
        else:
            if mono_to_stereo:
                take = 2 * m
                units = [(s, s) for s in src[:take]]
            else:
                take = 4 * m
                units = [(src[2 * k], src[2 * k + 1]) for k in range(2 * m)]
        v.remaining = src[take:]
        conv = []
        for lo, hi in units:
            if self.bits == 8:
                lo, hi = lo << 8, hi << 8
                if not v.source.signed:
                    lo, hi = lo - 32768, hi - 32768
                else:
                    lo, hi = (lo + 32768) % 65536 - 32768, (hi + 32768) % 65536 - 32768
            elif not v.source.signed:
                lo, hi = lo - 32768, hi - 32768
            conv.append((lo, hi))
        return conv

    def available(self, v, mono_to_stereo):
        n = len(v.remaining)
        if self.bits == 16:
            return n if mono_to_stereo else n // 2
        return n // 2 if mono_to_stereo else n // 4

    def mix_voice(self, v, out, first):
        n = self.words
        upw = 1 if self.bits == 16 else 2  # units per word
        mono_to_stereo = self.channels == 2 and v.source.channels == 1
        pos = 0
        empty = 0
        while pos < n:
            avail = self.available(v, mono_to_stereo)
            if avail == 0:
                if not v.more:
                    if not v.loop or not v.played_since_reset:
                        v.source = None
                        break
                    v.source.reset()
                    v.played_since_reset = False
                v.fetch()
                if not v.remaining and v.more:
                    empty += 1
                    if empty >= 4:
                        break
                continue
            empty = 0
            m = min(n - pos, self.channels * 256, avail)
            new = self.gains(v)
            gains = v.active
            last = None
            for k, (lo, hi) in enumerate(self.units_of(v, m, mono_to_stereo)):
                if gains != new:
                    if lo == 0 or hi == 0 or (last is not None and ((lo < 0) != (last[0] < 0) or (hi < 0) != (last[1] < 0))):
                        gains = new
                    else:
                        last = (lo, hi)
                w = (sat16((lo * gains[0]) >> 15), sat16((hi * gains[1]) >> 15))
                j = pos * upw + k
                if first:
                    out[j] = w
                else:
                    out[j] = (sat16(out[j][0] + w[0]), sat16(out[j][1] + w[1]))
                if self.bits == 8:
                    # Packed back to bytes: the low byte of each half is lost.
                    out[j] = ((out[j][0] >> 8) << 8, (out[j][1] >> 8) << 8)
            v.active = new
            v.played_since_reset = True
            pos += m
        if first:
            for j in range(pos * upw, n * upw):
                out[j] = (0, 0)

    def get_buffer(self):
        n = self.words
        upw = 1 if self.bits == 16 else 2
        out = [(0, 0)] * (n * upw)
        written = False
        for v in self.voices:
            if v.source is None:
                continue
            self.mix_voice(v, out, not written)
            written = True
        samples = []
        for lo, hi in out:
            if self.bits == 8:
                lo, hi = lo >> 8, hi >> 8
                if not self.signed:
                    lo, hi = lo + 128, hi + 128
            elif not self.signed:
                lo, hi = lo + 32768, hi + 32768
            samples += [lo, hi]
        return samples
