#!/bin/sh
# Builds the fuzz targets of the image and font readers: BMP files
# (fuzz_bmp), GIF files with giflib (fuzz_gif), JPEG pictures with libjpeg
# (fuzz_jpeg) and binary font files (fuzz_lvfont), 32-bit, with libFuzzer
# and the address and undefined-behaviour sanitizers, over the core archive
# and generated tables that fuzz/build.sh makes; and seed corpora made by
# Pillow and ImageMagick (and the tests' font writer).
#   fuzz/build_images.sh
#   build/fuzz/fuzz_bmp -max_total_time=600 build/fuzz/corpus_bmp
#   build/fuzz/fuzz_gif -max_total_time=600 build/fuzz/corpus_gif
#   build/fuzz/fuzz_jpeg -max_total_time=600 build/fuzz/corpus_jpeg
#   build/fuzz/fuzz_lvfont -max_total_time=600 build/fuzz/corpus_lvfont
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
fuzz/build.sh >/dev/null
CXX=${CXX:-clang++}
FLAGS="-std=gnu++20 -m32 -msse2 -mfpmath=sse -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
  -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-sanitize=object-size -mllvm -asan-globals=0 -DVX_SANITIZE=1 -DVX_DEBUG=1 -I$ROOT -I$OUT -w"
DISPLAY="shared-bindings/displayio/Bitmap.cpp shared-module/displayio/Bitmap.cpp
  shared-bindings/displayio/Palette.cpp shared-module/displayio/Palette.cpp
  shared-bindings/displayio/ColorConverter.cpp shared-module/displayio/ColorConverter.cpp
  shared-bindings/displayio/Colorspace.cpp shared-module/displayio/colorspace.cpp shared-module/displayio/area.cpp
  shared-bindings/displayio/file_arg.cpp"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_bmp.cpp $DISPLAY shared-bindings/displayio/OnDiskBitmap.cpp \
  shared-module/displayio/OnDiskBitmap.cpp tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_bmp"
$CXX $FLAGS -DVX_WITH_GIFLIB=1 -fsanitize=fuzzer fuzz/fuzz_gif.cpp $DISPLAY shared-bindings/gifio/OnDiskGif.cpp \
  shared-module/gifio/OnDiskGif.cpp shared-module/gifio/gif_decoder.cpp tests/host/host_port.cpp \
  "$OUT/libvxcore_fuzz.a" -Wl,-Bstatic -lgif -Wl,-Bdynamic -o "$OUT/fuzz_gif"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_jpeg.cpp $DISPLAY shared-bindings/jpegio/JpegDecoder.cpp \
  shared-module/jpegio/JpegDecoder.cpp shared-module/jpegio/jpeg_decoder.cpp shared-bindings/bitmaptools/__init__.cpp \
  shared-module/bitmaptools/__init__.cpp tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" \
  -Wl,-Bstatic -ljpeg -Wl,-Bdynamic -o "$OUT/fuzz_jpeg"
$CXX $FLAGS -fsanitize=fuzzer fuzz/fuzz_lvfont.cpp shared-bindings/lvfontio/OnDiskFont.cpp \
  shared-module/lvfontio/OnDiskFont.cpp shared-bindings/displayio/Bitmap.cpp shared-module/displayio/Bitmap.cpp \
  shared-module/displayio/area.cpp tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_lvfont"
mkdir -p "$OUT/corpus_bmp" "$OUT/corpus_gif" "$OUT/corpus_jpeg" "$OUT/corpus_lvfont"
/usr/bin/python3 fuzz/seed_images.py "$OUT"
echo "built $OUT/fuzz_bmp $OUT/fuzz_gif $OUT/fuzz_jpeg $OUT/fuzz_lvfont"
