#!/bin/sh
# Builds the fuzz target of the array module (fuzz_ulab), 32-bit, with
# libFuzzer and the address and undefined-behaviour sanitizers, over the
# core archive and generated tables that fuzz/build.sh makes.
#   fuzz/build_ulab.sh
#   build/fuzz/fuzz_ulab -max_total_time=600 build/fuzz/corpus_ulab fuzz/corpus/ulab
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
fuzz/build.sh >/dev/null
mkdir -p "$OUT/corpus_ulab"
CXX=${CXX:-clang++}
FLAGS="-std=gnu++20 -m32 -msse2 -mfpmath=sse -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
  -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-sanitize=object-size -mllvm -asan-globals=0 -DVX_SANITIZE=1 -DVX_DEBUG=1 -I$ROOT -I$OUT -w"
# The array module's sources are linked in whole: the module table refers
# to them only weakly.
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_ulab.cpp extmod/ulab/*.cpp tests/host/host_port.cpp \
  "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_ulab"
echo "built $OUT/fuzz_ulab"
