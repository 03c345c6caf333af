#!/bin/sh
# Builds the FAT library's fuzzing target (32-bit, as on the board) and its
# seed corpus of small images made by the host tools.
#   fuzz/build_fat.sh            build into build/fuzz/
#   build/fuzz/fuzz_fat build/fuzz/corpus -max_total_time=600 -timeout=10
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh fuzz
OUT=build/fuzz
mkdir -p "$OUT/corpus" "$OUT/work"
clang++ -m32 -std=c++20 -O1 -g -fno-exceptions -fno-rtti -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I. lib/fat/*.cpp fuzz/fuzz_fat.cpp -o "$OUT/fuzz_fat"

# Seeds: each image is cut after its last non-zero sector (the target reads
# zeros beyond the input), so volumes of every type stay small.
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
W="$OUT/work"
seed() { # name, mkfs.fat arguments, KiB
  img="$W/$1.img"
  rm -f "$img"
  /usr/sbin/mkfs.fat -C $2 -n SEED "$img" "$3" >/dev/null
  mmd -i "$img" ::/lib "::/lib/A Long Directory"
  printf 'print("Hello World!")\n' >"$W/code.py"
  head -c 3000 /dev/zero | tr '\0' 'x' >"$W/big.txt"
  mcopy -i "$img" "$W/code.py" ::/code.py
  mcopy -i "$img" "$W/big.txt" "::/lib/A Long Directory/a long file name.txt"
  mcopy -i "$img" "$W/code.py" "::/lib/ünïcödé.py"
  python3 - "$img" "$OUT/corpus/$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
end = len(data)
while end > 512 and not any(data[end - 512:end]):
    end -= 512
open(sys.argv[2], "wb").write(data[:end] + b"\0")
PY
}
seed fat12 "-F 12" 128
seed fat16 "-F 16 -s 1 -r 16" 4200
seed fat32 "-F 32 -s 1 -f 1" 34000
ls -l "$OUT/corpus"
