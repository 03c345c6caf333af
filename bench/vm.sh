#!/bin/sh
# Instruction counts per loop iteration (per call for fib) of the
# interpreter micro-benchmarks, measured with callgrind from a release build.
#   bench/vm.sh [build-dir]
set -e
BUILD=${1:-build/release}
BIN=$BUILD/vx_bench_vm
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*Collected : //p'
}
for spec in "loop 1000000 1000" "call 300000 1000" "fib 25 15"; do
  set -- $spec
  full=$(count "$BIN" "$1" "$2")
  base=$(count "$BIN" "$1" "$3")
  if [ "$1" = fib ]; then
    # calls of fib(n): 2 * fib(n + 1) - 1
    calls_full=242785; calls_base=1973
    echo "$1: $(( (full - base) / (calls_full - calls_base) )) instructions per call"
  else
    echo "$1: $(( (full - base) / ($2 - $3) )) instructions per iteration"
  fi
done
