#!/bin/sh
# Builds the audio fuzz targets (the WAV reader, the MP3 decoder and MIDI
# files and tracks) into build/fuzz with clang, 32-bit, libFuzzer with the
# address and undefined-behaviour sanitizers, and their seed corpora from sox,
# lame and mido. Not part of the CMake build.
#   fuzz/build_audio.sh
#   build/fuzz/fuzz_wav -max_total_time=600 build/fuzz/corpus_wav
#   build/fuzz/fuzz_mp3 -max_total_time=600 -timeout=10 build/fuzz/corpus_mp3
#   build/fuzz/fuzz_midi -max_total_time=600 build/fuzz/corpus_midi
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
./fuzz/build.sh >/dev/null
CXX=${CXX:-clang++}
FLAGS="-std=gnu++20 -m32 -msse2 -mfpmath=sse -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
  -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-sanitize=object-size -mllvm -asan-globals=0 -DVX_SANITIZE=1 -DVX_DEBUG=1 -I$ROOT -I$OUT -w"
AUDIO="shared-module/audiocore/*.cpp shared-bindings/audiocore/*.cpp $OUT/fuzz_fat_type.cpp
  shared-module/audiomp3/*.cpp shared-bindings/audiomp3/*.cpp supervisor/shared/background_callback.cpp"
# The WaveFile binding's file check names the FAT file type: the target
# builds WaveFile over its own stream and takes a stand-in for that type.
cat > "$OUT/fuzz_fat_type.cpp" <<'CPP'
#include "py/obj.h"
VX_DEFINE_CONST_OBJ_TYPE(vx_type_vfs_fat_fileio, VX_QSTR_FileIO, 0);
CPP
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_wav.cpp shared-module/audiocore/*.cpp shared-bindings/audiocore/*.cpp \
  "$OUT/fuzz_fat_type.cpp" tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_wav"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_mp3.cpp $AUDIO tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" \
  -lmpg123 -o "$OUT/fuzz_mp3"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_midi.cpp shared-module/audiocore/*.cpp shared-bindings/audiocore/*.cpp \
  shared-module/synthio/*.cpp shared-bindings/synthio/*.cpp "$OUT/fuzz_fat_type.cpp" tests/host/host_port.cpp \
  "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_midi"

# Seeds: short files of every kind the readers take, with a first byte of 0
# (the whole input at once, seekable).
mkdir -p "$OUT/corpus_wav" "$OUT/corpus_mp3" "$OUT/corpus_midi" "$OUT/work"
W="$OUT/work"
for spec in "8000 1 8 unsigned-integer" "22050 2 16 signed-integer" "44100 1 16 signed-integer" \
    "11025 2 8 unsigned-integer"; do
  set -- $spec
  sox -n -r "$1" -c "$2" -b "$3" -e "$4" "$W/s.wav" synth 0.01 sine 440
  { printf '\0'; cat "$W/s.wav"; } > "$OUT/corpus_wav/sox_$1_$2_$3"
  sox -n -r "$1" -c "$2" -b 16 "$W/m.wav" synth 0.1 sine 440
  lame --quiet -b 32 "$W/m.wav" "$W/m.mp3"
  { printf '\0'; cat "$W/m.mp3"; } > "$OUT/corpus_mp3/lame_$1_$2"
done
lame --quiet --add-id3v2 --tt fuzz -V 6 "$W/m.wav" "$W/t.mp3"
{ printf '\4'; cat "$W/t.mp3"; } > "$OUT/corpus_mp3/lame_tagged"
# MIDI seeds: files of every kind of event from mido (first byte 0: the
# whole file at once, seekable).
/usr/bin/python3 - "$OUT/corpus_midi" <<'PY'
import io, random, sys
import mido
rng = random.Random(1)
for n in range(8):
    mf = mido.MidiFile(type=0, ticks_per_beat=rng.choice([24, 96, 480]))
    t = mido.MidiTrack()
    mf.tracks.append(t)
    t.append(mido.MetaMessage("track_name", name="seed"))
    t.append(mido.MetaMessage("set_tempo", tempo=500000))
    for k in range(20):
        d = rng.randint(0, 200)
        r = rng.random()
        if r < 0.4:
            t.append(mido.Message("note_on", note=rng.randint(0, 127), velocity=rng.randint(0, 127), time=d))
        elif r < 0.6:
            t.append(mido.Message("note_off", note=rng.randint(0, 127), time=d))
        elif r < 0.7:
            t.append(mido.Message("control_change", control=7, value=100, time=d))
        elif r < 0.8:
            t.append(mido.Message("pitchwheel", pitch=rng.randint(-8192, 8191), time=d))
        elif r < 0.9:
            t.append(mido.Message("sysex", data=[1, 2, 3], time=d))
        else:
            t.append(mido.MetaMessage("text", text="x" * rng.randint(0, 30), time=d))
    b = io.BytesIO()
    mf.save(file=b)
    open("%s/mido_%d" % (sys.argv[1], n), "wb").write(b"\0" + b.getvalue())
PY
echo "built $OUT/fuzz_wav $OUT/fuzz_mp3 $OUT/fuzz_midi"
