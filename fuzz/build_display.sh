#!/bin/sh
# Builds the fuzzing target of display initialisation and command sequences
# (32-bit, as on the board) and a seed corpus of well-formed and cut
# sequences.
#   fuzz/build_display.sh        build into build/fuzz/
#   build/fuzz/fuzz_sequence build/fuzz/corpus_sequence -max_total_time=600
set -e
cd "$(dirname "$0")/.."
OUT=build/fuzz
mkdir -p "$OUT/corpus_sequence"
clang++ -m32 -std=c++20 -O1 -g -fno-exceptions -fno-rtti -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I. shared-module/displayio/sequence.cpp fuzz/fuzz_sequence.cpp \
  -o "$OUT/fuzz_sequence"
python3 - "$OUT/corpus_sequence" <<'PY'
import os, sys
seeds = [
    b"\x00\x01\x80\x96\x11\x80\xff\x3a\x01\x55\x36\x01\x00\x29\x80\x0a",
    b"\x00\x01\x80",
    b"\x00\xae\x00\xd5\x01\x80\xa8\x01\x3f",
    b"\x01\x12\x80\x00\x14\x01\x00\x03\x27\x01\x00",
    b"\x01\x24\x01\x00" + bytes(256),
    b"\x00\x2a\x83\x01\x02",
]
for i, s in enumerate(seeds):
    open(os.path.join(sys.argv[1], "seed%d" % i), "wb").write(s)
PY
echo "built $OUT/fuzz_sequence"
