#!/bin/sh
# Builds the fuzz targets of the utility modules' readers of outside data:
# MessagePack (fuzz_msgpack) and DEFLATE streams (fuzz_inflate), 32-bit, with
# libFuzzer and the address and undefined-behaviour sanitizers, over the
# core archive and generated tables that fuzz/build.sh makes.
#   fuzz/build_utility.sh
#   build/fuzz/fuzz_msgpack -max_total_time=600 build/fuzz/corpus_msgpack fuzz/corpus/msgpack
#   build/fuzz/fuzz_inflate -max_total_time=600 build/fuzz/corpus_inflate fuzz/corpus/inflate
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
fuzz/build.sh >/dev/null
mkdir -p "$OUT/corpus_msgpack" "$OUT/corpus_inflate"
CXX=${CXX:-clang++}
FLAGS="-std=gnu++20 -m32 -msse2 -mfpmath=sse -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
  -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-sanitize=object-size -mllvm -asan-globals=0 -DVX_SANITIZE=1 -DVX_DEBUG=1 -I$ROOT -I$OUT -w"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_msgpack.cpp shared-module/msgpack/__init__.cpp \
  shared-bindings/msgpack/ExtType.cpp tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_msgpack"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_inflate.cpp shared-module/zlib/__init__.cpp \
  tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -lz -o "$OUT/fuzz_inflate"
echo "built $OUT/fuzz_msgpack $OUT/fuzz_inflate"
