"""The synthesizer against the reference renderer on randomised scenarios:
plain and Note notes, envelopes, waveforms with loop bounds, bends, panning,
amplitude, ring modulation, voice stealing, property changes while notes
sound, and single-channel consumers asking for both channels.

    test_synth_reference.py DRIVER [MP3_REFERENCE] [--seed N] [--count N]
"""
import random
import sys
import tempfile

from scenario import Script, arguments, compare, fraction, lit, parse_records, ref, run_driver


def random_wave(rng):
    n = rng.choice([2, 3, 4, 7, 16, 33, 64, 100])
    kind = rng.random()
    if kind < 0.3:
        return [rng.choice([-32768, 32767, 0, -1, 1]) for _ in range(n)]
    return [rng.randint(-32768, 32767) for _ in range(n)]


def random_envelope(rng):
    if rng.random() < 0.3:
        return None
    return (fraction(rng, 0, 0.25, 256), fraction(rng, 0, 0.25, 256), fraction(rng, 0, 0.25, 256),
            fraction(rng, 0, 1, 64), fraction(rng, 0, 1, 64))


def env_text(env):
    if env is None:
        return "None"
    return ("synthio.Envelope(attack_time=%s, decay_time=%s, release_time=%s, attack_level=%s, sustain_level=%s)" %
            tuple(lit(v) for v in env))


class SynthScenario:
    def __init__(self, rng, tag):
        self.rng = rng
        self.tag = tag
        self.script = Script()
        self.waves = {}
        self.notes = {}
        self.pulls = []  # (single, channel)

    def wave(self):
        name = "%sw%d" % (self.tag, len(self.waves))
        samples = random_wave(self.rng)
        self.waves[name] = samples
        data = b"".join(v.to_bytes(2, "little", signed=True) for v in samples)
        self.script.emit("%s = audiotest.array('h', %r)" % (name, data), ("wave", name))
        return name

    def maybe_wave(self, p):
        return self.wave() if self.rng.random() < p else None

    def note(self):
        rng = self.rng
        name = "%sn%d" % (self.tag, len(self.notes))
        kw = {}
        r = rng.random()
        if r < 0.05:
            kw["frequency"] = fraction(rng, 3000, 20000, 8)  # often above the Nyquist limit
        elif r < 0.1:
            kw["frequency"] = 0.0
        else:
            kw["frequency"] = fraction(rng, 20, 2000, 16)
        if rng.random() < 0.6:
            kw["panning"] = fraction(rng, -1.25, 1.25, 64)
        if rng.random() < 0.5:
            kw["amplitude"] = fraction(rng, -1.25, 1.25, 64)
        if rng.random() < 0.4:
            kw["bend"] = fraction(rng, -2, 2, 256) if rng.random() < 0.9 else rng.choice([-13.0, 12.5, 13.0])
        w = self.maybe_wave(0.6)
        if w:
            kw["waveform"] = w
            n = len(self.waves[w])
            if rng.random() < 0.5:
                kw["waveform_loop_start"] = fraction(rng, -2, n + 2, 4)
            if rng.random() < 0.5:
                kw["waveform_loop_end"] = fraction(rng, -2, n + 2, 4)
        if rng.random() < 0.5:
            kw["envelope"] = random_envelope(rng)
        if rng.random() < 0.4:
            rw = self.wave()
            kw["ring_waveform"] = rw
            kw["ring_frequency"] = fraction(rng, 0, 3000, 16) if rng.random() < 0.9 else fraction(rng, 5000, 30000, 2)
            if rng.random() < 0.5:
                kw["ring_bend"] = fraction(rng, -1, 1, 256)
            n = len(self.waves[rw])
            if rng.random() < 0.5:
                kw["ring_waveform_loop_start"] = fraction(rng, 0, n, 4)
            if rng.random() < 0.3:
                kw["ring_waveform_loop_end"] = fraction(rng, 0, n + 2, 4)
        args = []
        for k, v in kw.items():
            if k == "frequency":
                continue
            if k in ("waveform", "ring_waveform"):
                args.append("%s=%s" % (k, v))
            elif k == "envelope":
                args.append("envelope=%s" % env_text(v))
            else:
                args.append("%s=%s" % (k, lit(v)))
        self.script.emit("%s = synthio.Note(%s%s)" % (name, lit(kw["frequency"]), "".join(", " + a for a in args)),
                         ("note", name, kw))
        self.notes[name] = kw
        return name

    def some_notes(self):
        rng = self.rng
        picks = []
        for _ in range(rng.randint(1, 4)):
            if self.notes and rng.random() < 0.6:
                picks.append(rng.choice(list(self.notes)))
            elif rng.random() < 0.3:
                picks.append(self.note())
            else:
                picks.append(rng.randint(0, 127))
        return picks

    def build(self):
        rng = self.rng
        s = self.script
        rate = rng.choice([8000, 11025, 16000, 22050, 44100, rng.randint(1000, 48000)])
        channels = rng.choice([1, 2])
        wave = self.maybe_wave(0.5)
        env = random_envelope(rng)
        syn = self.tag + "syn"
        s.emit("%s = synthio.Synthesizer(sample_rate=%d, channel_count=%d, waveform=%s, envelope=%s)" %
               (syn, rate, channels, wave or "None", env_text(env)), ("synth", rate, channels, wave, env))
        self.channels = channels
        for _ in range(rng.randint(3, 6)):
            self.note()
        for _ in range(rng.randint(6, 16)):
            r = rng.random()
            if r < 0.3:
                notes = self.some_notes()
                s.emit("%s.press((%s,))" % (syn, ", ".join(str(n) for n in notes)), ("press", notes))
            elif r < 0.42:
                notes = self.some_notes()
                s.emit("%s.release((%s,))" % (syn, ", ".join(str(n) for n in notes)), ("release", notes))
            elif r < 0.47:
                s.emit("%s.release_all()" % syn, ("release_all",))
            elif r < 0.52:
                rel, pre = self.some_notes(), self.some_notes()
                s.emit("%s.change(release=(%s,), press=(%s,))" % (syn, ", ".join(map(str, rel)), ", ".join(map(str, pre))),
                       ("change", rel, pre))
            elif r < 0.6 and self.notes:
                name = rng.choice(list(self.notes))
                attr = rng.choice(["panning", "amplitude", "bend", "frequency", "waveform_loop_start",
                                   "waveform_loop_end", "ring_bend", "ring_frequency"])
                v = (fraction(rng, 20, 2000, 16) if attr in ("frequency", "ring_frequency")
                     else fraction(rng, -2, 40, 4) if "loop" in attr else fraction(rng, -1.25, 1.25, 64))
                s.emit("%s.%s = %s" % (name, attr, lit(v)), ("set", name, attr, v))
            elif r < 0.63 and self.notes:
                name = rng.choice(list(self.notes))
                env = random_envelope(rng)
                s.emit("%s.envelope = %s" % (name, env_text(env)), ("nenv", name, env))
            elif r < 0.66:
                env = random_envelope(rng)
                s.emit("%s.envelope = %s" % (syn, env_text(env)), ("senv", env))
            for _ in range(rng.randint(0, 4)):
                if channels == 2 and rng.random() < 0.3:
                    s.emit("audiotest.pull(%s, True, 0)" % syn, ("pull", True, 0))
                    s.emit("audiotest.pull(%s, True, 1)" % syn, ("pull", True, 1))
                else:
                    s.emit("audiotest.pull(%s)" % syn, ("pull", False, 0))
        for _ in range(rng.randint(1, 3)):
            s.emit("audiotest.pull(%s)" % syn, ("pull", False, 0))

    def replay(self):
        """The reference's buffers, one per pull."""
        waves = {}
        notes = {}
        syn = None
        out = []

        def note_of(n):
            return notes[n] if isinstance(n, str) else n

        for op in self.script.ops:
            kind = op[0]
            if kind == "wave":
                waves[op[1]] = self.waves[op[1]]
            elif kind == "synth":
                _, rate, channels, wave, env = op
                syn = ref.Synth(rate, channels, waves[wave] if wave else None, env)
            elif kind == "note":
                kw = dict(op[2])
                for k in ("waveform", "ring_waveform"):
                    if k in kw:
                        kw[k] = waves[kw[k]]
                notes[op[1]] = ref.Note(**kw)
            elif kind == "press":
                syn.press([note_of(n) for n in op[1]])
            elif kind == "release":
                syn.release([note_of(n) for n in op[1]])
            elif kind == "release_all":
                syn.release_all()
            elif kind == "change":
                syn.release([note_of(n) for n in op[1]])
                syn.press([note_of(n) for n in op[2]])
            elif kind == "set":
                setattr(notes[op[1]], op[2], op[3])
            elif kind == "nenv":
                notes[op[1]].envelope = op[2]
            elif kind == "senv":
                syn.set_envelope(op[1])
            elif kind == "pull":
                _, single, channel = op
                block = syn.get_buffer(channel if single else 0)
                if single:
                    block = block[channel::syn.channels]
                out.append(block)
        return out


def main():
    args = arguments()
    driver, seed, count = args.driver, args.seed, args.count
    rng = random.Random(seed)
    scenarios = [SynthScenario(rng, "s%d_" % i) for i in range(count)]
    for sc in scenarios:
        sc.build()
    program = "import synthio\n" + "".join(sc.script.program() for sc in scenarios)
    with tempfile.TemporaryDirectory() as tmp:
        data, _ = run_driver(driver, program, tmp)
    want = []
    for sc in scenarios:
        want += [(sc, b) for b in sc.replay()]
    records = parse_records(data, ["h"] * len(want))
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
