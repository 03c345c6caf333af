#!/bin/sh
# Instructions per output frame of the audio paths (callgrind, on the host
# driver vx_audio_host of a release build), and the real-time factor they
# imply at the board's clock:
#   synth: a 12-voice synthesizer (Notes with panning, stereo) through a
#          stereo 16-bit mixer at 22050 Hz;
#   mp3:   a 128 kbit/s stereo MP3 at 44100 Hz decoded frame by frame.
# Each is run twice with different lengths; the difference removes start-up.
#   bench/audio.sh [build-dir] [clock-MHz]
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

synth_program 40 > "$TMP/s1.py"
synth_program 240 > "$TMP/s2.py"
report synth 512 40 240 22050 "$TMP/s1.py" "$TMP/s2.py"

sox -n -r 44100 -c 2 -b 16 "$TMP/music.wav" synth 5 pluck C3 pluck E4 pinknoise vol 0.5 2>/dev/null
lame --quiet -b 128 "$TMP/music.wav" "$TMP/music.mp3"
frames=$(mpg123 --no-gapless -q -s "$TMP/music.mp3" | wc -c)
mp3_program 1 > "$TMP/m1.py"
mp3_program 3 > "$TMP/m2.py"
report mp3 $((frames / 4)) 1 3 44100 "$TMP/m1.py" "$TMP/m2.py"
