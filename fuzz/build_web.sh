#!/bin/sh
# Builds the fuzz target of the board page's text forms (fuzz_web: drive
# paths a page sends, JSON strings and the drive listing it is sent),
# 32-bit, with libFuzzer and the address and undefined-behaviour sanitizers.
#   fuzz/build_web.sh
#   build/fuzz/fuzz_web -max_total_time=600 build/fuzz/corpus_web fuzz/corpus/web
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
mkdir -p "$OUT/corpus_web"
CXX=${CXX:-clang++}
FLAGS="-std=gnu++20 -m32 -O1 -g -fno-exceptions -fno-rtti -fno-omit-frame-pointer
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
$CXX $FLAGS fuzz/fuzz_web.cpp sim/web_text.cpp sim/text_codec.cpp -o "$OUT/fuzz_web"
echo "built $OUT/fuzz_web"
