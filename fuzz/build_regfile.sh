#!/bin/sh
# Builds the register-file description parser's fuzzing target (32-bit).
#   fuzz/build_regfile.sh          build into build/fuzz/
#   build/fuzz/fuzz_regfile build/fuzz/corpus_regfile fuzz/corpus/regfile -max_total_time=300
set -e
cd "$(dirname "$0")/.."
OUT=build/fuzz
mkdir -p "$OUT/corpus_regfile"
clang++ -m32 -std=c++20 -O1 -g -fno-exceptions -fno-rtti -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I. sim/hw_regfile.cpp fuzz/fuzz_regfile.cpp -o "$OUT/fuzz_regfile"
