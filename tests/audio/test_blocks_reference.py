"""The synthesizer's blocks and per-note filters against the reference
renderers (reference.py with effects_reference.py) on randomised scenarios:
notes whose panning, amplitude, bends and loop bounds are LFOs and Math
blocks (nested, one-shot and looping, with and without interpolation, with
phase offsets and their own waveforms), Biquad filters of every mode on
notes, with block-driven frequency, Q and gain, filters shared by several
notes, blocks in the synthesizer's `blocks` list, LFOs restarted by
change(retrigger=...), and blocks and filters replaced while notes sound.

    test_blocks_reference.py DRIVER [MP3_REFERENCE] [--seed N] [--count N]
"""
import random
import sys
import tempfile

import effects_reference as R
import reference as ref
from scenario import arguments, compare, fraction, lit, parse_records, run_driver
from test_effects_reference import Scenario as EffectScenario, text, value


class BlockScenario(EffectScenario):
    """Reuses the effect scenarios' blocks and filters for a synthesizer."""

    def __init__(self, rng, tag):
        super().__init__(rng, tag, None)
        self.notes = {}

    def note(self):
        rng = self.rng
        name = self.fresh("n")
        kw = {}
        if rng.random() < 0.6:
            kw["panning"] = self.input(-1.2, 1.2, p_block=0.6)
        if rng.random() < 0.6:
            kw["amplitude"] = self.input(-0.2, 1.2, p_block=0.6)
        if rng.random() < 0.5:
            kw["bend"] = self.input(-1, 1, p_block=0.6)
        wave = None
        if rng.random() < 0.5:
            wave = [rng.randint(-32768, 32767) for _ in range(rng.choice([2, 5, 16, 64]))]
            if rng.random() < 0.6:
                kw["waveform_loop_start"] = self.input(-2, len(wave) + 2, p_block=0.5)
            if rng.random() < 0.6:
                kw["waveform_loop_end"] = self.input(-2, len(wave) + 2, p_block=0.5)
        filt = self.biquad(self.rate) if rng.random() < 0.7 else None
        if filt is not None and self.filters and rng.random() < 0.3:
            filt = rng.choice(self.filters)
        if filt is not None:
            self.filters.append(filt)
        freq = fraction(rng, 40, 2500, 16)
        args = [lit(freq)] + ["%s=%s" % (k, text(v)) for k, v in kw.items()]
        if wave:
            args.append("waveform=audiotest.array('h', %r)" %
                        b"".join(s.to_bytes(2, "little", signed=True) for s in wave))
        if filt is not None:
            args.append("filter=%s" % filt.name)
        env = None
        if rng.random() < 0.4:
            env = (fraction(rng, 0, 0.05, 256), fraction(rng, 0, 0.05, 256))
            args.append("envelope=synthio.Envelope(attack_time=%s, release_time=%s)" % (lit(env[0]), lit(env[1])))
        self.emit("%s = synthio.Note(%s)" % (name, ", ".join(args)), ("note", name, freq, dict(kw), wave, filt, env))
        self.notes[name] = kw
        return name

    def build(self):
        rng = self.rng
        self.filters = []
        self.rate = rng.choice([8000, 11025, 22050, rng.randint(4000, 48000)])
        self.channels = rng.choice([1, 2])
        syn = self.fresh("syn")
        self.emit("%s = synthio.Synthesizer(sample_rate=%d, channel_count=%d)" % (syn, self.rate, self.channels),
                  ("synth", syn, self.rate, self.channels))
        for _ in range(rng.randint(2, 5)):
            self.note()
        self.lfos = []
        for _ in range(rng.randint(0, 2)):
            b = self.lfo(-1, 1)
            self.lfos.append(b)
            self.emit("%s.blocks.append(%s)" % (syn, b.name), ("block", syn, b))
        for _ in range(rng.randint(4, 10)):
            r = rng.random()
            names = list(self.notes)
            if r < 0.35:
                pick = rng.sample(names, rng.randint(1, len(names)))
                self.emit("%s.press((%s,))" % (syn, ", ".join(pick)), ("press", syn, pick))
            elif r < 0.5:
                pick = rng.sample(names, rng.randint(1, len(names)))
                self.emit("%s.release((%s,))" % (syn, ", ".join(pick)), ("release", syn, pick))
            elif r < 0.6:
                lfos = [op[1] for op in self.ops if op[0] == "lfo"]
                if lfos:
                    pick = rng.sample(lfos, rng.randint(1, len(lfos)))
                    self.emit("%s.change(retrigger=(%s,))" % (syn, ", ".join(pick)), ("retrigger", pick))
            elif r < 0.7:
                n = rng.choice(names)
                attr = rng.choice(["panning", "amplitude", "bend"])
                v = self.input(-1, 1, p_block=0.7)
                self.emit("%s.%s = %s" % (n, attr, text(v)), ("set", n, attr, v))
                self.notes[n][attr] = v
            elif r < 0.8 and self.filters:
                f = rng.choice(self.filters)
                attr = rng.choice(["frequency", "Q", "A"])
                v = self.input(30, self.rate / 2, p_block=0.5) if attr == "frequency" else fraction(rng, 1 / 8, 6, 32)
                self.emit("%s.%s = %s" % (f.name, attr, text(v)), ("fset", f, attr, v))
            for _ in range(rng.randint(1, 3)):
                self.emit("audiotest.pull(%s)" % syn, ("pull", syn))
                self.pulls.append("h")
        self.emit("del " + ", ".join(sorted(self.names)), ("nothing",))

    def replay(self, refs):
        out = []
        for op in self.ops:
            kind = op[0]
            if kind == "synth":
                syn = ref.Synth(op[2], op[3])
                syn.clock = R.Clock
                refs[op[1]] = syn
            elif kind == "note":
                _, name, freq, kw, wave, filt, env = op
                args = {k: value(v, refs) for k, v in kw.items()}
                if env is not None:
                    env = (env[0], 0.05, env[1], 1.0, 0.8)
                refs[name] = ref.Note(freq, waveform=wave, filter=refs[filt.name] if filt else None, envelope=env,
                                      **args)
            elif kind == "block":
                refs[op[1]].blocks.append(refs[op[2].name])
            elif kind == "press":
                refs[op[1]].press([refs[n] for n in op[2]])
            elif kind == "release":
                refs[op[1]].release([refs[n] for n in op[2]])
            elif kind == "retrigger":
                for n in op[1]:
                    refs[n].retrigger()
            elif kind == "set":
                setattr(refs[op[1]], op[2], value(op[3], refs))
            elif kind == "fset":
                _, f, attr, v = op
                setattr(refs[f.name], "f0" if attr == "frequency" else attr, R.slot(value(v, refs)))
            elif kind == "pull":
                out.append(refs[op[1]].get_buffer(0))
            else:
                self.replay_block(op, refs)
        return out


def main():
    args = arguments(default_seed=27, default_count=40)
    R.use_probe(R.default_probe(args.driver))
    R.Clock.reset()
    rng = random.Random(args.seed)
    scenarios = [BlockScenario(rng, "b%d_" % i) for i in range(args.count)]
    for sc in scenarios:
        sc.build()
    program = "import synthio\n" + "".join("\n".join(sc.lines) + "\n" for sc in scenarios)
    with tempfile.TemporaryDirectory() as tmp:
        data, _ = run_driver(args.driver, program, tmp)
    refs = {}
    want = []
    for sc in scenarios:
        want += [(sc, b) for b in sc.replay(refs)]
    records = parse_records(data, [w for sc in scenarios for w in sc.pulls])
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
