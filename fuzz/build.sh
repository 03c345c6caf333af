#!/bin/sh
# Builds the fuzz targets of the core into build/fuzz with clang, 32-bit,
# libFuzzer with the address and undefined-behaviour sanitizers: the lexer,
# parser and compiler (fuzz_parse), the compiled-file loader (fuzz_vxy), the
# JSON reader and writer, regular expressions and struct formats (fuzz_json,
# fuzz_re, fuzz_struct), the settings-file scanner (fuzz_settings), and text
# reads from files and streams (fuzz_text, with the FAT binding).
# Not part of the CMake build. The interned-string, message and module tables
# are generated here from the same sources, with the same tools, as the CMake
# build does.
#   fuzz/build.sh
#   build/fuzz/fuzz_parse -max_total_time=600 build/fuzz/corpus fuzz/corpus/parse
#   build/fuzz/fuzz_vxy -max_total_time=600 build/fuzz/corpus_vxy fuzz/corpus/vxy
#   build/fuzz/fuzz_json -max_total_time=600 build/fuzz/corpus_json fuzz/corpus/json
#   build/fuzz/fuzz_re -max_total_time=600 -timeout=10 build/fuzz/corpus_re fuzz/corpus/re
#   build/fuzz/fuzz_struct -max_total_time=600 build/fuzz/corpus_struct fuzz/corpus/struct
#   build/fuzz/fuzz_settings -max_total_time=600 build/fuzz/corpus_settings fuzz/corpus/settings
#   build/fuzz/fuzz_text -max_total_time=600 build/fuzz/corpus_text fuzz/corpus/text
set -e
cd "$(dirname "$0")/.."
./tools/setup.sh fuzz
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
CXX=${CXX:-clang++}
JOBS=${VX_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$OUT/genhdr" "$OUT/obj" "$OUT/corpus" "$OUT/corpus_vxy" "$OUT/corpus_json" "$OUT/corpus_re" \
  "$OUT/corpus_struct" "$OUT/corpus_settings" "$OUT/corpus_text" "$OUT/obj_fs"

# Same scan list as the CMake build: every firmware source and header.
: > "$OUT/genhdr/scanned.txt"
for d in py extmod shared supervisor shared-bindings shared-module ports/zephyr lib; do
  [ -d "$d" ] && find "$ROOT/$d" \( -name '*.cpp' -o -name '*.h' \) | sort >> "$OUT/genhdr/scanned.txt"
done
[ -f main.cpp ] && echo "$ROOT/main.cpp" >> "$OUT/genhdr/scanned.txt"
python3 tools/makeqstrdata.py --out "$OUT/genhdr" --list "$OUT/genhdr/scanned.txt"
python3 tools/makecompressed.py --out "$OUT/genhdr" --list "$OUT/genhdr/scanned.txt" \
  --qstrs "$OUT/genhdr/qstrdefs.generated.h"
python3 tools/makemoduledefs.py --out "$OUT/genhdr" --list "$OUT/genhdr/scanned.txt"

# Type records and interned-string pools are defined through aliases with
# their packed tables: global redzones and the object-size check must be off,
# as in the sanitizer build of CMake.
FLAGS="-std=gnu++20 -m32 -msse2 -mfpmath=sse -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
  -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-sanitize=object-size -mllvm -asan-globals=0 -DVX_SANITIZE=1 -DVX_DEBUG=1 -I$ROOT -I$OUT -w"

# The core as an archive, so that only what the target uses is linked. It is
# small enough to rebuild whole every time.
rm -f "$OUT"/obj/*.o "$OUT/libvxcore_fuzz.a"
ls py/*.cpp supervisor/shared/translate/*.cpp extmod/vfs_fallback.cpp "$OUT"/genhdr/*.cpp | \
  xargs -P "$JOBS" -I{} sh -c '$2 $3 -c "$1" -o "$0/obj/$(basename "$1" .cpp).o"' "$OUT" {} "$CXX" "$FLAGS"
ar rcs "$OUT/libvxcore_fuzz.a" "$OUT"/obj/*.o

$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_parse.cpp tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_parse"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_vxy.cpp tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_vxy"
# The extension modules are linked in whole: the module table refers to them
# only weakly, which would not pull them out of an archive.
for m in json re struct; do
  mods=""
  case $m in
    json) mods="extmod/modjson.cpp" ;;
    re) mods="extmod/modre.cpp" ;;
  esac
  $CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_$m.cpp $mods tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_$m"
done
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_settings.cpp supervisor/shared/settings_parse.cpp tests/host/host_port.cpp \
  "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_settings"
# The FAT binding and the library for the text target.
rm -f "$OUT"/obj_fs/*.o
ls extmod/vfs.cpp extmod/vfs_fat.cpp extmod/vfs_blockdev.cpp extmod/vfs_fat_file.cpp extmod/vfs_fat_diskio.cpp \
  lib/fat/*.cpp | \
  xargs -P "$JOBS" -I{} sh -c '$2 $3 -c "$1" -o "$0/obj_fs/$(basename "$1" .cpp).o"' "$OUT" {} "$CXX" "$FLAGS"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_text.cpp "$OUT"/obj_fs/*.o tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" \
  -o "$OUT/fuzz_text"
echo "built $OUT/fuzz_parse $OUT/fuzz_vxy $OUT/fuzz_json $OUT/fuzz_re $OUT/fuzz_struct $OUT/fuzz_settings $OUT/fuzz_text"
