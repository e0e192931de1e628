#!/usr/bin/env bash
# Builds the static libraries vyx-host reads and writes audio files with, for Linux, into the cache
# folder (VYX_CACHE_DIR): scripts/setup.sh runs it, with its functions for Debian's source
# packages.
#   audio-libs.sh ensure   fetches and builds them unless they are there already
#   audio-libs.sh stamp    prints what a build of the present sources and patches is stamped with
set -euo pipefail

projectRoot=$(cd "$(dirname "$0")/.." && pwd)
cacheRoot="${VYX_CACHE_DIR:-$HOME/.cache/vyx-tremolo}"
command="${1:-ensure}"

# vyx-host reads audio files with libsndfile (and its codecs), linked statically so that it needs
# no more of a system than before. Debian 12 ships the static archives of FLAC, Ogg and Vorbis
# only: libsndfile, libmpg123, libmp3lame (both of which libsndfile's MPEG support names) and
# libopus are built here from Debian 12's source packages (the upstream tarball with Debian's
# patches, then ours in patches/NAME/), PIC, with the least each needs, into one prefix the
# build takes (cmake/AudioFileLibraries.cmake). Built once per set of sources and patches.
audioLibs="$cacheRoot/audio-libs/linux"
audioSources="$cacheRoot/audio-libs/sources"
audioSourceTree="$cacheRoot/audio-libs/libsndfile-source"
audioPackages=(opus mpg123 lame libsndfile)
audioStamp()
{
    (cd "$audioSources" 2>/dev/null && ls ./*.orig.tar.* ./*.debian.tar.* 2>/dev/null | LC_ALL=C sort)
    { cat "$projectRoot/scripts/audio-libs.sh"
      cat "$projectRoot"/patches/{opus,mpg123,lame,libsndfile}/*.patch 2>/dev/null || true; } | sha256sum | cut -d' ' -f1
}

if [ "$command" = stamp ]; then
    audioStamp
    exit 0
fi
[ "$command" = ensure ] || { printf 'usage: audio-libs.sh ensure|stamp\n' >&2; exit 2; }

# Debian 12's own source packages, through a configuration of their own beside trixie's.
bookwormApt()
{
    local aptDir="$aptDir/bookworm"
    sourcesApt "$@"
}
bookwormReady=0
ensureBookwormSources()
{
    [ "$bookwormReady" -eq 0 ] || return 0
    local aptDir="$aptDir/bookworm"
    readSourceIndex bookworm
    bookwormReady=1
}

# The upstream and Debian tarballs only (the archive may lack an upstream signature the .dsc
# names), each checked by the hash apt gives.
mkdir -p "$audioSources"
for source in "${audioPackages[@]}"; do
    ls "$audioSources/$source"_*.orig.tar.* "$audioSources/$source"_*.debian.tar.* >/dev/null 2>&1 && continue
    ensureBookwormSources
    log "fetching the $source source package"
    uris=$(bookwormApt apt-get source -qq --print-uris "$source/bookworm" 2>/dev/null) \
        || die "the archive offers no $source source package for bookworm"
    while read -r uri name _ hash; do
        case "$name" in *.orig.tar.gz|*.orig.tar.bz2|*.orig.tar.xz|*.debian.tar.xz) ;; *) continue ;; esac
        bookwormApt /usr/lib/apt/apt-helper download-file "${uri//\'/}" "$audioSources/$name.part" "$hash" >/dev/null \
            || die "could not fetch $name"
        mv "$audioSources/$name.part" "$audioSources/$name"
    done <<<"$uris"
done

if [ "$(cat "$audioLibs/.vyx-stamp" 2>/dev/null)" != "$(audioStamp)" ] || [ ! -f "$audioSourceTree/CMakeLists.txt" ]; then
    log "building libsndfile, libmpg123, libmp3lame and libopus (static)"
    work=$(mktemp -d)
    rm -rf "$audioLibs"
    mkdir -p "$audioLibs"
    # unpackAudioSource NAME: the upstream tree with Debian's patches and ours applied, in $work/NAME
    unpackAudioSource()
    {
        unpackDebianSource "$audioSources" "$1" "$work/$1"
    }
    # autotoolsLibrary NAME CONFIGURE_ARGS...
    autotoolsLibrary()
    {
        local name="$1"
        shift
        unpackAudioSource "$name"
        (cd "$work/$name" && CFLAGS="-O2 -g0" ./configure --prefix="$audioLibs" --disable-shared --enable-static --with-pic \
                                  --disable-dependency-tracking "$@" >"$work/$name.log" 2>&1 \
            && make -j"$(nproc)" >>"$work/$name.log" 2>&1 && make install >>"$work/$name.log" 2>&1) \
            || { tail -n 30 "$work/$name.log" >&2; die "building $name failed (all of it in $work/$name.log)"; }
    }
    autotoolsLibrary opus --disable-doc --disable-extra-programs
    autotoolsLibrary mpg123 --with-audio=dummy --with-default-audio=dummy --enable-modules=no --enable-network=no
    autotoolsLibrary lame --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks
    # libsndfile with FLAC, Ogg Vorbis, Opus and MPEG, nothing else: no programs, no tests, no
    # sound devices.
    unpackAudioSource libsndfile
    cmake -S "$work/libsndfile" -B "$work/libsndfile-build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$audioLibs" \
          -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$audioLibs" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
          -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
          -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON \
          -DCMAKE_DISABLE_FIND_PACKAGE_Sndio=ON -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON \
          -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON >"$work/libsndfile.log" 2>&1 \
        && grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1' "$work/libsndfile-build/src/config.h" \
        && grep -q '^#define HAVE_MPEG 1' "$work/libsndfile-build/src/config.h" \
        && grep -q '^Opus_FOUND\|^OPUS_FOUND\|Found Opus' "$work/libsndfile.log" \
        && cmake --build "$work/libsndfile-build" -j"$(nproc)" >>"$work/libsndfile.log" 2>&1 \
        && cmake --install "$work/libsndfile-build" >>"$work/libsndfile.log" 2>&1 \
        || { tail -n 30 "$work/libsndfile.log" >&2; die "building libsndfile failed (all of it in $work/libsndfile.log)"; }
    # libsndfile's patched source tree stays too: the AddressSanitizer build compiles it with the
    # fuzzer's coverage (cmake/AudioFileLibraries.cmake).
    rm -rf "$audioSourceTree" && cp -a "$work/libsndfile" "$audioSourceTree"
    # Only the libraries' archives and headers stay (mpg123's source also builds its output and
    # synthesis libraries, which nothing here uses), and each package's copyright file, which the
    # packages that link them carry.
    rm -rf "$audioLibs/share" "$audioLibs/bin" "$audioLibs"/lib/*.la "$audioLibs"/lib/lib{out,syn}123.a \
           "$audioLibs"/include/{out,syn}123.h
    for source in "${audioPackages[@]}"; do
        install -D -m 644 "$work/$source/debian/copyright" "$audioLibs/share/doc/$source/copyright"
    done
    rm -rf "$work"
    audioStamp >"$audioLibs/.vyx-stamp"
fi
log "audio-file libraries: $audioLibs"
