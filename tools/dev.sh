#!/bin/sh
# One entry point for developers and CI.
#   tools/dev.sh boot [velorin flags]   set up, build (release) and boot the simulated board
#   tools/dev.sh test                   set up, build release and debug (ASan+UBSan), run every test
#   tools/dev.sh build [release|debug|arm]  set up and build only
#   tools/dev.sh qemu                   set up, build the ARM image and boot it under QEMU
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${VX_JOBS:-$(nproc 2>/dev/null || echo 2)}

configure() { # $1 = release|debug
  dir="$ROOT/build/$1"
  if [ ! -f "$dir/build.ninja" ]; then
    extra=
    case $1 in
      release) type=Release ;;
      debug) type=Debug ;;
      arm) type=Release; extra="-DCMAKE_TOOLCHAIN_FILE=$ROOT/ports/zephyr/platform/qemu/arm-none-eabi.cmake" ;;
    esac
    echo "dev.sh: configuring build/$1" >&2
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type $extra >/dev/null
  fi
}

build() {
  configure "$1"
  if [ "$1" = arm ]; then
    # The image's frozen modules are compiled by the host's vxy-cross.
    configure release
    cmake --build "$ROOT/build/release" -j "$JOBS" --target vxy-cross
  fi
  echo "dev.sh: building build/$1" >&2
  cmake --build "$ROOT/build/$1" -j "$JOBS"
}

cmd=${1:-boot}
[ $# -gt 0 ] && shift
case $cmd in
  boot)
    ./tools/setup.sh
    build release
    exec "$ROOT/build/release/velorin" "$@"
    ;;
  build)
    ./tools/setup.sh
    build "${1:-release}"
    ;;
  qemu)
    ./tools/setup.sh
    build arm
    # The console in this terminal; Ctrl-] x stops the machine (Ctrl-] c
    # the emulator's monitor). The kernel console goes to build/arm/klog.txt.
    exec qemu-system-arm -M mps2-an500 -kernel "$ROOT/build/arm/velorin.elf" -nographic -echr 0x1d \
      -serial mon:stdio -serial null -serial "file:$ROOT/build/arm/klog.txt" "$@"
    ;;
  test)
    ./tools/setup.sh
    build release
    build debug
    build arm
    status=0
    for v in release debug arm; do
      echo "== tests: $v build"
      (cd "$ROOT/build/$v" && ctest --output-on-failure -j "$JOBS") || status=1
    done
    exit $status
    ;;
  *)
    echo "usage: tools/dev.sh boot|test|qemu|build [release|debug|arm]" >&2
    exit 2
    ;;
esac
