#!/bin/sh
# Builds the USB fuzz targets (32-bit, libFuzzer with the address and
# undefined-behaviour sanitizers):
#   fuzz_usb_device  the whole device stack under an arbitrary host (control
#                    requests, class requests, packets on every endpoint, bus
#                    events), on a cooperative stand-in for the kernel
#   fuzz_usb_msc     the mass-storage command stream (wrappers, SCSI commands,
#                    data phases) over a RAM disk
#   fuzz_hid         HID report descriptors as the bench's host reads them, and
#                    HID reports from the host into the enabled devices
#                    (over the core archive and tables fuzz/build.sh makes)
#   fuzz/build_usb.sh
# (ASAN_OPTIONS=detect_leaks=0: the device target's thread stacks live for
# the whole run)
#   ASAN_OPTIONS=detect_leaks=0 build/fuzz/fuzz_usb_device -max_total_time=600 \
#     build/fuzz/corpus_usb_device fuzz/corpus/usb_device
#   build/fuzz/fuzz_usb_msc -max_total_time=600 build/fuzz/corpus_usb_msc fuzz/corpus/usb_msc
#   build/fuzz/fuzz_hid -max_total_time=600 build/fuzz/corpus_hid fuzz/corpus/hid
# USB_FUZZ_TRACE=1 makes fuzz_usb_device print its steps and the device's
# packets (for reading a crash input).
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build/fuzz
fuzz/build.sh >/dev/null
mkdir -p "$OUT/corpus_usb_device" "$OUT/corpus_usb_msc" "$OUT/corpus_hid"
CXX=${CXX:-clang++}
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
BASE="-std=gnu++20 -m32 -march=pentium4 -msse2 -mfpmath=sse -O1 -g -fno-exceptions -fno-rtti -fno-strict-aliasing
  -fno-omit-frame-pointer -I$ROOT -w"
P=ports/zephyr/platform
$CXX $BASE $SAN -fsanitize=fuzzer -I$P/include fuzz/fuzz_usb_msc.cpp $P/usb/msc_scsi.cpp -o "$OUT/fuzz_usb_msc"
$CXX $BASE $SAN -fsanitize=fuzzer -I$P/include fuzz/fuzz_usb_device.cpp fuzz/usb_fuzz_kernel.cpp \
  $P/usb/usbd_core.cpp $P/usb/usbd_ch9.cpp $P/usb/usbd_desc.cpp $P/usb/class_cdc_acm.cpp $P/usb/class_hid.cpp \
  $P/usb/class_msc.cpp $P/usb/msc_scsi.cpp $P/usb/udc_sim.cpp $P/storage/disk_access.cpp $P/drivers/uart.cpp \
  -o "$OUT/fuzz_usb_device"
# Type records are defined through aliases with their packed tables: global
# redzones and the object-size check stay off, as in fuzz/build.sh.
CORE="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-sanitize=object-size
  -mllvm -asan-globals=0 -DVX_SANITIZE=1 -DVX_DEBUG=1 -I$OUT"
$CXX $BASE $CORE -fsanitize=fuzzer fuzz/fuzz_hid.cpp fuzz/hid_fuzz_port.cpp shared-module/usb_hid/Device.cpp \
  shared-module/usb_hid/__init__.cpp shared-bindings/usb_hid/Device.cpp sim/hid_report_parse.cpp \
  tests/host/host_port.cpp "$OUT/libvxcore_fuzz.a" -o "$OUT/fuzz_hid"
echo "built $OUT/fuzz_usb_device $OUT/fuzz_usb_msc $OUT/fuzz_hid"
