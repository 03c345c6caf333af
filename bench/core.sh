#!/bin/sh
# Instruction counts per operation of the object-core micro-benchmarks,
# measured with callgrind (repeatable), from a release build.
#   bench/core.sh [build-dir]
set -e
BUILD=${1:-build/release}
BIN=$BUILD/vx_bench_core
for spec in "alloc 200000" "collect 200" "map_qstr 1000000" "map_int 1000000"; do
  set -- $spec
  # Subtract a short run to cancel start-up costs.
  full=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$BIN" "$1" "$2" 2>&1 | sed -n 's/.*Collected : //p')
  base=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$BIN" "$1" 1 2>&1 | sed -n 's/.*Collected : //p')
  echo "$1: $(( (full - base) / ($2 - 1) )) instructions per operation"
done
