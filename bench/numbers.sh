#!/bin/sh
# Big-integer speed against python3: a product of two 1000-digit integers and
# the text of a 10000-digit integer, microseconds per operation (best of five
# rounds each), from a release build.
#   bench/numbers.sh [build-dir]
set -e
BUILD=${1:-build/release}
BIN=$BUILD/vx_bench_numbers
py() {
    python3 - "$1" <<'PY'
import sys, timeit
sys.set_int_max_str_digits(0)
def number(digits, seed):
    out = []
    for _ in range(digits):
        seed = (seed * 1103515245 + 12345) & 0xffffffff
        out.append(str((seed >> 16) % 10))
    out[0] = "7"
    return int("".join(out))
a, b = number(1000, 1), number(1000, 2)
c = number(10000, 1)
if sys.argv[1] == "mul":
    n = 20000
    t = min(timeit.repeat(lambda: a * b, number=n, repeat=5))
else:
    n = 100
    t = min(timeit.repeat(lambda: str(c), number=n, repeat=5))
print("%.3f" % (t / n * 1e6))
PY
}
for op in mul str; do
    ours=$("$BIN" "$op")
    theirs=$(py "$op")
    ratio=$(python3 -c "print('%.2f' % ($ours / $theirs))")
    echo "$op: velorin $ours us, python3 $theirs us, ratio $ratio"
done
