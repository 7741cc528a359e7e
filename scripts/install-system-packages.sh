#!/bin/sh
# Installs the Debian packages the build needs (clang and its runtime for
# the libFuzzer targets of `make check`, ccache for rebuilds, qemu-user to run
# the vector versions of other processors, Chromium for the tests that open the
# HTML reports, libchromaprint for the catalogue's duplicate search, the
# AArch64 cross compiler whose tests run under qemu-user); quick when all are
# present. The arm64 libraries it links against are not installed here: they
# are unpacked into a sysroot under build/ (scripts/aarch64-sysroot.sh), so
# the host's own packages stay as they are.
set -eu
packages="build-essential pkg-config libfftw3-dev libtbb-dev libeigen3-dev
libgtest-dev libssl-dev ffmpeg libavformat-dev libavcodec-dev libavutil-dev
libswresample-dev libchromaprint1 clang libclang-rt-14-dev chromium ccache qemu-user
g++-aarch64-linux-gnu"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q $missing </dev/null
