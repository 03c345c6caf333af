#!/bin/sh
# Builds the fuzz targets of programs from outside: the console byte stream
# (fuzz_console: the friendly and raw prompts, paste mode, raw paste and what
# they run) and source text compiled and run (fuzz_run), 32-bit,
# with libFuzzer and the address and undefined-behaviour sanitizers, over the
# core archive and generated tables that fuzz/build.sh makes.
#   fuzz/build_console.sh
#   build/fuzz/fuzz_console -max_total_time=600 build/fuzz/corpus_console fuzz/corpus/console
#   build/fuzz/fuzz_run -max_total_time=600 build/fuzz/corpus_run fuzz/corpus/run
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
fuzz/build.sh >/dev/null
CXX=${CXX:-clang++}
FLAGS="-std=gnu++20 -m32 -msse2 -mfpmath=sse -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
  -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-sanitize=object-size -mllvm -asan-globals=0 -DVX_SANITIZE=1 -DVX_DEBUG=1 -I$ROOT -I$OUT -w"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_console.cpp shared/runtime/pyexec.cpp shared/readline/readline.cpp \
  tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_console"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_run.cpp tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_run"
echo "built $OUT/fuzz_console $OUT/fuzz_run"
