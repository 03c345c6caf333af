#!/bin/sh
# Instruction counts of the stream paths, measured with callgrind on the
# board process of `velorin run` from a release build: per line of a file
# read by iteration and by readline(), per KiB of a whole-file read(), per
# line of text written and read back through io.StringIO and io.BytesIO.
# Each figure is the difference between runs of 5 and 1 rounds, so the
# board's start-up and the file's creation drop out.
#   bench/streams.sh [build-dir]
set -e
BUILD=$(cd "${1:-build/release}" && pwd)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
LINES=2000

# Instructions of the board process running the program in $TMP/p.py.
count() {
  rm -f "$TMP"/cg.*
  (cd "$TMP" && valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$TMP/cg.%p" \
    "$BUILD/velorin" run --clock virtual p.py >/dev/null 2>&1)
  for f in "$TMP"/cg.*; do sed -n 's/^totals: //p' "$f"; done | sort -n | tail -1
}

# measure NAME UNITS-PER-ROUND BODY: BODY runs once per round, after a set-up
# that writes /f.txt with $LINES lines of 36 bytes.
measure() {
  for rounds in 1 5; do
    cat > "$TMP/p.py" <<PY
import io, storage
storage.remount("/", readonly=False)
with open("/f.txt", "w") as f:
    for i in range($LINES):
        f.write("line %5d of the file, some text\n" % i)
n = 0
for r in range($rounds):
$3
print(n)
PY
    eval "c$rounds=\$(count)"
  done
  echo "$1: $(( (c5 - c1) / (4 * $2) )) instructions per $4"
}

measure "file, for line in f" $LINES "    with open('/f.txt') as f:
        for line in f:
            n += 1" line
measure "file, readline()" $LINES "    with open('/f.txt') as f:
        while f.readline():
            n += 1" line
measure "file, binary lines" $LINES "    with open('/f.txt', 'rb') as f:
        for line in f:
            n += 1" line
measure "file, read() of 72 KiB" 72 "    with open('/f.txt') as f:
        n += len(f.read())" KiB
measure "StringIO, write and read lines" $LINES "    s = io.StringIO()
    for i in range($LINES):
        s.write('line of text\n')
    s.seek(0)
    for line in s:
        n += 1" line
measure "BytesIO, read(16) chunks" $LINES "    b = io.BytesIO(bytes(16 * $LINES))
    while b.read(16):
        n += 1" read
