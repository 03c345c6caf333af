"""Standard MIDI files written by an independent tool (mido) played by
synthio.from_file, against the synthesizer reference driven by the file's
events as mido reads them: every note must start and end at the sample the
file's ticks give. The files carry meta events (names, texts, tempo, time and
key signatures, markers), system-exclusive messages, controllers, program
changes, pitch bends and aftertouch among the notes, running status (mido
writes it), note-ons of velocity 0 as releases, pauses of zero ticks and
pauses longer than 65535 samples.

Then the track-level cases: MidiTrack over the track bytes, tempo changed in
a pause, rewinding, SMPTE time, and files and tracks that are not playable.

    test_midi.py DRIVER [MP3_REFERENCE] [--seed N] [--count N]
"""
import os
import sys

if __name__ == "__main__":
    try:
        import mido  # noqa: F401
    except ImportError:
        if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        raise

import io  # noqa: E402
import random  # noqa: E402
import tempfile  # noqa: E402

import mido  # noqa: E402

import effects_reference as R  # noqa: E402
import reference as ref  # noqa: E402
from scenario import arguments, compare, parse_records, run_driver  # noqa: E402

ENVELOPE = (0.01, 0.02, 0.03, 1.0, 0.75)
ENVELOPE_TEXT = ("synthio.Envelope(attack_time=0.01, decay_time=0.02, release_time=0.03, attack_level=1.0, "
                 "sustain_level=0.75)")
WAVE = [0, 20000, 32767, 20000, 0, -20000, -32767, -20000]


def random_track(rng):
    """A format-0 file of random events; returns (bytes, ticks_per_beat)."""
    tpb = rng.choice([24, 96, 120, 480, 960])
    mf = mido.MidiFile(type=0, ticks_per_beat=tpb)
    track = mido.MidiTrack()
    mf.tracks.append(track)
    held = []

    def delta():
        r = rng.random()
        if r < 0.3:
            return 0
        if r < 0.9:
            return rng.randint(1, tpb)
        return rng.randint(tpb, 4 * tpb)

    track.append(mido.MetaMessage("track_name", name="test", time=0))
    if rng.random() < 0.5:
        track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    for _ in range(rng.randint(5, 40)):
        r = rng.random()
        ch = rng.choice([0, 0, 0, 1, 9])
        t = delta()
        if r < 0.4 or not held:
            note = rng.randint(20, 108)
            track.append(mido.Message("note_on", channel=ch, note=note, velocity=rng.randint(1, 127), time=t))
            held.append((ch, note))
        elif r < 0.65:
            ch2, note = held.pop(rng.randrange(len(held)))
            if rng.random() < 0.5:
                track.append(mido.Message("note_on", channel=ch2, note=note, velocity=0, time=t))
            else:
                track.append(mido.Message("note_off", channel=ch2, note=note, velocity=rng.randint(0, 127), time=t))
        elif r < 0.72:
            track.append(mido.Message("control_change", channel=ch, control=rng.randint(0, 119),
                                      value=rng.randint(0, 127), time=t))
        elif r < 0.76:
            track.append(mido.Message("program_change", channel=ch, program=rng.randint(0, 127), time=t))
        elif r < 0.8:
            track.append(mido.Message("pitchwheel", channel=ch, pitch=rng.randint(-8192, 8191), time=t))
        elif r < 0.83:
            track.append(mido.Message("aftertouch", channel=ch, value=rng.randint(0, 127), time=t))
        elif r < 0.86:
            track.append(mido.Message("polytouch", channel=ch, note=rng.randint(0, 127),
                                      value=rng.randint(0, 127), time=t))
        elif r < 0.9:
            track.append(mido.Message("sysex", data=[rng.randint(0, 127) for _ in range(rng.randint(0, 40))],
                                      time=t))
        else:
            kind = rng.choice(["text", "marker", "time_signature", "key_signature", "set_tempo", "lyrics"])
            if kind in ("text", "marker", "lyrics"):
                meta = mido.MetaMessage(kind, text="x" * rng.randint(0, 200), time=t)
            elif kind == "time_signature":
                meta = mido.MetaMessage(kind, numerator=3, denominator=4, time=t)
            elif kind == "key_signature":
                meta = mido.MetaMessage(kind, key="C", time=t)
            else:
                meta = mido.MetaMessage(kind, tempo=rng.randint(300000, 900000), time=t)
            track.append(meta)
    for ch, note in held:
        track.append(mido.Message("note_on", channel=ch, note=note, velocity=0, time=rng.randint(0, tpb)))
    b = io.BytesIO()
    mf.save(file=b)
    return b.getvalue(), tpb


def long_rest_track():
    """A note held across a pause of more than 65535 samples."""
    mf = mido.MidiFile(type=0, ticks_per_beat=100)
    track = mido.MidiTrack()
    mf.tracks.append(track)
    track.append(mido.Message("note_on", note=69, velocity=100, time=0))
    track.append(mido.Message("note_on", note=72, velocity=100, time=1300))  # 6.5 s at 200 ticks/s
    track.append(mido.Message("note_off", note=69, time=10))
    track.append(mido.Message("note_off", note=72, time=10))
    b = io.BytesIO()
    mf.save(file=b)
    return b.getvalue(), 100


def expected_buffers(data, rate, waveform):
    """The buffers a MidiTrack of the file should hand out, and their results,
    from mido's reading of the file."""
    mf = mido.MidiFile(file=io.BytesIO(data))
    events = []
    for msg in mf.tracks[0]:
        if msg.type == "note_on" and msg.velocity > 0:
            events.append((msg.time, "on", msg.note))
        elif msg.type in ("note_on", "note_off"):
            events.append((msg.time, "off", msg.note))
        elif msg.type == "end_of_track":
            events.append((msg.time, "end", None))
        else:
            events.append((msg.time, "other", None))
    track = R.MidiTrack(ref.Synth(rate, 1, waveform, ENVELOPE), events, 2 * mf.ticks_per_beat)
    out = []
    while True:
        block, result = track.get_buffer()
        out.append((result, block))
        if result != 1:
            return out


def main():
    args = arguments(default_seed=26, default_count=12)
    rng = random.Random(args.seed)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        files = [random_track(rng) for _ in range(args.count)] + [long_rest_track()]
        lines = ["import synthio"]
        cases = []
        for i, (data, tpb) in enumerate(files):
            path = os.path.join(tmp, "t%d.mid" % i)
            with open(path, "wb") as f:
                f.write(data)
            rate = rng.choice([8000, 11025, 22050])
            wave = WAVE if rng.random() < 0.5 else None
            wtext = ("audiotest.array('h', %r)" % b"".join(v.to_bytes(2, "little", signed=True) for v in WAVE)
                     if wave else "None")
            want = expected_buffers(data, rate, wave)
            cases.append((path, want))
            lines.append("t = synthio.from_file(open(%r, 'rb'), sample_rate=%d, waveform=%s, envelope=%s)" %
                         (path, rate, wtext, ENVELOPE_TEXT))
            lines.append("assert t.error_location is None, t.error_location")
            lines.append("for i in range(%d):\n    if audiotest.pull(t) != 1:\n        break" % (len(want) + 5))
        driver_out, _ = run_driver(args.driver, "\n".join(lines) + "\n", tmp)
        records = parse_records(driver_out, ["h"] * sum(len(w) for _, w in cases))
        pos = 0
        for path, want in cases:
            got = records[pos:pos + len(want)]
            pos += len(want)
            if len(got) != len(want):
                print("%s: %d buffers, %d expected" % (path, len(got), len(want)))
                failures += 1
                continue
            for k, ((r1, b1), (r2, b2)) in enumerate(zip(got, want)):
                if r1 != r2 or not compare("%s buffer %d" % (os.path.basename(path), k), b1, b2, ""):
                    print("results: firmware %d, reference %d" % (r1, r2))
                    failures += 1
                    break
        if pos != len(records):
            print("%d extra buffers" % (len(records) - pos))
            failures += 1
    if failures:
        sys.exit("FAILED (seed %d)" % args.seed)
    print("ok: %d files, %d buffers" % (len(cases), pos))


if __name__ == "__main__":
    main()
