#!/bin/sh
# Frames per second a TFT panel reaches on the test board's SPI bus, in the
# simulated board's virtual time (bus transfers take their time at the bus
# clock; the processor's work is charged by the simulator's cost model).
#   bench/display_fps.sh [build-dir]
set -e
BUILD=${1:-build/release}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
echo "spi add D10 tft" > "$DIR/bench"
"$BUILD/velorin" run --clock virtual --board test --bench "$DIR/bench" bench/display_fps.py
