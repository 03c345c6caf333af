#!/bin/sh
# One entry point for developers and CI.
#   tools/dev.sh boot [velorin flags]   set up, build (release) and boot the simulated board
#   tools/dev.sh test                   set up, build release and debug (ASan+UBSan), run every test
#   tools/dev.sh build [release|debug]  set up and build only
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${VX_JOBS:-$(nproc 2>/dev/null || echo 2)}

configure() { # $1 = release|debug
  dir="$ROOT/build/$1"
  if [ ! -f "$dir/build.ninja" ]; then
    case $1 in
      release) type=Release ;;
      debug) type=Debug ;;
    esac
    echo "dev.sh: configuring build/$1" >&2
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type >/dev/null
  fi
}

build() {
  configure "$1"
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
  test)
    ./tools/setup.sh
    build release
    build debug
    status=0
    for v in release debug; do
      echo "== tests: $v build"
      (cd "$ROOT/build/$v" && ctest --output-on-failure -j "$JOBS") || status=1
    done
    exit $status
    ;;
  *)
    echo "usage: tools/dev.sh boot|test|build [release|debug]" >&2
    exit 2
    ;;
esac
