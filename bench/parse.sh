#!/bin/sh
# Parsing speed of the compiler front end at two source sizes, from a release
# build: the time per line must stay the same (linear cost).
#   bench/parse.sh [build-dir]
set -e
BUILD=${1:-build/release}
for lines in 20000 40000; do
  "$BUILD/vx_bench_parse" "$lines" 7
done
