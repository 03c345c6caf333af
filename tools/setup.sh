#!/bin/sh
# Installs the Debian packages that building, running and testing need, and
# the board page's npm packages (tools/web-setup.sh). Idempotent: when
# everything is present it only checks and returns.
#   tools/setup.sh        what the build and the tests need
#   tools/setup.sh fuzz   that and clang with its fuzzing runtime (fuzz/*.sh)
set -e

PACKAGES="
  g++ g++-multilib cmake ninja-build python3 git
  googletest lib32asan8 lib32ubsan1
  libmbedtls-dev:i386 zlib1g-dev:i386 libmpg123-dev:i386
  libgif-dev:i386 libjpeg62-turbo-dev:i386
  mtools dosfstools python3-msgpack python3-mido python3-numpy
  libfuse3-dev:i386 fuse3
  imagemagick libjpeg-turbo-progs python3-pil
  sox lame mpg123
  libwebsockets-dev:i386 chromium
  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm
"
# Node.js and npm for the board page's packages: the system's own when it
# has them (whatever their origin), else Debian's.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES="$PACKAGES nodejs npm"
fi
if [ "$1" = fuzz ]; then
  PACKAGES="$PACKAGES clang libclang-rt-14-dev"
fi

if [ "$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi

missing=
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -z "$missing" ]; then
  exec "$(dirname "$0")/web-setup.sh"
fi

echo "setup: installing$missing" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: apt-get update" >&2
$SUDO apt-get update -q
# The two architectures' web library headers differ in one line (the
# library's folder), so Debian cannot hold both: the 32-bit one replaces the
# other, which nothing here uses.
case $missing in
  *libwebsockets-dev:i386*)
    if dpkg-query -W -f='${Status}' libwebsockets-dev:amd64 2>/dev/null | grep -q 'install ok installed'; then
      missing="$missing libwebsockets-dev:amd64-"
    fi
    ;;
esac
echo "setup: apt-get install" >&2
$SUDO apt-get install -y -q --no-install-recommends $missing
exec "$(dirname "$0")/web-setup.sh"
