"""A reference renderer for the audio effects, the synthesizer's blocks (LFO,
Math), the biquad filters and the effects' framework, in plain Python.

Written from the description of the algorithms, not from the firmware's
code. Single-precision steps are modelled with f32() after every operation
(a double holds every sum, difference, product and quotient of two singles
closely enough that rounding it to single gives the single result). The
exponential, power and cosine functions come from the same single-precision
library the firmware's build uses (LibM, through tests/audio/libm_probe).
"""
import math
import os
import struct
import subprocess

from reference import lround, trunc_div

INT32_MIN, INT32_MAX, UINT32_MAX = -(2 ** 31), 2 ** 31 - 1, 2 ** 32 - 1
DONE, MORE, ERROR = 0, 1, 2


def f32(x):
    """x rounded to single precision (overflow to infinity)."""
    if x != x or x in (math.inf, -math.inf):
        return x
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.inf if x > 0 else -math.inf


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def from_bits(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


def word_float(x):
    """A float as the firmware's object word keeps it (the two lowest bits
    of the single-precision pattern repeat bits 2 and 3)."""
    x = f32(x)
    if x != x:
        return x
    b = bits(x)
    return from_bits((b & ~3) | ((b >> 2) & 3))


def fdiv(a, b):
    """Single-precision division with IEEE results for a zero divisor."""
    if b == 0:
        if a == 0 or a != a:
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return f32(a / b)


def fmul(a, b):
    if (a == 0 and abs(b) == math.inf) or (b == 0 and abs(a) == math.inf):
        return math.nan
    return f32(a * b)


def fsub(a, b):
    if a == b and abs(a) == math.inf:
        return math.nan
    return f32(a - b)


def fadd(a, b):
    if a == -b and abs(a) == math.inf:
        return math.nan
    return f32(a + b)


def c(x):
    """A float constant as the C source writes it (0.95f)."""
    return f32(x)


def limit(v, lo, hi):
    """lo..hi, not a number giving lo."""
    return lo if not v >= lo else (hi if v > hi else v)


def to_uint(f, most):
    """C's float to unsigned conversion, within 0..most (NaN: 0)."""
    if not f > 0:
        return 0
    if f >= f32(most):
        return most
    return int(f)


def sat16(v, shift):
    """v divided by 2^shift rounding toward zero, limited to 16 bits."""
    v = trunc_div(v, 1 << shift)
    return -32768 if v < -32768 else (32767 if v > 32767 else v)


def knee(s, scale):
    """The mix-down's soft knee, truncated to 16 bits."""
    if s < -28000:
        s = -28000 + (((s + 28000) * scale) >> 16)
    elif s > 28000:
        s = 28000 + (((s - 28000) * scale) >> 16)
    return (s + 32768) % 65536 - 32768


def clamp8(v):
    return -128 if v < -128 else (127 if v > 127 else v)


class LibM:
    """expf, powf and cosf of the firmware's build, answered by the probe."""

    def __init__(self, probe):
        self.proc = subprocess.Popen([probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.cache = {}

    def call(self, op, x, y=0.0):
        key = (op, bits(x) if x == x else 0x7FC00000, bits(y) if y == y else 0x7FC00000)
        r = self.cache.get(key)
        if r is None:
            self.proc.stdin.write(struct.pack("<III", *key))
            self.proc.stdin.flush()
            r = from_bits(struct.unpack("<I", self.proc.stdout.read(4))[0])
            self.cache[key] = r
        return r

    def expf(self, x):
        return self.call(0, x)

    def powf(self, x, y):
        return self.call(1, x, y)

    def cosf(self, x):
        return self.call(2, x)


LIBM = None


def use_probe(probe):
    global LIBM
    LIBM = LibM(probe)


def default_probe(driver):
    return os.path.join(os.path.dirname(os.path.abspath(driver)), "vx_libm_probe")


# ---- The block clock and blocks --------------------------------------------------------


class Clock:
    tick = 0
    rate_scale = 0.0
    W_scale = 0.0

    @classmethod
    def advance(cls, sample_rate, samples):
        cls.rate_scale = fdiv(f32(samples), f32(sample_rate))
        cls.W_scale = fdiv(f32(2 * f32(math.pi)), f32(sample_rate))
        cls.tick = (cls.tick + 1) & 255

    @classmethod
    def reset(cls):
        cls.tick = 0
        cls.rate_scale = 0.0
        cls.W_scale = 0.0


class Block:
    last_tick = 0
    value = 0.0

    def get(self):
        if self.last_tick != Clock.tick:
            self.last_tick = Clock.tick
            self.value = self.tick()
        return self.value

    def evaluate_at_rest(self):
        Clock.rate_scale = 0.0
        self.last_tick = Clock.tick
        self.value = self.tick()


def slot(v):
    """A block input as the firmware stores it: a block, or the float in the
    object word (None is 0)."""
    if isinstance(v, Block):
        return v
    return word_float(0.0 if v is None else float(v))


def get(s):
    return s.get() if isinstance(s, Block) else s


def get_limited(s, lo, hi):
    return limit(get(s), lo, hi)


TRIANGLE = [0, 32767, 0, -32767]
ONCE_LIMIT = f32(1 - 1 / 32768)


class LFO(Block):
    def __init__(self, waveform=None, rate=1, scale=1, offset=0, phase_offset=0, once=False, interpolate=True):
        self.waveform = waveform if waveform is not None else TRIANGLE
        self.rate = slot(rate)
        self.scale = slot(scale)
        self.offset = slot(offset)
        self.phase_offset = slot(phase_offset)
        self.once = once
        self.interpolate = interpolate
        self.accum = 0.0
        self.evaluate_at_rest()

    def retrigger(self):
        self.accum = 0.0

    def tick(self):
        rate = get(self.rate)
        po = get(self.phase_offset)
        acc = fadd(fadd(fmul(rate, Clock.rate_scale), self.accum), po)
        if self.once:
            acc = 0.0 if not acc >= 0 else min(acc, ONCE_LIMIT)
        elif acc != acc or abs(acc) == math.inf:
            acc = 0.0
        else:
            acc = f32(acc - math.floor(acc))
            if acc >= 1:
                acc = 0.0
        self.accum = fsub(acc, po)
        wave = self.waveform
        n = len(wave)
        position = f32((n - (self.once and self.interpolate)) * acc)
        idx = min(int(position), n - 1)
        v = float(wave[idx])
        if self.interpolate:
            nxt = idx + 1
            if nxt >= n:
                nxt = idx if self.once else 0
            frac = f32(position - idx)
            v = f32(f32(wave[nxt] * frac) + f32(f32(1 - frac) * v))
        return fadd(get(self.offset), fmul(f32(v / 32768), get(self.scale)))


MATH_OPS = ["SUM", "ADD_SUB", "PRODUCT", "MUL_DIV", "SCALE_OFFSET", "OFFSET_SCALE", "LERP", "CONSTRAINED_LERP",
            "DIV_ADD", "ADD_DIV", "MID", "MIN", "MAX", "ABS"]


def math_apply(op, a, b, cc):
    def lerp(a, b, t):
        return fadd(fmul(a, fsub(1.0, t)), fmul(b, t))

    def mn(x, y):
        return y if y < x else x

    def mx(x, y):
        return y if y > x else x

    if op == "SUM":
        return fadd(fadd(a, b), cc)
    if op == "ADD_SUB":
        return fsub(fadd(a, b), cc)
    if op == "PRODUCT":
        return fmul(fmul(a, b), cc)
    if op == "MUL_DIV":
        return 0.0 if cc == 0 else fdiv(fmul(a, b), cc)
    if op == "SCALE_OFFSET":
        return fadd(fmul(a, b), cc)
    if op == "OFFSET_SCALE":
        return fmul(fadd(a, b), cc)
    if op == "LERP":
        return lerp(a, b, cc)
    if op == "CONSTRAINED_LERP":
        return lerp(a, b, limit(cc, 0.0, 1.0))
    if op == "DIV_ADD":
        return 0.0 if b == 0 else fadd(fdiv(a, b), cc)
    if op == "ADD_DIV":
        return 0.0 if cc == 0 else fdiv(fadd(a, b), cc)
    if op == "MID":
        return mx(mn(a, b), mn(mx(a, b), cc))
    if op == "MIN":
        return mn(mn(a, b), cc)
    if op == "MAX":
        return mx(mx(a, b), cc)
    return abs(a)


class Math(Block):
    def __init__(self, operation, a, b=0, c=1):
        self.operation = operation
        self.inputs = [slot(a), slot(b), slot(c)]
        self.evaluate_at_rest()

    def tick(self):
        a = get(self.inputs[0])
        if self.operation == "ABS":
            return abs(a)
        return math_apply(self.operation, a, get(self.inputs[1]), get(self.inputs[2]))


# ---- Biquad filters ----------------------------------------------------------------------

FILTER_MODES = ["LOW_PASS", "HIGH_PASS", "BAND_PASS", "NOTCH", "PEAKING_EQ", "LOW_SHELF", "HIGH_SHELF"]
MIN_Q_A = f32(0.001)


def coefficient(v):
    v = f32(v * 32768)
    if v != v:
        return 0
    if v <= -2147483648.0:
        return INT32_MIN
    if v >= 2147483648.0:
        return INT32_MAX
    return lround(v)


def fast_sqrt(a):
    b = bits(a)
    y = from_bits((0x5F3759DF - (b >> 1)) & 0xFFFFFFFF)
    half = f32(0.5 * a)
    y = fmul(y, fsub(1.5, fmul(fmul(half, y), y)))
    return fmul(a, y)


def biquad_coefficients(mode, W0, Q, A):
    """(b0, b1, b2, a1, a2) in Q15."""
    x = fsub(fmul(W0, c(1.2732395)), 1.0)
    x2 = fmul(x, x)
    x3 = fmul(x2, x)
    x5 = fmul(x3, x2)
    even = fadd(fsub(c(0.7070859), fmul(c(0.21798592), x2)), fmul(c(0.0109), fmul(x2, x2)))
    odd = fsub(fadd(fmul(c(-0.55535724), x), fmul(c(0.05707685), x3)), fmul(c(0.00171961), x5))
    cs = fadd(even, odd)
    sn = fsub(even, odd)
    alpha = fdiv(sn, fmul(2.0, Q))
    if mode in ("LOW_PASS", "HIGH_PASS", "BAND_PASS", "NOTCH"):
        a0, a1, a2 = fadd(1.0, alpha), fmul(-2.0, cs), fsub(1.0, alpha)
        if mode == "LOW_PASS":
            omc = fsub(1.0, cs)
            b0 = b2 = fmul(omc, 0.5)
            b1 = omc
        elif mode == "HIGH_PASS":
            opc = fadd(1.0, cs)
            b0 = b2 = fmul(opc, 0.5)
            b1 = -opc
        elif mode == "BAND_PASS":
            b0, b1, b2 = alpha, 0.0, -alpha
        else:
            b0, b1, b2 = 1.0, fmul(-2.0, cs), 1.0
    elif mode == "PEAKING_EQ":
        aA, adA = fmul(alpha, A), fdiv(alpha, A)
        b0, b1, b2 = fadd(1.0, aA), fmul(-2.0, cs), fsub(1.0, aA)
        a0, a1, a2 = fadd(1.0, adA), fmul(-2.0, cs), fsub(1.0, adA)
    else:
        ap1, am1 = fadd(A, 1.0), fsub(A, 1.0)
        sa = fmul(fmul(2.0, fast_sqrt(A)), alpha)
        am1c, ap1c = fmul(am1, cs), fmul(ap1, cs)
        if mode == "LOW_SHELF":
            b0 = fmul(A, fadd(fsub(ap1, am1c), sa))
            b1 = fmul(fmul(2.0, A), fsub(am1, ap1c))
            b2 = fmul(A, fsub(fsub(ap1, am1c), sa))
            a0 = fadd(fadd(ap1, am1c), sa)
            a1 = fmul(-2.0, fadd(am1, ap1c))
            a2 = fsub(fadd(ap1, am1c), sa)
        else:
            b0 = fmul(A, fadd(fadd(ap1, am1c), sa))
            b1 = fmul(fmul(-2.0, A), fadd(am1, ap1c))
            b2 = fmul(A, fsub(fadd(ap1, am1c), sa))
            a0 = fadd(fsub(ap1, am1c), sa)
            a1 = fmul(2.0, fsub(am1, ap1c))
            a2 = fsub(fsub(ap1, am1c), sa)
    return tuple(coefficient(fdiv(v, a0)) for v in (b0, b1, b2, a1, a2))


class Biquad:
    def __init__(self, mode, frequency, Q=None, A=None):
        self.mode = mode
        self.f0 = slot(frequency)
        self.Q = slot(c(0.7071067) if Q is None else Q)
        self.A = slot(1.0 if A is None else A)
        self.coefs = (0, 0, 0, 0, 0)
        self.key = None

    def tick(self):
        W0 = fmul(get(self.f0), Clock.W_scale)
        q = get(self.Q)
        q = q if q >= MIN_Q_A else MIN_Q_A
        a = 1.0
        if self.mode in ("PEAKING_EQ", "LOW_SHELF", "HIGH_SHELF"):
            a = get(self.A)
            a = a if a >= MIN_Q_A else MIN_Q_A
        key = tuple(bits(v) if v == v else 0x7FC00000 for v in (W0, q, a))
        if key != self.key:
            self.key = key
            self.coefs = biquad_coefficients(self.mode, W0, q, a)

    def filter_sample(self, st, x):
        """st: [x1, x2, y1, y2]."""
        b0, b1, b2, a1, a2 = self.coefs
        s = b0 * x + b1 * st[0] + b2 * st[1] - a1 * st[2] - a2 * st[3] + 0x4000
        y = trunc_div(s, 32768)
        y = -32768 if y < -32768 else (32767 if y > 32767 else y)
        st[1], st[0], st[3], st[2] = st[0], x, st[2], y
        return y


class Chain:
    """None, a Biquad or a tuple of them, with a state per stage and channel."""

    def __init__(self, value, channels):
        self.stages = [] if value is None else (list(value) if isinstance(value, (tuple, list)) else [value])
        self.channels = channels
        self.states = [[0, 0, 0, 0] for _ in range(len(self.stages) * channels)]

    def tick(self):
        for s in self.stages:
            s.tick()

    def reset(self):
        for st in self.states:
            st[:] = [0, 0, 0, 0]

    def process(self, ch, v):
        for j, s in enumerate(self.stages):
            v = s.filter_sample(self.states[j * self.channels + ch], v)
        return v


# ---- Sources and the effect framework --------------------------------------------------------


class RawSource:
    """audiocore.RawSample (one buffer): samples as stored (unsigned ones
    offset), the whole buffer every time, the last one."""

    def __init__(self, samples, bits=16, signed=True, channels=1):
        self.samples = samples
        self.bits = bits
        self.signed = signed
        self.channels = channels

    def reset(self):
        pass

    def get_buffer(self):
        return list(self.samples), DONE


class Effect:
    """The framework: the pull loop in chunks of at most 256 frames, the block
    clock advanced once a chunk, the sample formats."""

    def __init__(self, buffer_size=512, sample_rate=8000, bits_per_sample=16, samples_signed=True, channel_count=1):
        self.rate = sample_rate
        self.bits = bits_per_sample
        self.signed = samples_signed
        self.channels = channel_count
        frame = channel_count * bits_per_sample // 8
        self.buffer_len = buffer_size - buffer_size % frame
        self.src = None
        self.loop = False
        self.more = False
        self.remaining = []

    def play(self, src, loop=False):
        self.src = src
        self.loop = loop
        self.more = False
        self.remaining = []
        src.reset()
        self.fetch()

    def stop(self):
        self.src = None
        self.remaining = []
        self.more = False

    def fetch(self):
        data, r = self.src.get_buffer()
        if r == ERROR:
            self.stop()
            return
        self.remaining = data
        self.more = r == MORE

    def reset(self):
        self.clear()

    def to_signed(self, v):
        if self.signed:
            return v
        return v - (32768 if self.bits == 16 else 128)

    def from_signed(self, v):
        if self.bits == 16:
            return v if self.signed else v + 32768
        return clamp8(v) + (0 if self.signed else 128)

    def get_buffer(self):
        total = self.buffer_len // (self.bits // 8)
        ch = self.channels
        out = []
        starved = False
        pos = 0
        while pos < total:
            if self.src is not None and not self.remaining and not starved:
                if not self.more:
                    if self.loop:
                        self.src.reset()
                    else:
                        self.stop()
                if self.src is not None:
                    self.fetch()
                    starved = self.src is not None and not self.remaining
            has_input = self.src is not None and len(self.remaining) > 0
            n = min(total - pos, 256 * ch)
            if has_input:
                n = min(n, len(self.remaining))
            Clock.advance(self.rate, n // ch)
            inp = [self.to_signed(v) for v in self.remaining[:n]] if has_input else None
            o = self.process(inp, n, pos % ch)
            assert len(o) == n
            out += [self.from_signed(v) for v in o]
            if has_input:
                self.remaining = self.remaining[n:]
            pos += n
        return out, MORE

    def drywet(self, mix):
        m = f32(2 * mix)
        return (m if m < 1 else 1.0, f32(2 - m) if f32(2 - m) < 1 else 1.0)

    @staticmethod
    def dwmix(g, wet, dry):
        return knee(int(f32(f32(g[0] * wet) + f32(g[1] * dry))), 7151)

    def ms_to_frames(self, ms):
        return to_uint(f32(f32(f32(self.rate) / 1000) * ms), UINT32_MAX)


# ---- audiodelays ------------------------------------------------------------------------------


class Echo(Effect):
    def __init__(self, max_delay_ms=500, delay_ms=250.0, decay=0.7, filter=None, mix=0.25, freq_shift=True,
                 **common):
        super().__init__(**common)
        self.max_delay_ms = max_delay_ms
        self.sample_ms = fdiv(1000.0, f32(self.rate))
        self.freq_shift = freq_shift
        self.delay_ms = slot(delay_ms)
        self.decay = slot(decay)
        self.mix = slot(mix)
        self.chain = Chain(filter, self.channels)
        self.max_len = self.channels * self.ms_to_frames(max_delay_ms) * 2
        self.mem = [0] * (self.max_len // 2)
        self.pos = [0, 0]
        self.rate_q = 256
        self.current = 0.0
        self.recalc(get(self.delay_ms))

    def region(self):
        return self.max_len >> (self.channels - 1)

    def recalc(self, delay):
        if not delay >= self.sample_ms:
            delay = self.sample_ms
        region = self.region()
        if self.freq_shift:
            self.echo_len = region
            self.rate_q = max(1, to_uint(fmul(fdiv(f32(self.max_delay_ms), delay), 256.0), UINT32_MAX))
        else:
            frames = self.ms_to_frames(delay)
            ln = region if frames > region // 2 else frames * 2
            ln = max(ln, self.buffer_len)
            self.echo_len = min(ln, region)
            used, per = self.echo_len // 2, region // 2
            for ch in range(self.channels):
                for k in range(ch * per + used, (ch + 1) * per):
                    self.mem[k] = 0
            self.pos = [p if p < used else 0 for p in self.pos]
        self.current = delay

    def set_delay_ms(self, v):
        self.delay_ms = slot(v)
        self.recalc(get(self.delay_ms))

    def set_freq_shift(self, v):
        if v != self.freq_shift:
            self.freq_shift = v
            self.mem = [0] * len(self.mem)
            self.pos = [0, 0]
        self.recalc(self.current)

    def clear(self):
        self.mem = [0] * len(self.mem)
        self.chain.reset()

    def feedback(self, ch, v, limit_it):
        if limit_it:
            v = knee(v, 7151) if self.bits == 16 else clamp8(v)
        if self.chain.stages:
            v = self.chain.process(ch, v)
        return v

    def process(self, inp, n, ch):
        mix = get_limited(self.mix, 0.0, 1.0)
        decay = get_limited(self.decay, 0.0, 1.0)
        delay = get(self.delay_ms)
        if abs(fsub(self.current, delay)) >= self.sample_ms:
            self.recalc(delay)
        self.chain.tick()
        if f32(2 * mix) <= c(0.01):
            return list(inp) if inp is not None else [0] * n
        per = self.region() // 2
        L = self.echo_len // 2
        g = self.drywet(mix)
        wet_only = f32(2 * mix) if f32(2 * mix) < 1 else 1.0
        out = []
        for i in range(n):
            base = ch * per
            p = self.pos[ch]
            x = inp[i] if inp is not None else 0
            if self.freq_shift:
                e = self.mem[base + (p >> 8)]
                nxt = p + self.rate_q
                for k in range(p >> 8, nxt >> 8):
                    kk = base + k % L
                    m = int(f32(self.mem[kk] * decay))
                    self.mem[kk] = self.feedback(ch, x + m, inp is not None)
                p = nxt % (L * 256)
            else:
                e = self.mem[base + p]
                m = int(f32(e * decay))
                self.mem[base + p] = self.feedback(ch, x + m, inp is not None)
                p = p + 1 if p + 1 < L else 0
            self.pos[ch] = p
            out.append(self.dwmix(g, e, x) if inp is not None else int(f32(wet_only * e)))
            if self.channels == 2:
                ch ^= 1
        return out


class MultiTapDelay(Effect):
    def __init__(self, max_delay_ms=500, delay_ms=250, decay=0.7, mix=0.25, taps=None, **common):
        super().__init__(**common)
        self.sample_ms = fdiv(1000.0, f32(self.rate))
        self.decay = slot(decay)
        self.mix = slot(mix)
        self.max_len = self.channels * self.ms_to_frames(max_delay_ms) * 2
        self.mem = [0] * (self.max_len // 2)
        self.pos = 0
        self.taps = []
        self.offsets = []
        self.set_delay_ms(delay_ms)
        self.set_taps(taps)

    def line(self):
        return self.len // self.channels // 2

    def set_delay_ms(self, v):
        v = word_float(v)
        delay = v if v >= self.sample_ms else self.sample_ms
        frames = self.ms_to_frames(delay)
        ln = self.max_len if frames > self.max_len // (2 * self.channels) else self.channels * frames * 2
        ln = max(ln, self.buffer_len)
        self.len = min(ln, self.max_len)
        for k in range(self.len // 2, self.max_len // 2):
            self.mem[k] = 0
        if self.pos >= self.line():
            self.pos = 0
        self.recompute()

    def set_taps(self, taps):
        self.taps = []
        for t in taps or []:
            if isinstance(t, tuple):
                self.taps.append((word_float(t[0]), word_float(t[1])))
            else:
                self.taps.append((word_float(t), 1.0))
        self.recompute()

    def recompute(self):
        lc = self.line()
        self.offsets = [to_uint(f32(lc * p), lc) for p, _ in self.taps]

    def clear(self):
        self.mem = [0] * len(self.mem)

    def process(self, inp, n, ch):
        mix = get_limited(self.mix, 0.0, 1.0)
        decay = get_limited(self.decay, 0.0, 1.0)
        lc = self.line()
        ntaps = len(self.taps)
        scale = 0x0FFFFFFF // (ntaps * 32768 - 28000) if ntaps >= 2 else 0
        g = self.drywet(mix)
        out = []
        p = self.pos
        for i in range(n):
            base = ch * lc
            x = inp[i] if inp is not None else 0
            vals = [int(f32(self.mem[base + (p - off) % lc] * lvl)) for off, (_, lvl) in zip(self.offsets, self.taps)]
            e = self.mem[base + p]
            v = x + int(f32(e * decay))
            self.mem[base + p] = knee(v, 7151) if self.bits == 16 else clamp8(v)
            if ntaps == 0:
                wet = e
            elif ntaps == 1:
                wet = vals[0]
            else:
                wet = knee(sum(vals), scale)
            out.append(self.dwmix(g, wet, x))
            if ch + 1 == self.channels:
                p = p + 1 if p + 1 < lc else 0
                ch = 0
            else:
                ch += 1
        self.pos = p
        return out


class Chorus(Effect):
    MAX_VOICES = 64

    def __init__(self, max_delay_ms=50, delay_ms=50.0, voices=1.0, mix=0.5, **common):
        super().__init__(**common)
        self.sample_ms = fdiv(1000.0, f32(self.rate))
        self.delay_ms = slot(delay_ms)
        self.voices = slot(voices)
        self.mix = slot(mix)
        nbytes = f32(f32(f32(f32(f32(self.rate) / 1000) * max_delay_ms) * self.channels) * 2)
        self.ring_len = to_uint(nbytes, UINT32_MAX) // 2 // self.channels * self.channels
        self.ring = [0] * self.ring_len
        self.pos = 0
        self.recalc(get(self.delay_ms))

    def recalc(self, delay):
        if not delay >= self.sample_ms:
            delay = self.sample_ms
        frames = min(self.ms_to_frames(delay), self.ring_len // self.channels)
        self.frames = max(frames, 1)
        self.current = delay

    def set_delay_ms(self, v):
        self.delay_ms = slot(v)
        self.recalc(get(self.delay_ms))

    def clear(self):
        self.ring = [0] * self.ring_len

    def process(self, inp, n, ch):
        delay = get(self.delay_ms)
        if abs(fsub(self.current, delay)) >= self.sample_ms:
            self.recalc(delay)
        v = get(self.voices)
        most = min(self.frames, self.MAX_VOICES)
        voices = max(1, to_uint(v, most)) if v > 1 else 1
        mix = get_limited(self.mix, 0.0, 1.0)
        if inp is None:
            return [0] * n
        step = (self.frames // (voices - 1) - 1) * self.channels if voices > 1 else 0
        scale = 0x0FFFFFFF // (voices * 32768 - 28000) if voices > 1 else 0
        out = []
        for i in range(n):
            x = inp[i]
            self.ring[self.pos] = x
            chorus = x
            if voices > 1:
                chorus = knee(sum(self.ring[(self.pos - k * step) % self.ring_len] for k in range(voices)), scale)
            self.pos = (self.pos + 1) % self.ring_len
            out.append(knee(x + int(f32(chorus * mix)), 2))
        return out


def triangle(phase):
    t = phase >> 15
    return t if phase < 0x80000000 else t ^ 0x1FFFF


class Flanger(Effect):
    def __init__(self, max_delay_ms=10, min_delay_ms=1.0, rate=0.5, depth=0.5, feedback=0.5, mix=0.5, invert=False,
                 **common):
        super().__init__(**common)
        self.max_delay_ms = max_delay_ms
        self.sample_ms = fdiv(1000.0, f32(self.rate))
        self.invert = invert
        self.min_delay_ms = slot(min_delay_ms)
        self.lfo_rate = slot(rate)
        self.depth = slot(depth)
        self.feedback = slot(feedback)
        self.mix = slot(mix)
        self.F = self.ms_to_frames(max_delay_ms) + 2
        self.lines = [0] * (self.F * self.channels)
        self.wpos = [0, 0]
        self.phase = [0, 0]
        self.inc = 0

    def lfo_value(self):
        return f32(triangle(self.phase[0]) / 65535.0)

    def frames(self, ms):
        F = self.F
        cap = float(F - 2) if 2 <= F <= 65536 else 65535.0
        fr = f32(f32(self.rate * ms) / 1000)
        fr = 1.0 if not fr >= 1 else (cap if fr > cap else fr)
        return to_uint(f32(fr * 65536), UINT32_MAX)

    def clear(self):
        self.lines = [0] * len(self.lines)

    def process(self, inp, n, ch):
        max_ms = float(self.max_delay_ms)
        mn = get_limited(self.min_delay_ms, self.sample_ms, max_ms)
        rate = get_limited(self.lfo_rate, 0.0, 20.0)
        depth = get_limited(self.depth, 0.0, 1.0)
        fb = get_limited(self.feedback, c(-0.95), c(0.95))
        mix = get_limited(self.mix, 0.0, 1.0)
        dmin = self.frames(mn)
        dmax = self.frames(f32(mn + f32(f32(max_ms - mn) * depth)))
        rng = max(0, dmax - dmin)
        step = min(fdiv(rate, f32(self.rate)), 0.5)
        self.inc = to_uint(f32(step * 4294967296.0), UINT32_MAX)
        fbq = int(f32(fb * 32767))
        mq = int(f32(mix * 32767))
        if inp is None:
            return [0] * n
        F = self.F
        out = []
        for i in range(n):
            x = inp[i]
            self.phase[ch] = (self.phase[ch] + self.inc) & 0xFFFFFFFF
            delay = dmin + ((rng * triangle(self.phase[ch])) >> 16)
            D, f = delay >> 16, delay & 0xFFFF
            base = ch * F
            w = self.wpos[ch]
            r = w - D if w >= D else w + F - D
            r1 = F - 1 if r == 0 else r - 1
            a = self.lines[base + r]
            wet = a + ((f * (self.lines[base + r1] - a)) >> 16)
            self.lines[base + w] = sat16(x + sat16(fbq * wet, 15), 0)
            self.wpos[ch] = 0 if w + 1 == F else w + 1
            if mq > 328:
                m = sat16(mq * wet, 15)
                out.append(knee(x - m if self.invert else x + m, 7151))
            else:
                out.append(x)
            if self.channels == 2:
                ch ^= 1
        return out


MAX_SEMITONES = 48.0


def pitch_rate(s):
    s = limit(s, -MAX_SEMITONES, MAX_SEMITONES)
    return int(f32(LIBM.powf(2.0, fdiv(s, 12.0)) * 256.0))


def same_bits(a, b):
    return (bits(a) if a == a else 0x7FC00000) == (bits(b) if b == b else 0x7FC00000)


class PitchShift(Effect):
    def __init__(self, semitones=0, mix=1, window=1024, overlap=128, **common):
        super().__init__(**common)
        self.semitones = slot(semitones)
        self.mix = slot(mix)
        self.W = window // 2 // self.channels
        self.O = overlap // 2 // self.channels
        self.window = [0] * (window // 2)
        self.overlap = [0] * (overlap // 2)
        self.wi = self.oi = self.ri = 0
        self.freeze = False
        self.follow(get(self.semitones))

    def follow(self, s):
        self.current = s
        self.read_rate = pitch_rate(s)

    def set_semitones(self, v):
        self.semitones = slot(v)
        self.follow(get(self.semitones))

    def clear(self):
        self.freeze = False
        self.window = [0] * len(self.window)
        self.overlap = [0] * len(self.overlap)

    def process(self, inp, n, ch):
        s = get(self.semitones)
        if not same_bits(s, self.current):
            self.follow(s)
        mix = get_limited(self.mix, 0.0, 1.0)
        if inp is None:
            return [0] * n
        W, O = self.W, self.O
        g = self.drywet(mix)
        out = []
        for i in range(n):
            x = inp[i]
            wb, ob = ch * W, ch * O
            if not self.freeze:
                if O:
                    self.window[wb + self.wi] = self.overlap[ob + self.oi]
                    self.overlap[ob + self.oi] = x
                else:
                    self.window[wb + self.wi] = x
            r = self.ri >> 8
            y = self.window[wb + r]
            if O:
                d = r + W if r < self.wi else r
                if d != self.wi:
                    diff = d - self.wi
                    if diff <= O:
                        y = trunc_div((O - diff) * self.overlap[ob + (diff + self.oi) % O] + diff * y, O)
            out.append(self.dwmix(g, y, x))
            if ch + 1 == self.channels:
                if not self.freeze:
                    self.wi = (self.wi + 1) % W
                    if O:
                        self.oi = (self.oi + 1) % O
                self.ri = (self.ri + self.read_rate) % (W * 256)
                ch = 0
            else:
                ch += 1
        return out


class GranularPitchShift(Effect):
    def __init__(self, semitones=0, mix=1, grain_size=1024, density=2, spread=0, **common):
        super().__init__(**common)
        self.semitones = slot(semitones)
        self.mix = slot(mix)
        self.grain_size = grain_size
        self.density = density or 1
        self.spread = limit(word_float(spread), 0.0, 1.0)
        self.rng = 0x1234ABCD
        self.gain = min(65536 // self.density, 32768)
        self.L = 2 * grain_size
        self.capture = [0] * (self.L * self.channels)
        span = grain_size - 1 if grain_size > 1 else 1
        twopi = f32(2 * f32(math.pi))
        self.envelope = []
        for k in range(grain_size):
            cs = LIBM.cosf(fdiv(f32(twopi * k), f32(span)))
            self.envelope.append(int(f32(f32(f32(1 - cs) * 0.5) * 32767)))
        self.grains = [None] * 8  # [read_index, read_rate, phase, length] when active
        self.until = 0
        self.wi = 0
        self.follow(get(self.semitones))

    def follow(self, s):
        self.current = s
        self.read_rate = pitch_rate(s)

    def set_semitones(self, v):
        self.semitones = slot(v)
        self.follow(get(self.semitones))

    def set_spread(self, v):
        self.spread = limit(word_float(v), 0.0, 1.0)

    def clear(self):
        self.capture = [0] * len(self.capture)
        self.grains = [None] * 8
        self.until = 0
        self.wi = 0

    def start_grain(self):
        for k in range(8):
            if self.grains[k] is not None:
                continue
            jitter = 0
            if self.spread > 0:
                j = to_uint(f32(self.grain_size * self.spread), self.grain_size)
                if j:
                    x = self.rng
                    x ^= (x << 13) & 0xFFFFFFFF
                    x ^= x >> 17
                    x ^= (x << 5) & 0xFFFFFFFF
                    self.rng = x
                    jitter = x % (j + 1)
            start = (self.L + self.wi - self.grain_size - jitter) % self.L
            self.grains[k] = [start << 8, self.read_rate, 0, self.grain_size]
            return

    def process(self, inp, n, ch):
        s = get(self.semitones)
        if not same_bits(s, self.current):
            self.follow(s)
        mix = get_limited(self.mix, 0.0, 1.0)
        if inp is None:
            return [0] * n
        L = self.L
        hop = 1 if self.grain_size < self.density else self.grain_size // self.density
        g = self.drywet(mix)
        out = []
        for i in range(n):
            x = inp[i]
            base = ch * L
            self.capture[base + self.wi] = x
            total = 0
            for gr in self.grains:
                if gr is None:
                    continue
                a = (gr[0] >> 8) % L
                s0, s1 = self.capture[base + a], self.capture[base + (a + 1) % L]
                v = s0 + (((gr[0] & 0xFF) * (s1 - s0)) >> 8)
                total += (v * self.envelope[gr[2]]) >> 15
            out.append(self.dwmix(g, (self.gain * total) >> 15, x))
            if ch + 1 == self.channels:
                for k, gr in enumerate(self.grains):
                    if gr is not None:
                        gr[0] += gr[1]
                        gr[2] += 1
                        if gr[2] >= gr[3]:
                            self.grains[k] = None
                if self.until:
                    self.until -= 1
                else:
                    self.start_grain()
                    self.until = hop
                self.wi = (self.wi + 1) % L
                ch = 0
            else:
                ch += 1
        return out


# ---- audiofilters ----------------------------------------------------------------------------------


class Filter(Effect):
    def __init__(self, filter=None, mix=1, **common):
        super().__init__(**common)
        self.chain = Chain(filter, self.channels)
        self.mix = slot(mix)

    def clear(self):
        self.chain.reset()

    def process(self, inp, n, ch):
        mix = get_limited(self.mix, 0.0, 1.0)
        self.chain.tick()
        if inp is None:
            return [0] * n
        if mix <= c(0.01) or not self.chain.stages:
            return list(inp)
        chans = [(ch + i) % self.channels for i in range(n)]
        lanes = [[v for v, k in zip(inp, chans) if k == lane] for lane in range(self.channels)]
        for j, stage in enumerate(self.chain.stages):
            for lane in range(self.channels):
                st = self.chain.states[j * self.channels + lane]
                lanes[lane] = [stage.filter_sample(st, v) for v in lanes[lane]]
        taken = [0, 0]
        dry_gain = f32(1 - mix)
        out = []
        for i in range(n):
            k = chans[i]
            wet = f32(lanes[k][taken[k]] * mix)
            taken[k] += 1
            v = int(f32(wet + f32(inp[i] * dry_gain)))
            out.append(knee(v, 7151) if self.bits == 16 else v)
        return out


class Phaser(Effect):
    def __init__(self, frequency=1000, feedback=0.7, mix=1, stages=6, **common):
        super().__init__(**common)
        self.frequency = slot(frequency)
        self.feedback = slot(feedback)
        self.mix = slot(mix)
        self.nyquist = f32(self.rate * 0.5)
        self.last = [0, 0]
        self.set_stages(stages)

    def set_stages(self, stages):
        self.stages = stages or 1
        self.state = [0] * (self.stages * self.channels)

    def clear(self):
        self.state = [0] * len(self.state)
        self.last = [0, 0]

    def process(self, inp, n, ch):
        f = get_limited(self.frequency, 0.0, self.nyquist)
        fb = get_limited(self.feedback, c(0.1), c(0.9))
        mq = int(f32(get_limited(self.mix, 0.0, 1.0) * 32767))
        if inp is None:
            return [0] * n
        if mq < 329:
            return list(inp)
        r = fdiv(f, self.nyquist)
        a = (int(f32(fdiv(f32(1 - r), f32(1 + r)) * 32767)) + 32768) % 65536 - 32768
        fbs = (int(f32(fb * 32767)) + 32768) % 65536 - 32768
        out = []
        for i in range(n):
            x = inp[i]
            w = sat16(x + sat16(fbs * self.last[ch], 15), 0)
            for k in range(ch * self.stages, (ch + 1) * self.stages):
                y = sat16(sat16(w * -a, 15) + self.state[k], 0)
                self.state[k] = sat16(w + sat16(a * y, 15), 0)
                w = y
            self.last[ch] = w
            out.append(knee(x + sat16(mq * w, 15), 2))
            if self.channels == 2:
                ch ^= 1
        return out


DISTORTION_MODES = ["CLIP", "LOFI", "OVERDRIVE", "WAVESHAPE"]
DB_TO_EXP = c(0.115129254)


class Distortion(Effect):
    def __init__(self, drive=0, pre_gain=0, post_gain=0, mode="CLIP", soft_clip=False, mix=1, **common):
        super().__init__(**common)
        self.drive = slot(drive)
        self.pre_gain = slot(pre_gain)
        self.post_gain = slot(post_gain)
        self.mode = mode
        self.soft_clip = soft_clip
        self.mix = slot(mix)

    def clear(self):
        pass

    @staticmethod
    def overdrive(u):
        g = LIBM.expf(f32(c(-0.75) * f32(math.sqrt(abs(u)))))
        eu = LIBM.expf(u)
        r = fdiv(fsub(eu, LIBM.expf(fmul(-u, f32(1 + g)))), fadd(LIBM.expf(-u), eu))
        if r != r:
            r = 1.0 if u > 0 else -LIBM.expf(fmul(-u, g))
        return r

    def process(self, inp, n, ch):
        drive = get_limited(self.drive, 0.0, 1.0)
        pre = LIBM.expf(fmul(get_limited(self.pre_gain, -60.0, 60.0), DB_TO_EXP))
        post = LIBM.expf(fmul(get_limited(self.post_gain, -80.0, 24.0), DB_TO_EXP))
        mix = get_limited(self.mix, 0.0, 1.0)
        exponent = f32(c(1.0001) - drive)
        k = fdiv(f32(2 * drive), f32(c(1.0001) - drive))
        mask = -(1 << lround(f32(drive * 14)))
        if inp is None:
            return [0] * n
        if mix <= c(0.01):
            return list(inp)
        dry = f32(1 - mix)
        out = []
        for xin in inp:
            x = xin if self.bits == 16 else xin * 256
            v = int(f32(x * pre))
            if self.mode == "LOFI":
                v &= mask
                y = f32(v * post)
            else:
                u = f32(v / 32768)
                if self.mode == "CLIP":
                    p = LIBM.powf(abs(u), exponent)
                    u = -p if v < 0 else p
                elif self.mode == "OVERDRIVE":
                    u = self.overdrive(f32(u * c(0.686306)))
                else:
                    u = fdiv(fmul(f32(k + 1), u), fadd(fmul(k, abs(u)), 1.0))
                u = fmul(u, post)
                if self.soft_clip:
                    u = f32(LIBM.expf(u) - 1) if u <= 0 else f32(1 - LIBM.expf(-u))
                y = fmul(u, 32767.0)
            i = -32767 if not y > -32767.0 else (32767 if y > 32767.0 else int(y))
            r = int(f32(f32(i * mix) + f32(x * dry)))
            out.append(r if self.bits == 16 else r >> 8)
        return out


# ---- audiofreeverb -------------------------------------------------------------------------------

COMB_SIZES = [1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617]
ALLPASS_SIZES = [556, 441, 341, 225]


class Freeverb(Effect):
    def __init__(self, roomsize=0.5, damp=0.5, pre_filter=None, post_filter=None, mix=0.5, **common):
        super().__init__(**common)
        self.roomsize = slot(roomsize)
        self.damp = slot(damp)
        self.mix = slot(mix)
        self.pre = Chain(pre_filter, self.channels)
        self.post = Chain(post_filter, self.channels)
        self.clear()

    def clear(self):
        self.combs = [[0] * s for s in COMB_SIZES * 2]
        self.comb_idx = [0] * 16
        self.comb_lp = [0] * 16
        self.allpasses = [[0] * s for s in ALLPASS_SIZES * 2]
        self.ap_idx = [0] * 8
        self.pre.reset()
        self.post.reset()

    def process(self, inp, n, ch):
        damp = get_limited(self.damp, 0.0, 1.0)
        damp1 = int(f32(damp * c(13107.2)))
        damp2 = 32768 - damp1
        room = get_limited(self.roomsize, 0.0, 1.0)
        fb = int(f32(room * c(9175.04))) + 22937
        m = get_limited(self.mix, 0.0, 1.0)
        dry = int(f32(min(f32(2 - f32(2 * m)), 1.0) * 32767))
        wet = int(f32(min(f32(2 * m), 1.0) * 32767))
        self.pre.tick()
        self.post.tick()
        out = []
        for i in range(n):
            x = inp[i] if inp is not None else 0
            pre = self.pre.process(ch, x) if self.pre.stages else x
            vin = sat16(pre * 8738, 17)
            total = 0
            for k in range(ch * 8, ch * 8 + 8):
                line, j = self.combs[k], self.comb_idx[k]
                b = line[j]
                total += b
                lp = sat16(self.comb_lp[k] * damp1 + b * damp2, 15)
                self.comb_lp[k] = lp
                line[j] = sat16(sat16(lp * fb, 15) + vin, 0)
                self.comb_idx[k] = (j + 1) % len(line)
            o = sat16(total * 31457, 17)
            for k in range(ch * 4, ch * 4 + 4):
                line, j = self.allpasses[k], self.ap_idx[k]
                b = line[j]
                line[j] = sat16(o + (b >> 1), 0)
                o = sat16(b - o, 1)
                self.ap_idx[k] = (j + 1) % len(line)
            p = self.post.process(ch, o) if self.post.stages else o
            out.append(knee(sat16(x * dry, 15) + sat16(wet * p * 30, 15), 7151))
            if self.channels == 2:
                ch ^= 1
        return out


# ---- MIDI tracks ----------------------------------------------------------------------------------


class MidiTrack:
    """A MIDI track played through a synthesizer (reference.Synth): events
    are (delta ticks, kind, note) in track order, kind "on" (a press), "off"
    (a release), "end" (the end-of-track event) or anything else (read past).
    Pauses are ticks * rate / tempo samples, rendered 256 at a time; the
    events between two pauses act at once. get_buffer returns (samples,
    result) as the firmware's track does."""

    def __init__(self, syn, events, tempo):
        self.syn = syn
        self.events = events
        self.tempo = tempo
        self.reset()

    def samples(self, ticks):
        return ticks * self.syn.rate // self.tempo

    def reset(self):
        self.k = 0
        self.done = False
        self.dur = self.samples(self.events[0][0]) if self.events else 0
        if not self.events:
            self.done = True
        elif self.dur == 0:
            self.decode()

    def decode(self):
        while self.k < len(self.events):
            _, kind, note = self.events[self.k]
            if kind == "on":
                self.syn.press([note])
            elif kind == "off":
                self.syn.release([note])
            self.k += 1
            if kind == "end":
                self.done = True
                return
            if self.k == len(self.events):
                break
            self.dur = self.samples(self.events[self.k][0])
            if self.dur:
                return
        self.done = True

    def get_buffer(self):
        n = min(256, self.dur)
        block = self.syn.get_buffer(0, n)
        self.dur -= n
        if self.dur > 0:
            return block, MORE
        if self.done:
            return block, DONE
        self.decode()
        return block, MORE
