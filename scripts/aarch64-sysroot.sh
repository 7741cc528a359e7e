#!/bin/sh
# Unpacks Debian's arm64 libraries the library and its C++ tests link against
# (with everything they need at run time) into a sysroot for the AArch64
# cross build: scripts/aarch64-sysroot.sh DIR. apt runs with a state of its
# own beside DIR (package lists, downloads, an empty dpkg status), so the
# host's packages and apt state stay as they are; the host's sources and
# keyring give the same release. Quick when DIR is complete.
set -eu
sysroot=$(realpath -m "$1")
[ -f "$sysroot/.complete" ] && exit 0

packages="libc6-dev libstdc++-12-dev libfftw3-dev libtbb-dev libeigen3-dev
libssl-dev libgtest-dev libavformat-dev libavcodec-dev libavutil-dev"

state="$sysroot-apt"
mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/etc"
touch "$state/status"
# The host's Debian sources, for arm64 only.
sed -e '/^Types:/a Architectures: arm64' /etc/apt/sources.list.d/debian.sources \
  > "$state/etc/debian.sources"
apt_private() {
  apt-get -q -o APT::Architecture=arm64 -o APT::Architectures=arm64 \
    -o Dir::State="$state" -o Dir::State::Lists="$state/lists" \
    -o Dir::State::status="$state/status" -o Dir::Cache="$state" \
    -o Dir::Cache::archives="$state/archives" \
    -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache="" \
    -o Dir::Etc::sourcelist="$state/etc/debian.sources" \
    -o Dir::Etc::sourceparts=/nonexistent \
    -o Debug::NoLocking=1 "$@"
}
[ -n "$(ls "$state/lists" | grep -v partial)" ] || apt_private update
apt_private install --download-only --no-install-recommends -y $packages </dev/null

rm -rf "$sysroot"
mkdir -p "$sysroot"
for deb in "$state"/archives/*.deb; do
  dpkg-deb -x "$deb" "$sysroot"
done
# Links that point at absolute paths would leave the sysroot (the loader's
# among them, which qemu-user follows): point them inside it instead.
find "$sysroot" -type l | while read -r link; do
  target=$(readlink "$link")
  case "$target" in
    /*) ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link" ;;
  esac
done
touch "$sysroot/.complete"
