#!/bin/sh
# Instruction counts per item of the generator and iterator benchmarks,
# measured with callgrind (repeatable), from a release build.
#   bench/iter.sh [build-dir]
set -e
BUILD=${1:-build/release}
BIN=$BUILD/vx_bench_iter
for name in gen pipeline yield_from map zip enumerate deque; do
  # Subtract a short run to cancel start-up and compilation costs.
  full=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$BIN" "$name" 100001 2>&1 | sed -n 's/.*Collected : //p')
  base=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$BIN" "$name" 1 2>&1 | sed -n 's/.*Collected : //p')
  echo "$name: $(( (full - base) / 100000 )) instructions per item"
done
