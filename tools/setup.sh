#!/bin/sh
# Installs the Debian packages that building, running and testing need.
# Idempotent: when everything is present it only checks and returns.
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
  sox lame mpg123
  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm
"
if [ "$1" = fuzz ]; then
  PACKAGES="$PACKAGES clang libclang-rt-14-dev"
fi

if [ "$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi

missing=
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "setup: installing$missing" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: apt-get update" >&2
$SUDO apt-get update -q
echo "setup: apt-get install" >&2
$SUDO apt-get install -y -q --no-install-recommends $missing
