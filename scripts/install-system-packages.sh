#!/bin/sh
# Installs the Debian packages the build needs (clang and its runtime for
# the libFuzzer targets of `make check`, ccache for rebuilds, qemu-user to run
# the vector versions of other processors, Chromium for the tests that open the
# HTML reports, libchromaprint for the catalogue's duplicate search); quick
# when all are present.
set -eu
packages="build-essential pkg-config libfftw3-dev libtbb-dev libeigen3-dev
libgtest-dev libssl-dev ffmpeg libavformat-dev libavcodec-dev libavutil-dev
libswresample-dev libchromaprint1 clang libclang-rt-14-dev chromium ccache qemu-user"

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
