#!/bin/sh
# Unpacks Debian's arm64 libraries the library and its C++ tests link against
# (with everything they need at run time) into a sysroot for the AArch64
# cross build: scripts/aarch64-sysroot.sh DIR. apt runs with a state of its
# own beside DIR (package lists, downloads, an empty dpkg status), so the
# host's packages and apt state stay as they are; the host's sources and
# keyring give the same release. Quick when DIR is complete.
set -eu
sysroot=$(realpath -m "$1")
packages="libc6-dev libstdc++-12-dev libfftw3-dev libtbb-dev libeigen3-dev
libssl-dev libgtest-dev libavformat-dev libavcodec-dev libavutil-dev"
# The sysroot keeps the list it was made from, and is made again when it changes.
[ "$(cat "$sysroot/.complete" 2>/dev/null)" = "$packages" ] && exit 0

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
    -o Dir::Etc::sourceparts=/nonexistent "$@"
}
download() {
  apt_private install --download-only --no-install-recommends -y $packages </dev/null
}
# Lists kept from an earlier run may name versions the mirror no longer has:
# then they are fetched again, and the files of superseded versions dropped.
if [ -z "$(ls "$state/lists" | grep -v partial)" ] || ! download; then
  apt_private update
  apt_private autoclean
  download
fi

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
echo "$packages" > "$sysroot/.complete"
