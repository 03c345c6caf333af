#!/bin/sh
# Instructions per element of array operations (ulab) and of the same work
# in plain Python on the same interpreter, under callgrind on the
# interpreter core (vx_run_host), from a release build. Each figure is the
# difference between REPS repetitions and one, divided by the elements one
# repetition handles (dot: multiply-adds of a 64 x 64 product; fft: points).
#   bench/ulab.sh [build-dir] [CASE...]
set -e
BUILD=${1:-build/release}
[ $# -gt 0 ] && shift
BIN=$BUILD/vx_run_host
SRC=$(dirname "$0")/ulab/ops.py
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
count() { # $1 = case, $2 = repetitions
  sed -e "s/^CASE = .*/CASE = \"$1\"/" -e "s/^REPS = .*/REPS = $2/" "$SRC" > "$TMP/prog.py"
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$BIN" "$TMP/prog.py" 2>&1 | sed -n 's/.*Collected : //p'
}
CASES=${*:-"add muladd add_uint8 add_strided iadd sin sum max std sort dot64 fft1024 py_add py_muladd py_sin py_sum py_max py_std py_sort py_dot64 py_fft1024"}
for c in $CASES; do
  case $c in
    *dot64) elems=262144; reps=3 ;;
    py_fft1024|py_sort|py_std|py_sin) elems=1024; reps=5 ;;
    py_*) elems=1024; reps=11 ;;
    fft1024|sort) elems=1024; reps=11 ;;
    *) elems=1024; reps=101 ;;
  esac
  full=$(count "$c" "$reps")
  base=$(count "$c" 1)
  echo "$c: $(( (full - base) / (reps - 1) / elems )).$(( ((full - base) / (reps - 1) * 10 / elems) % 10 )) instructions per element"
done
