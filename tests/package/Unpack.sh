#!/usr/bin/env bash
# Unpacks the release packages of scripts/package.sh for the package tests, each into a folder of
# its own, as a user or a package manager would lay them out:
#   OUT/tarball  the tarball         OUT/deb  the .deb's files     OUT/rpm  the .rpm's files
#   OUT/debug    the debug symbols
#
#   bash tests/package/Unpack.sh DIST_DIR VERSION OUT
set -euo pipefail

dist="$1" version="$2" out="$3"
release="vyx-tremolo-$version-linux-x86_64"

need()
{
    [ -f "$1" ] || { echo "missing: $1 (scripts/package.sh makes it)" >&2; exit 1; }
}

tarball="$dist/$release.tar.xz"
debug="$dist/$release-debug.tar.xz"
deb="$dist/vyx-tremolo_${version}_amd64.deb"
rpm=$(ls "$dist"/vyx-tremolo-"$version"-*.x86_64.rpm 2>/dev/null | head -n 1 || true)
for f in "$tarball" "$debug" "$deb"; do need "$f"; done
[ -n "$rpm" ] || { echo "missing: the .rpm in $dist (scripts/package.sh makes it)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/tarball" "$out/debug" "$out/deb" "$out/rpm"
tar -xf "$tarball" -C "$out/tarball"
tar -xf "$debug" -C "$out/debug"
dpkg-deb -x "$deb" "$out/deb"
rpm2archive - <"$rpm" | tar -xz -C "$out/rpm"

echo "unpacked into $out:"
(cd "$out" && find . -type f | LC_ALL=C sort)
