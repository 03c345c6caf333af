#!/bin/sh
# Instructions per output frame of the audio paths (callgrind, on the host
# driver vx_audio_host of a release build), and the real-time factor they
# imply at the board's clock:
#   synth: a 12-voice synthesizer (Notes with panning, stereo) through a
#          stereo 16-bit mixer at 22050 Hz;
#   mp3:   a 128 kbit/s stereo MP3 at 44100 Hz decoded frame by frame;
#   each effect (audiodelays, audiofilters, audiofreeverb) over a looping
#   stereo 16-bit source at 22050 Hz, in buffers of 256 frames;
#   synth+filter: the 12-voice synthesizer with a low-pass Biquad on every
#   note.
# Each is run twice with different lengths; the difference removes start-up.
# The real-time factor assumes one instruction per cycle.
#   bench/audio.sh [build-dir] [clock-MHz] [effects]
set -e
BUILD=${1:-build/release}
MHZ=${2:-996}
BIN=$BUILD/vx_audio_host
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

synth_program() { # $1 = mixer buffers of 512 frames (2048 bytes)
    cat <<PY
import audiomixer, synthio
mixer = audiomixer.Mixer(voice_count=1, buffer_size=4096, channel_count=2, sample_rate=22050)
synth = synthio.Synthesizer(sample_rate=22050, channel_count=2,
                            envelope=synthio.Envelope(attack_time=0.01, release_time=0.5))
notes = [synthio.Note(110 * (k + 1) + k / 7, panning=(k - 6) / 6) for k in range(12)]
synth.press(notes)
mixer.play(synth)
audiotest.drain(mixer, $1)
PY
}

mp3_program() { # $1 = how many times the file is decoded
    cat <<PY
import audiomp3
d = audiomp3.MP3Decoder(open("$TMP/music.mp3", "rb"))
for i in range($1):
    audiotest.reset(d)
    audiotest.drain(d, 1000000)
PY
}

count() { # program file -> instructions
    valgrind --tool=callgrind --callgrind-out-file="$TMP/cg.out" "$BIN" "$1" "$TMP/out.bin" >/dev/null 2>"$TMP/vg.log"
    grep -E '^summary:|^totals:' "$TMP/cg.out" | head -1 | awk '{print $2}'
}

report() { # name, frames per unit, units small, units large, rate, file small, file large
    a=$(count "$6")
    b=$(count "$7")
    python3 - "$1" "$2" "$3" "$4" "$5" "$a" "$b" "$MHZ" <<'PY'
import sys
name, per, n1, n2, rate, a, b, mhz = sys.argv[1:]
per, n1, n2, rate, a, b, mhz = int(per), int(n1), int(n2), int(rate), int(a), int(b), float(mhz)
ipf = (b - a) / ((n2 - n1) * per)
rtf = ipf * rate / (mhz * 1e6)
print("%s: %.0f instructions per output frame (%.0f per sample); at %d frames/s that is %.1f M instructions/s,"
      " %.1f%% of a %.0f MHz core at one instruction per cycle (real-time factor %.3f)"
      % (name, ipf, ipf / 2, rate, ipf * rate / 1e6, 100 * rtf, mhz, rtf))
PY
}

effect_program() { # $1 = the effect's construction, $2 = buffers of 256 frames
    cat <<PY
import audiocore, audiodelays, audiofilters, audiofreeverb, synthio
src = audiocore.RawSample(audiotest.array('h', bytes((k * 7919 + 13) % 256 for k in range(4096))),
                          channel_count=2, sample_rate=22050)
common = dict(buffer_size=1024, sample_rate=22050, channel_count=2)
fx = $1
fx.play(src, loop=True)
audiotest.drain(fx, $2)
PY
}

filtered_synth_program() { # $1 = mixer buffers of 512 frames
    cat <<PY
import audiomixer, synthio
mixer = audiomixer.Mixer(voice_count=1, buffer_size=4096, channel_count=2, sample_rate=22050)
synth = synthio.Synthesizer(sample_rate=22050, channel_count=2)
lp = synthio.Biquad(synthio.FilterMode.LOW_PASS, 1500, Q=1.5)
notes = [synthio.Note(110 * (k + 1) + k / 7, panning=(k - 6) / 6, filter=lp) for k in range(12)]
synth.press(notes)
mixer.play(synth)
audiotest.drain(mixer, $1)
PY
}

if [ "$3" = effects ]; then
    while IFS='|' read -r name make; do
        effect_program "$make" 40 > "$TMP/e1.py"
        effect_program "$make" 240 > "$TMP/e2.py"
        report "$name" 256 40 240 22050 "$TMP/e1.py" "$TMP/e2.py"
    done <<'LIST'
Echo|audiodelays.Echo(delay_ms=250, **common)
Echo freq_shift=False|audiodelays.Echo(delay_ms=250, freq_shift=False, **common)
Echo with a filter|audiodelays.Echo(filter=synthio.Biquad(synthio.FilterMode.LOW_PASS, 2000), **common)
MultiTapDelay 3 taps|audiodelays.MultiTapDelay(taps=[0.25, (0.5, 0.7), (1, 0.4)], **common)
Chorus 3 voices|audiodelays.Chorus(voices=3, delay_ms=synthio.LFO(rate=0.5, scale=5, offset=25), **common)
Flanger|audiodelays.Flanger(**common)
PitchShift|audiodelays.PitchShift(semitones=5, **common)
GranularPitchShift|audiodelays.GranularPitchShift(semitones=5, spread=0.2, **common)
Filter 1 stage|audiofilters.Filter(filter=synthio.Biquad(synthio.FilterMode.LOW_PASS, 1000), mix=0.8, **common)
Filter 3 stages|audiofilters.Filter(filter=tuple(synthio.Biquad(synthio.FilterMode.PEAKING_EQ, f, A=2) for f in (200, 1000, 5000)), **common)
Phaser 6 stages|audiofilters.Phaser(frequency=synthio.LFO(rate=0.3, scale=800, offset=1000), **common)
Distortion CLIP|audiofilters.Distortion(drive=0.5, mode=audiofilters.DistortionMode.CLIP, **common)
Distortion LOFI|audiofilters.Distortion(drive=0.5, mode=audiofilters.DistortionMode.LOFI, **common)
Distortion OVERDRIVE|audiofilters.Distortion(drive=0.5, mode=audiofilters.DistortionMode.OVERDRIVE, **common)
Distortion WAVESHAPE|audiofilters.Distortion(drive=0.5, mode=audiofilters.DistortionMode.WAVESHAPE, soft_clip=True, **common)
Freeverb|audiofreeverb.Freeverb(**common)
LIST
    filtered_synth_program 40 > "$TMP/f1.py"
    filtered_synth_program 240 > "$TMP/f2.py"
    report "synth+filter" 512 40 240 22050 "$TMP/f1.py" "$TMP/f2.py"
    exit 0
fi

synth_program 40 > "$TMP/s1.py"
synth_program 240 > "$TMP/s2.py"
report synth 512 40 240 22050 "$TMP/s1.py" "$TMP/s2.py"

sox -n -r 44100 -c 2 -b 16 "$TMP/music.wav" synth 5 pluck C3 pluck E4 pinknoise vol 0.5 2>/dev/null
lame --quiet -b 128 "$TMP/music.wav" "$TMP/music.mp3"
frames=$(mpg123 --no-gapless -q -s "$TMP/music.mp3" | wc -c)
mp3_program 1 > "$TMP/m1.py"
mp3_program 3 > "$TMP/m2.py"
report mp3 $((frames / 4)) 1 3 44100 "$TMP/m1.py" "$TMP/m2.py"
