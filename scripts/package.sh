#!/usr/bin/env bash
# Makes the release packages of the committed sources, into dist/:
#   vyx-tremolo-VERSION-linux-x86_64.tar.xz        the bundle, vyx-host, README, CHANGELOG,
#                                                  LICENSE, COPYRIGHT and INSTALL in one folder
#   vyx-tremolo_VERSION_amd64.deb                  for Debian and Ubuntu (checked by lintian)
#   vyx-tremolo-VERSION-1.x86_64.rpm               for Fedora, RHEL and openSUSE
#   vyx-tremolo-VERSION-linux-x86_64-debug.tar.xz  the debug symbols, by build ID
#   vyx-tremolo-VERSION-windows-x86_64.zip         the Windows bundle, vyx-host.exe, the licence
#                                                  and a read-me in one folder
#   vyx-tremolo-VERSION-windows-x86_64-setup.exe   the Windows installer (NSIS)
#   SHA256SUMS
# and checks the shipped binaries as tests/package/CheckBinaries.sh does.
#
# What is packaged is always a commit (HEAD), built from `git archive` in a scratch folder
# (build-package/source, VYX_PACKAGE_BUILD_DIR for another place), never the working tree:
# uncommitted edits and stray files cannot slip into a release, and a release can be remade from
# its commit. Uncommitted changes are named, and left out. The build is the one scripts/build.sh
# makes, in the same layout, so that ccache hands back its compiles.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
log() { printf '[package] %s\n' "$*"; }
die() { printf '[package] error: %s\n' "$*" >&2; exit 1; }

cd "$here"
git rev-parse --verify -q HEAD >/dev/null || die "$here has no commit to package"
commit=$(git rev-parse --short HEAD)
changed=$(git status --porcelain --untracked-files=no)
if [ -n "$changed" ]; then
    log "packaging the commit $commit; these uncommitted changes are left out:"
    sed 's/^/[package]     /' <<<"$changed"
fi

# The sources of HEAD, unpacked over the previous ones; the build folder inside stays for the next
# time. Files are dated at the commit, which also dates the packages' contents (SOURCE_DATE_EPOCH).
scratch="${VYX_PACKAGE_BUILD_DIR:-$here/build-package}"
source="$scratch/source"
buildDir="$source/build"
mkdir -p "$source"
find "$source" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
git archive --format=tar HEAD | tar -x -C "$source"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
# The framework compiles the date into one file of each binary (__DATE__ and __TIME__, which the
# compiler takes from SOURCE_DATE_EPOCH), and nothing else makes it rebuild when the commit
# changes: its objects go then, or a build folder used before would ship an earlier commit's date.
if [ "$(cat "$scratch/source-date-epoch" 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]; then
    find "$scratch" -name 'juce_core_CompilationTime.cpp.o*' -delete
    printf '%s\n' "$SOURCE_DATE_EPOCH" >"$scratch/source-date-epoch"
fi

# Set-up and configuration as scripts/build.sh does them, from the packaged sources.
setupOptions=(--for-packaging)
source "$source/scripts/common.sh"
configure "$buildDir" -DVYX_DEVELOPER_CHECKS=OFF -DBUILD_TESTING=OFF -DVYX_BUILD_BENCHMARKS=OFF
cmake --build "$buildDir" --target VyxTremolo_VST3 vyx-host -j"$jobs"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$buildDir/CMakeCache.txt")
release="vyx-tremolo-$version-linux-x86_64"
log "packaging VYX TREMOLO $version (commit $commit)"

# CPack's three packages; stripping them leaves the debug symbols in debug-symbols/.
rm -rf "$buildDir/packages" "$buildDir/debug-symbols"
(cd "$buildDir" && cpack -G "TXZ;DEB;RPM" >"$buildDir/cpack.log" 2>&1) \
    || { tail -n 30 "$buildDir/cpack.log" >&2; die "cpack failed (all of it in $buildDir/cpack.log)"; }

dist="$here/dist"
rm -rf "$dist"
mkdir -p "$dist"
cp "$buildDir/packages/$release.tar.xz" "$buildDir/packages/vyx-tremolo_${version}_amd64.deb" "$dist/"
cp "$buildDir"/packages/vyx-tremolo-"$version"-*.x86_64.rpm "$dist/"

debugStage="$scratch/debug/$release-debug"
rm -rf "$scratch/debug"
mkdir -p "$debugStage"
cp -R "$buildDir/debug-symbols/.build-id" "$debugStage/"
tar -C "$scratch/debug" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    -cJf "$dist/$release-debug.tar.xz" "$release-debug"

#==============================================================================
log "lintian on the .deb:"
deb="$dist/vyx-tremolo_${version}_amd64.deb"
if ! lintian --fail-on error --info "$deb" 2>&1 | { grep -v 'running with root privileges' || true; } | sed 's/^/[package]     /'; then
    die "lintian reports errors on $deb"
fi

rpm=$(ls "$dist"/vyx-tremolo-"$version"-*.x86_64.rpm)
log "the .rpm's files and requirements:"
rpm -qpl "$rpm" 2>/dev/null | sed 's/^/[package]     /'
rpm -qpR "$rpm" 2>/dev/null | sed 's/^/[package]     requires /'

log "the .deb's control fields:"
dpkg-deb -f "$deb" Package Version Architecture Depends Installed-Size | sed 's/^/[package]     /'

log "the shipped binaries:"
bash "$source/tests/package/Unpack.sh" "$dist" "$version" "$scratch/check" >/dev/null
if ! bash "$source/tests/package/CheckBinaries.sh" "$scratch/check" "$version" | sed 's/^/[package]     /'; then
    die "the shipped binaries fail their checks (above)"
fi

#==============================================================================
# The Windows files, cross-built from the same sources in the Debian 13 root (scripts/windows.sh),
# in a build folder of their own beside the Linux one.
log "the Windows build (MinGW-w64 in the Debian 13 root, scripts/windows.sh):"
windowsBuild="$scratch/windows"
VYX_WINDOWS_BUILD_DIR="$windowsBuild" bash "$source/scripts/windows.sh" >"$scratch/windows.log" 2>&1 \
    || { tail -n 30 "$scratch/windows.log" >&2; die "the Windows build failed (all of it in $scratch/windows.log)"; }
while read -r file; do
    cp "$file" "$dist/"
done <"$windowsBuild/windows-packages.txt"

(cd "$dist" && sha256sum -- *.tar.xz *.deb *.rpm *.zip *.exe >SHA256SUMS)
log "written to $dist:"
(cd "$dist" && stat -c '[package]     %10s  %n' -- *)
