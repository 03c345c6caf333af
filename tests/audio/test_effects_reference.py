"""Every audio effect against the reference renderer (effects_reference.py)
on randomised scenarios: random sources of every sample format (looping or
not, of any length), chained effects, parameters from constants to
hostile values (out of range, infinite, not a number) and live blocks (LFOs
and Math blocks, nested), biquad filter chains of every mode, property
changes, stops, rewinds and resets between buffers.

    test_effects_reference.py DRIVER [MP3_REFERENCE] [--seed N] [--count N]
"""
import random
import sys
import tempfile

import effects_reference as R
from scenario import arguments, compare, fraction, lit, parse_records, run_driver

HOSTILE = ["nan", "inf", "-inf", "huge", "-huge"]


def text(v):
    """Program text of a value: a number, a hostile constant or a block."""
    if isinstance(v, Ref):
        return v.name
    if v == "nan":
        return "float('nan')"
    if v in ("inf", "-inf"):
        return "float('%s')" % v
    if v in ("huge", "-huge"):
        return "%sfloat(1 << 100)" % ("-" if v[0] == "-" else "")
    return lit(v)


def value(v, refs):
    """The reference's value of one of them."""
    if isinstance(v, Ref):
        return refs[v.name]
    return {"nan": float("nan"), "inf": float("inf"), "-inf": float("-inf"), "huge": float(2 ** 100),
            "-huge": -float(2 ** 100)}.get(v, v) if isinstance(v, str) else v


class Ref:
    def __init__(self, name):
        self.name = name


class Scenario:
    def __init__(self, rng, tag, files):
        self.rng = rng
        self.tag = tag
        self.lines = []
        self.ops = []
        self.count = 0
        self.names = []
        self.files = files
        self.pulls = []  # the sample width of each pull's record

    def emit(self, line, op):
        self.lines.append(line)
        self.ops.append(op)

    def fresh(self, kind):
        self.count += 1
        name = "%s%s%d" % (self.tag, kind, self.count)
        self.names.append(name)
        return name

    # ---- values and blocks ----

    def number(self, lo, hi, hostile=0.08, den=64):
        rng = self.rng
        r = rng.random()
        if r < hostile:
            return rng.choice(HOSTILE)
        if r < hostile * 2.5:
            span = max(hi - lo, 1)
            return fraction(rng, lo - span, hi + span, den)
        return fraction(rng, lo, hi, den)

    def lfo(self, lo, hi, depth=0, safe=False):
        rng = self.rng
        name = self.fresh("lfo")
        mid, half = (lo + hi) / 2, (hi - lo) / 2
        if safe:
            # Within lo..hi whatever its phase.
            kw = {"rate": fraction(rng, 0, 12, 16), "scale": fraction(rng, 0, half * 0.9, 64), "offset": mid}
        else:
            kw = {
                "rate": self.input(0, 12, depth + 1) if rng.random() < 0.85
                else rng.choice([0.0, -3.0, "nan", "huge"]),
                "scale": fraction(rng, 0, half * 1.5, 64) if rng.random() < 0.9 else self.number(-half, half),
                "offset": fraction(rng, lo, hi, 64) if rng.random() < 0.9 else mid,
            }
        if rng.random() < 0.4:
            kw["phase_offset"] = fraction(rng, -1.5, 2.5, 32)
        flags = {"once": rng.random() < 0.2, "interpolate": rng.random() < 0.7}
        wave = None
        if rng.random() < 0.4:
            wave = [rng.randint(-32768, 32767) for _ in range(rng.choice([2, 3, 4, 5, 16, 33]))]
        args = ["%s=%s" % (k, text(v)) for k, v in kw.items()] + ["%s=%s" % (k, v) for k, v in flags.items()]
        wtext = "None"
        if wave:
            wtext = "audiotest.array('h', %r)" % b"".join(s.to_bytes(2, "little", signed=True) for s in wave)
        self.emit("%s = synthio.LFO(%s, %s)" % (name, wtext, ", ".join(args)), ("lfo", name, wave, kw, flags))
        return Ref(name)

    def math(self, lo, hi, depth):
        rng = self.rng
        name = self.fresh("math")
        op = rng.choice(R.MATH_OPS)
        a = self.input(lo, hi, depth + 1)
        b = self.input(lo, hi, depth + 1) if rng.random() < 0.5 else fraction(rng, -2, 2, 16)
        c = fraction(rng, -2, 2, 16) if rng.random() < 0.8 else rng.choice([0.0, "nan"])
        self.emit("%s = synthio.Math(synthio.MathOperation.%s, %s, %s, %s)" % (name, op, text(a), text(b), text(c)),
                  ("math", name, op, a, b, c))
        return Ref(name)

    def input(self, lo, hi, depth=0, p_block=0.3, safe=False):
        """A block input: mostly a number, sometimes a block (nested at most
        twice). A safe one stays within lo..hi."""
        if safe:
            return self.lfo(lo, hi, depth, True) if self.rng.random() < p_block else fraction(self.rng, lo, hi, 64)
        if depth < 2 and self.rng.random() < p_block:
            return self.lfo(lo, hi, depth) if self.rng.random() < 0.7 else self.math(lo, hi, depth)
        return self.number(lo, hi)

    def biquad(self, rate):
        rng = self.rng
        name = self.fresh("bq")
        mode = rng.choice(R.FILTER_MODES)
        f = self.input(20, rate / 2, 1, 0.3) if rng.random() < 0.9 else fraction(rng, rate / 4, rate, 4)
        args = [text(f)]
        if rng.random() < 0.7:
            q = fraction(rng, 1 / 16, 8, 64) if rng.random() < 0.85 else self.lfo(0.1, 4, 1)
            args.append("Q=%s" % text(q))
        else:
            q = None
        a = None
        if rng.random() < 0.7:
            a = fraction(rng, 1 / 16, 8, 64) if rng.random() < 0.85 else self.lfo(0.2, 3, 1)
            args.append("A=%s" % text(a))
        self.emit("%s = synthio.Biquad(synthio.FilterMode.%s, %s)" % (name, mode, ", ".join(args)),
                  ("biquad", name, mode, f, q, a))
        return Ref(name)

    def chain(self, rate):
        r = self.rng.random()
        if r < 0.3:
            return None
        if r < 0.6:
            return self.biquad(rate)
        return [self.biquad(rate) for _ in range(self.rng.randint(1, 3))]

    # ---- sources and effects ----

    def source(self):
        rng = self.rng
        name = self.fresh("src")
        frames = rng.choice([1, 2, 3, 17, 100, 255, 256, 257, 400, 700])
        n = frames * self.channels + (1 if self.channels == 2 and rng.random() < 0.1 else 0)
        kind = rng.random()
        full = 32767 if self.bits == 16 else 127
        if kind < 0.5:
            data = [rng.randint(-full - 1, full) for _ in range(n)]
        elif kind < 0.8:
            period = rng.randint(2, 60)
            amp = rng.randint(0, full)
            data = [amp if (k // period) % 2 else -amp for k in range(n)]
        else:
            data = [rng.choice([-full - 1, full, 0]) for _ in range(n)]
        if not self.signed:
            data = [v + (32768 if self.bits == 16 else 128) for v in data]
        tc = ("h" if self.signed else "H") if self.bits == 16 else ("b" if self.signed else "B")
        width = 2 if self.bits == 16 else 1
        path = self.files.add(b"".join(v.to_bytes(width, "little", signed=self.signed) for v in data))
        self.emit("%s = audiocore.RawSample(audiotest.array(%r, open(%r, 'rb').read()), channel_count=%d, "
                  "sample_rate=%d)" % (name, tc, path, self.channels, self.rate), ("source", name, data))
        return name

    def effect_args(self, cls):
        """Keyword arguments of the effect's own."""
        rng = self.rng
        n, inp = self.number, self.input
        if cls == "Echo":
            mx = rng.choice([5, 20, 60, 150])
            # With freq_shift a delay far below the greatest rewrites that
            # many samples of memory per sample: the scenarios keep to a few.
            shift = rng.random() < 0.5
            kw = {"max_delay_ms": mx, "delay_ms": inp(mx / 4 if shift else mx / 48, mx * 1.2, safe=shift),
                  "decay": inp(0, 1), "mix": inp(0, 1), "freq_shift": shift}
            if rng.random() < 0.4:
                kw["filter"] = self.chain(self.rate)
        elif cls == "MultiTapDelay":
            mx = rng.choice([5, 20, 60, 150])
            kw = {"max_delay_ms": mx, "delay_ms": fraction(rng, 0, mx * 1.3, 8), "decay": inp(0, 1), "mix": inp(0, 1)}
            r = rng.random()
            if r < 0.7:
                taps = []
                for _ in range(rng.randint(1, 5)):
                    p = fraction(rng, 0, 1, 64)
                    taps.append((p, fraction(rng, 0, 1, 64)) if rng.random() < 0.6 else p)
                kw["taps"] = taps
        elif cls == "Chorus":
            mx = rng.choice([5, 20, 50])
            kw = {"max_delay_ms": mx, "delay_ms": inp(0, mx * 1.2), "voices": inp(0, 6), "mix": inp(0, 1)}
        elif cls == "Flanger":
            mx = rng.choice([1, 3, 10, 40])
            kw = {"max_delay_ms": mx, "min_delay_ms": inp(0, mx), "rate": inp(0, 20), "depth": inp(0, 1),
                  "feedback": inp(-1, 1), "mix": inp(0, 1), "invert": rng.random() < 0.5}
        elif cls == "PitchShift":
            kw = {"semitones": inp(-24, 24), "mix": inp(0, 1),
                  "window": rng.choice([2, 8, 64, 256, 1024]) * self.channels,
                  "overlap": rng.choice([0, 4, 16, 64, 256]) * self.channels}
        elif cls == "GranularPitchShift":
            kw = {"semitones": inp(-24, 24), "mix": inp(0, 1), "grain_size": rng.choice([2, 3, 17, 64, 256]),
                  "density": rng.randint(0, 8), "spread": fraction(rng, -0.5, 1.5, 16)}
        elif cls == "Filter":
            kw = {"filter": self.chain(self.rate), "mix": inp(0, 1)}
        elif cls == "Phaser":
            kw = {"frequency": inp(0, self.rate / 2), "feedback": inp(0, 1), "mix": inp(0, 1),
                  "stages": rng.choice([0, 1, 2, 6, 12])}
        elif cls == "Distortion":
            kw = {"drive": inp(0, 1), "pre_gain": inp(-70, 70), "post_gain": inp(-90, 30),
                  "mode": rng.choice(R.DISTORTION_MODES), "soft_clip": rng.random() < 0.4, "mix": inp(0, 1)}
        else:
            kw = {"roomsize": inp(0, 1), "damp": inp(0, 1), "mix": inp(0, 1)}
            if rng.random() < 0.4:
                kw["pre_filter"] = self.chain(self.rate)
            if rng.random() < 0.4:
                kw["post_filter"] = self.chain(self.rate)
        return kw

    def arg_text(self, k, v):
        if k == "mode":
            return "mode=audiofilters.DistortionMode.%s" % v
        if k in ("filter", "pre_filter", "post_filter"):
            if isinstance(v, list):
                return "%s=(%s,)" % (k, ", ".join(b.name for b in v))
            return "%s=%s" % (k, v.name if v else "None")
        if k == "taps":
            return "taps=[%s]" % ", ".join("(%s, %s)" % (lit(t[0]), lit(t[1])) if isinstance(t, tuple) else lit(t)
                                           for t in v)
        if isinstance(v, bool) or (isinstance(v, int) and k in ("max_delay_ms", "window", "overlap", "grain_size",
                                                                 "density", "stages")):
            return "%s=%s" % (k, v)
        return "%s=%s" % (k, text(v))

    def effect(self, cls):
        name = self.fresh("fx")
        kw = self.effect_args(cls)
        common = {"buffer_size": self.buffer_size, "sample_rate": self.rate, "bits_per_sample": self.bits,
                  "samples_signed": self.signed, "channel_count": self.channels}
        module = {"Filter": "audiofilters", "Phaser": "audiofilters", "Distortion": "audiofilters",
                  "Freeverb": "audiofreeverb"}.get(cls, "audiodelays")
        args = [self.arg_text(k, v) for k, v in kw.items()] + ["%s=%s" % (k, v) for k, v in common.items()]
        self.emit("%s = %s.%s(%s)" % (name, module, cls, ", ".join(args)), ("effect", name, cls, kw, common))
        return name

    def setting(self, fx, cls):
        """A property change of the effect: (attribute, value, program text)."""
        rng = self.rng
        kw = self.effect_args(cls)
        choices = [k for k in kw if k not in ("max_delay_ms", "window", "overlap", "grain_size", "density")]
        if cls == "MultiTapDelay":
            choices.append("taps")
            kw.setdefault("taps", None if rng.random() < 0.3 else [fraction(rng, 0, 1, 64)])
        if cls == "GranularPitchShift":
            choices.append("spread")
        if not choices:
            return
        attr = rng.choice(choices)
        v = kw[attr]
        if attr == "taps" and v is None:
            t = "None"
        else:
            t = self.arg_text(attr, v).split("=", 1)[1]
        self.emit("%s.%s = %s" % (fx, attr, t), ("set", fx, attr, v))

    def build(self):
        rng = self.rng
        cls = rng.choice(["Echo", "MultiTapDelay", "Chorus", "Flanger", "PitchShift", "GranularPitchShift", "Filter",
                          "Phaser", "Distortion", "Freeverb"])
        self.channels = rng.choice([1, 2])
        self.rate = rng.choice([8000, 11025, 22050, rng.randint(2000, 48000)])
        fmt = rng.random()
        if cls == "Freeverb" or fmt < 0.6:
            self.bits, self.signed = 16, True
        elif fmt < 0.75:
            self.bits, self.signed = 16, False
        else:
            self.bits, self.signed = 8, rng.random() < 0.5
        frame = self.channels * self.bits // 8
        self.buffer_size = rng.choice([frame, 64, 256, 512, 1024, rng.randint(frame, 1500)])
        width = ("h" if self.signed else "H") if self.bits == 16 else ("b" if self.signed else "B")
        top = self.effect(cls)
        feeder = top
        if rng.random() < 0.2:
            # Another effect feeding this one.
            feeder = self.effect(rng.choice(["Freeverb", "Filter"] if cls == "Freeverb"
                                            else ["Echo", "Filter", "Phaser", "Flanger", "Chorus"]))
            self.emit("%s.play(%s)" % (top, feeder), ("play", top, feeder, False))
        src = self.source()
        loop = rng.random() < 0.5
        self.emit("%s.play(%s, loop=%s)" % (feeder, src, loop), ("play", feeder, src, loop))
        for _ in range(rng.randint(2, 7)):
            r = rng.random()
            if r < 0.15:
                self.setting(top, cls)
            elif r < 0.2:
                self.emit("%s.stop()" % feeder, ("stop", feeder))
            elif r < 0.25:
                self.emit("audiotest.reset(%s)" % top, ("reset", top))
            elif r < 0.32:
                src = self.source()
                loop = rng.random() < 0.5
                self.emit("%s.play(%s, loop=%s)" % (feeder, src, loop), ("play", feeder, src, loop))
            for _ in range(rng.randint(1, 3)):
                self.emit("audiotest.pull(%s)" % top, ("pull", top))
                self.pulls.append(width)
        # The scenario's objects go, so that the heap holds one at a time.
        self.emit("del " + ", ".join(sorted(self.names)), ("nothing",))

    def build_loud(self):
        """A full-scale constant into the largest room: the combs build up
        together until the reverberator's stores reach their limits."""
        self.channels, self.rate, self.bits, self.signed, self.buffer_size = 2, 22050, 16, True, 1024
        fx = self.fresh("fx")
        kw = {"roomsize": 1.0, "damp": 0.0, "mix": 1.0}
        common = {"buffer_size": 1024, "sample_rate": 22050, "bits_per_sample": 16, "samples_signed": True,
                  "channel_count": 2}
        self.emit("%s = audiofreeverb.Freeverb(roomsize=1.0, damp=0.0, mix=1.0, buffer_size=1024, "
                  "sample_rate=22050, channel_count=2)" % fx, ("effect", fx, "Freeverb", kw, common))
        name = self.fresh("src")
        data = [32767] * 1600
        path = self.files.add(b"".join(v.to_bytes(2, "little", signed=True) for v in data))
        self.emit("%s = audiocore.RawSample(audiotest.array('h', open(%r, 'rb').read()), channel_count=2, "
                  "sample_rate=22050)" % (name, path), ("source", name, data))
        self.emit("%s.play(%s, loop=True)" % (fx, name), ("play", fx, name, True))
        for _ in range(160):
            self.emit("audiotest.pull(%s)" % fx, ("pull", fx))
            self.pulls.append("h")
        self.emit("del " + ", ".join(sorted(self.names)), ("nothing",))

    def replay(self, refs):
        out = []
        for op in self.ops:
            kind = op[0]
            if self.replay_block(op, refs):
                pass
            elif kind == "source":
                refs[op[1]] = ("source", op[2])
            elif kind == "effect":
                _, name, cls, kw, common = op
                args = {k: self.ref_arg(k, v, refs) for k, v in kw.items()}
                refs[name] = getattr(R, cls)(**args, **common)
            elif kind == "play":
                _, fx, src, loop = op
                s = refs[src]
                if isinstance(s, tuple):
                    e = refs[fx]
                    s = R.RawSource(s[1], e.bits, e.signed, e.channels)
                else:
                    s = EffectSource(s)
                refs[fx].play(s, loop)
            elif kind == "stop":
                refs[op[1]].stop()
            elif kind == "reset":
                refs[op[1]].reset()
            elif kind == "set":
                _, fx, attr, v = op
                set_property(refs[fx], attr, self.ref_arg(attr, v, refs))
            elif kind == "pull":
                out.append(refs[op[1]].get_buffer()[0])
            elif kind == "nothing":
                pass
        return out

    @staticmethod
    def replay_block(op, refs):
        """Makes the reference's LFO, Math block or Biquad of op; False for
        any other operation."""
        kind = op[0]
        if kind == "lfo":
            _, name, wave, kw, flags = op
            refs[name] = R.LFO(wave, **{k: value(v, refs) for k, v in kw.items()}, **flags)
        elif kind == "math":
            _, name, o, a, b, c = op
            refs[name] = R.Math(o, value(a, refs), value(b, refs), value(c, refs))
        elif kind == "biquad":
            _, name, mode, f, q, a = op
            refs[name] = R.Biquad(mode, value(f, refs), None if q is None else value(q, refs),
                                  None if a is None else value(a, refs))
        else:
            return False
        return True

    @staticmethod
    def ref_arg(k, v, refs):
        if k in ("filter", "pre_filter", "post_filter"):
            if isinstance(v, list):
                return tuple(refs[b.name] for b in v)
            return refs[v.name] if v else None
        if k == "taps":
            return v
        if isinstance(v, bool):
            return v
        return value(v, refs)


class Files:
    """Sample data the program reads from files rather than from its text."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.count = 0

    def add(self, data):
        self.count += 1
        path = "%s/src%d.bin" % (self.tmp, self.count)
        with open(path, "wb") as f:
            f.write(data)
        return path


class EffectSource:
    """An effect playing another: its buffers, never the last."""

    def __init__(self, fx):
        self.fx = fx

    def reset(self):
        self.fx.reset()

    def get_buffer(self):
        return self.fx.get_buffer()


def set_property(fx, attr, v):
    setters = {"delay_ms": "set_delay_ms", "freq_shift": "set_freq_shift", "semitones": "set_semitones",
               "taps": "set_taps", "stages": "set_stages", "spread": "set_spread"}
    if attr in setters and hasattr(fx, setters[attr]):
        getattr(fx, setters[attr])(v)
    elif attr == "filter":
        fx.chain = R.Chain(v, fx.channels)
    elif attr in ("pre_filter", "post_filter"):
        setattr(fx, attr[:-7], R.Chain(v, fx.channels))
    elif attr in ("mode", "soft_clip", "invert"):
        setattr(fx, attr, v)
    elif attr == "rate":
        fx.lfo_rate = R.slot(v)
    else:
        setattr(fx, attr, R.slot(v))


def main():
    args = arguments(default_seed=26, default_count=70)
    R.use_probe(R.default_probe(args.driver))
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as tmp:
        files = Files(tmp)
        scenarios = [Scenario(rng, "e%d_" % i, files) for i in range(args.count)]
        for sc in scenarios:
            sc.build()
        loud = Scenario(rng, "loud_", files)
        loud.build_loud()
        scenarios.append(loud)
        program = "import audiocore, audiodelays, audiofilters, audiofreeverb, synthio\n" + "".join(
            "\n".join(sc.lines) + "\n" for sc in scenarios)
        data, _ = run_driver(args.driver, program, tmp)
    refs = {}
    want = []
    for sc in scenarios:
        want += [(sc, b) for b in sc.replay(refs)]
    widths = [w for sc in scenarios for w in sc.pulls]
    records = parse_records(data, widths)
    if len(records) != len(want):
        sys.exit("%d buffers recorded, %d expected" % (len(records), len(want)))
    failures = 0
    for k, ((sc, block), (result, samples)) in enumerate(zip(want, records)):
        if result != 1:
            print("buffer %d: result %d" % (k, result))
            failures += 1
        elif not compare("buffer %d (%s)" % (k, sc.tag), samples, block, "\n".join(sc.lines)[-4000:]):
            failures += 1
        if failures > 3:
            break
    if failures:
        sys.exit("FAILED (seed %d)" % args.seed)
    print("ok: %d scenarios, %d buffers" % (args.count, len(want)))


if __name__ == "__main__":
    main()
