#!/bin/sh
# Compiling speed and memory of the compiler on generated modules of 1000 and
# 20000 lines, from a release build.
#   bench/compile.sh [build-dir]
set -e
BUILD=${1:-build/release}
for lines in 1000 20000; do
  echo "== $lines lines"
  "$BUILD/vx_bench_compile" "$lines" 5
done
