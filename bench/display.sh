#!/bin/sh
# Compositing cost per pixel: instructions (callgrind) to composite full
# frames of the benchmark scenes, cut into sub-rectangles as a bus display
# cuts them, divided by the pixels composited. The scene driver comes from a
# release build.
#   bench/display.sh [build-dir]
set -e
BUILD=${1:-build/release}
DRIVER=$BUILD/vx_scene_driver
count() { # frames, scene, extra driver options
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='bench_composite_frames*' \
    "$DRIVER" $3 --bench "$1" "$2" 2>&1 | sed -n 's/.*Collected : //p'
}
for scene in bench/display/*.py; do
  pixels=$(python3 -c "import re,sys; t=open(sys.argv[1]).read(); w=int(re.search(r'width=(\d+)',t).group(1)); h=int(re.search(r'height=(\d+)',t).group(1)); print(w*h)" "$scene")
  for mode in fast general; do
    opt=""
    [ $mode = general ] && opt=--general
    one=$(count 1 "$scene" "$opt")
    three=$(count 3 "$scene" "$opt")
    echo "$(basename "$scene" .py) ($mode loops): $(( (three - one) / (2 * pixels) )) instructions per pixel"
  done
done
