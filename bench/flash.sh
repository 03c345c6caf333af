#!/bin/sh
# Write throughput (host time) and the chip's erase and program counts for
# the VELORDISK drive on the simulated board, from a release build.
#   bench/flash.sh [build-dir] [repetitions]
set -e
BUILD=${1:-build/release}
exec "$BUILD/vx_bench_flash" "${2:-5}"
