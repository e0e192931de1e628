#!/usr/bin/env bash
# Cross-builds the Windows (x86-64) VST3 bundle and vyx-host.exe on this Linux machine, in the
# Debian 13 root of scripts/hostroot.sh (MinGW-w64's g++, Wine to run what the build runs), into
# build-windows/ (VYX_WINDOWS_BUILD_DIR). Prints the bundle's path. With --tests it also builds
# Steinberg's validator for Windows and runs the `windows` tests under Wine; arguments after --
# go to ctest. With --bench it runs the bundle benchmark under Wine, against the SDK's
# again-sampleaccurate built the same way (once, as docs/performance.md reports it). With
# --libraries it builds only the static libraries the Windows build links (below) and stops.
#
# The root is the one every worker shares (VYX_HOSTROOT_CACHE_DIR, by default the cache folder).
set -euo pipefail

projectRoot=$(cd "$(dirname "$0")/.." && pwd)
cacheRoot="${VYX_CACHE_DIR:-$HOME/.cache/vyx-tremolo}"
buildDir="${VYX_WINDOWS_BUILD_DIR:-$projectRoot/build-windows}"
jobs=$(nproc)

log() { printf '[windows] %s\n' "$*"; }
die() { printf '[windows] error: %s\n' "$*" >&2; exit 1; }

withTests=0
withBench=0
librariesOnly=0
inRoot=0
ctestArgs=()
while [ $# -gt 0 ]; do
    case "$1" in
        --tests) withTests=1 ;;
        --bench) withBench=1 ;;
        --libraries) librariesOnly=1 ;;
        --in-root) inRoot=1 ;;
        --) shift; ctestArgs=("$@"); break ;;
        *) die "unknown option $1 (known: --tests, --bench, --libraries, then -- and ctest's arguments)" ;;
    esac
    shift
done

#==============================================================================
# On the machine: the sources (JUCE's Windows tree, the libraries' tarballs, the VST3 SDK), then
# the same script again inside the root.
if [ "$inRoot" -eq 0 ]; then
    bash "$projectRoot/scripts/setup.sh" --for-tests --for-windows
    mkdir -p "$buildDir"
    # juceaide, the framework's build-time helper, runs on this machine: built here, where its
    # libraries are.
    juceTree=$(ls -d "$cacheRoot"/juce-windows/juce-8.*/ | sort -V | tail -n 1)
    aideDir="$buildDir/juceaide"
    if [ ! -f "$aideDir/CMakeCache.txt" ]; then
        cmake -S "$juceTree" -B "$aideDir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJUCE_BUILD_HELPER_TOOLS=ON \
              -DCMAKE_C_COMPILER_LAUNCHER="$projectRoot/cmake/ccache-launcher.sh" \
              -DCMAKE_CXX_COMPILER_LAUNCHER="$projectRoot/cmake/ccache-launcher.sh" >"$aideDir.log" 2>&1 \
            || { tail -n 20 "$aideDir.log" >&2; die "configuring juceaide failed"; }
    fi
    cmake --build "$aideDir" --target juceaide -j"$jobs" >>"$aideDir.log" 2>&1 \
        || { tail -n 20 "$aideDir.log" >&2; die "building juceaide failed"; }
    hostCache="${VYX_HOSTROOT_CACHE_DIR:-$cacheRoot}"
    VYX_CACHE_DIR="$hostCache" bash "$projectRoot/scripts/hostroot.sh" ensure
    options=(--in-root)
    [ "$withTests" -eq 1 ] && options+=(--tests)
    [ "$withBench" -eq 1 ] && options+=(--bench)
    [ "$librariesOnly" -eq 1 ] && options+=(--libraries)
    # The Linux build the tests compare with is bound as well when it is elsewhere.
    binds=(--bind "$projectRoot" --bind "$cacheRoot" --bind "$buildDir")
    linuxBuild="${VYX_LINUX_BUILD_DIR:-$projectRoot/build-tests}"
    case "$linuxBuild/" in "$projectRoot"/*) ;; *) [ -d "$linuxBuild" ] && binds+=(--bind "$linuxBuild") ;; esac
    exec env VYX_CACHE_DIR="$hostCache" bash "$projectRoot/scripts/hostroot.sh" run "${binds[@]}" -- \
        env VYX_CACHE_DIR="$cacheRoot" VYX_WINDOWS_BUILD_DIR="$buildDir" VYX_LINUX_BUILD_DIR="$linuxBuild" \
        CCACHE_DIR="$cacheRoot/windows-ccache" ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH"} \
        bash "$projectRoot/scripts/windows.sh" "${options[@]}" -- ${ctestArgs[@]+"${ctestArgs[@]}"}
fi

#==============================================================================
# In the root. Wine keeps its prefix in the build folder: made once, by the first program run.
export WINEPREFIX="$buildDir/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
toolchain="$projectRoot/cmake/windows/MinGW.cmake"
triplet=x86_64-w64-mingw32

# The static libraries for MinGW, from Debian 13's source packages (scripts/setup.sh fetches them),
# into one prefix, $libs/mingw (VYX_WINDOWS_LIBS): the image libraries and zip streams JUCE takes
# from the system on Linux, and the audio-file libraries vyx-host reads and writes with. Each set
# is rebuilt when its tarballs or its recipe (the lines between its markers here) change; only
# libraries, no programs, tests or documentation.
sources="$cacheRoot/windows-sources"
libs="$cacheRoot/windows-libs"
# recipeStamp NAME TARBALL_GLOBS...: the tarballs' names and the hash of the recipe NAME
recipeStamp()
{
    local name="$1" pattern
    shift
    for pattern in "$@"; do
        # shellcheck disable=SC2086 # the pattern is expanded in the sources' folder
        (cd "$sources" && ls -d $pattern)
    done | LC_ALL=C sort
    sed -n "/^# begin $name\$/,/^# end $name\$/p" "$projectRoot/scripts/windows.sh" | sha256sum | cut -d' ' -f1
    sha256sum "$toolchain" | cut -d' ' -f1
}
# unpack SOURCE [FOLDER]: the upstream tarball
unpack()
{
    mkdir -p "$work/${2:-$1}"
    tar -xf "$(ls "$sources/$1"_*.orig.tar.* | head -n 1)" -C "$work/${2:-$1}" --strip-components=1
}
# cmakeLibrary NAME PREFIX CMAKE_ARGS...
cmakeLibrary()
{
    local name="$1" prefix="$2"
    shift 2
    cmake -S "$work/$name" -B "$work/$name-build-$(basename "$prefix")" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POLICY_VERSION_MINIMUM=3.5 "$@" >"$work/$name.log" 2>&1 \
        && cmake --build "$work/$name-build-$(basename "$prefix")" -j"$jobs" >>"$work/$name.log" 2>&1 \
        && cmake --install "$work/$name-build-$(basename "$prefix")" >>"$work/$name.log" 2>&1 \
        || { tail -n 30 "$work/$name.log" >&2; die "building $name failed"; }
}

# begin image-libraries
imageStamp=$(recipeStamp image-libraries 'zlib_*.orig.tar.*' 'libpng1.6_*.orig.tar.*' 'libjpeg-turbo_*.orig.tar.*')
if [ "$(cat "$libs/.vyx-stamp" 2>/dev/null)" != "$imageStamp" ]; then
    log "building zlib, libpng and libjpeg-turbo for Windows"
    work=$(mktemp -d)
    rm -rf "$libs"
    unpack zlib
    unpack libpng1.6
    unpack libjpeg-turbo
    # Debian's zlib source leaves out win32/, which zlib's CMake build names even when it builds
    # for Linux: the static library alone, compiled directly, with the source's own zconf.h.
    # zlibArchive PREFIX COMPILER FLAGS...
    zlibArchive()
    {
        local prefix="$1" compiler="$2" c
        shift 2
        mkdir -p "$prefix/lib" "$prefix/include" "$work/zlib-$(basename "$prefix")"
        for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
            "$compiler" -O2 "$@" -c "$work/zlib/$c.c" -o "$work/zlib-$(basename "$prefix")/$c.o" || die "building zlib failed"
        done
        ar rcs "$prefix/lib/libz.a" "$work/zlib-$(basename "$prefix")"/*.o
        cp "$work/zlib/zlib.h" "$work/zlib/zconf.h" "$prefix/include/"
    }
    zlibArchive "$libs/mingw" "$triplet-gcc-posix"
    cmakeLibrary libpng1.6 "$libs/mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
                 -DPNG_TOOLS=OFF -DZLIB_LIBRARY="$libs/mingw/lib/libz.a" -DZLIB_INCLUDE_DIR="$libs/mingw/include"
    cmakeLibrary libjpeg-turbo "$libs/mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DENABLE_SHARED=OFF \
                 -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # The framework's JPEG reader includes the library's internal header, as Debian installs it.
    cp "$work/libjpeg-turbo/jpegint.h" "$libs/mingw/include/"
    # Only the static archives stay: the build must never pick up a DLL's import library.
    rm -f "$libs"/mingw/lib/*.dll.a
    # Their licences, which the Windows packages carry (cmake/windows/Packaging.cmake).
    install -D -m 644 "$work/zlib/LICENSE" "$libs/mingw/share/doc/zlib/copyright"
    install -D -m 644 "$work/libpng1.6/LICENSE" "$libs/mingw/share/doc/libpng1.6/copyright"
    install -D -m 644 "$work/libjpeg-turbo/LICENSE.md" "$libs/mingw/share/doc/libjpeg-turbo/copyright"
    rm -rf "$work"
    printf '%s\n' "$imageStamp" >"$libs/.vyx-stamp"
fi
# end image-libraries

# libsndfile with FLAC, Ogg, Vorbis, Opus and MPEG (libmpg123 to read, libmp3lame to write), as
# cmake/AudioFileLibraries.cmake links them. They are built into a prefix of their own and copied
# into $libs/mingw, their files listed, so that a new recipe replaces exactly those.
# begin audio-libraries
audioStamp=$(recipeStamp audio-libraries 'libogg_*' 'libvorbis_*' 'flac_*' 'opus_*' 'mpg123_*' 'lame_*' 'libsndfile_*'
              cat "$sources"/trees/*/.vyx-stamp)
if [ "$(cat "$libs/.vyx-audio-stamp" 2>/dev/null)" != "$audioStamp" ]; then
    log "building libogg, libvorbis, FLAC, Opus, mpg123, LAME and libsndfile for Windows"
    started=$SECONDS
    work=$(mktemp -d)
    if [ -f "$libs/.vyx-audio-files" ]; then
        (cd "$libs/mingw" && xargs -d '\n' rm -f <"$libs/.vyx-audio-files")
    fi
    rm -f "$libs/.vyx-audio-stamp" "$libs/.vyx-audio-files"
    audio="$work/prefix"
    # Found there by the libraries' CMake builds (CMAKE_STAGING_PREFIX is searched even in the
    # toolchain's ONLY mode) and by pkg-config, never the root's own.
    export PKG_CONFIG_LIBDIR="$audio/lib/pkgconfig" PKG_CONFIG_PATH=""
    audioCmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_STAGING_PREFIX="$audio" -DCMAKE_INSTALL_LIBDIR=lib
                -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)
    # autotoolsLibrary NAME CONFIGURE_ARGS...: a source whose only build is its configure script
    autotoolsLibrary()
    {
        local name="$1"
        shift
        (cd "$work/$name" && CFLAGS="-O2" ./configure --host="$triplet" --prefix="$audio" --disable-shared --enable-static \
                                 --disable-dependency-tracking CC="$triplet-gcc-posix" "$@" >"$work/$name.log" 2>&1 \
            && make -j"$jobs" >>"$work/$name.log" 2>&1 && make install >>"$work/$name.log" 2>&1) \
            || { tail -n 30 "$work/$name.log" >&2; die "building $name failed (all of it in $work/$name.log)"; }
    }
    # Unpacked by scripts/setup.sh, with Debian's patches and ours applied.
    for source in libogg libvorbis flac opus mpg123 lame libsndfile; do
        cp -a "$sources/trees/$source" "$work/$source"
    done
    cmakeLibrary libogg "$audio" "${audioCmake[@]}" -DINSTALL_DOCS=OFF
    # Vorbis decodes in floating point: with the flags its own build gives it on Linux, and
    # Debian's -O2 after them, as Debian's libvorbis that the Linux build links has them.
    cmakeLibrary libvorbis "$audio" "${audioCmake[@]}" -DCMAKE_C_FLAGS="-ffast-math -mno-ieee-fp -D_REENTRANT -fsigned-char" \
                 -DCMAKE_C_FLAGS_RELEASE="-O2"
    # MinGW's stack protector and fortified calls need libssp, which the libraries' users do not
    # link; one thread, as libsndfile drives the encoder.
    cmakeLibrary flac "$audio" "${audioCmake[@]}" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
                 -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DENABLE_MULTITHREADING=OFF \
                 -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
    cmakeLibrary opus "$audio" "${audioCmake[@]}" -DOPUS_BUILD_PROGRAMS=OFF -DOPUS_BUILD_TESTING=OFF \
                 -DOPUS_STACK_PROTECTOR=OFF -DOPUS_FORTIFY_SOURCE=OFF -DOPUS_INSTALL_PKG_CONFIG_MODULE=ON
    autotoolsLibrary mpg123 --disable-components --enable-libmpg123 --disable-modules --disable-network
    autotoolsLibrary lame --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks
    # FLAC's headers import from a DLL unless told the library is static.
    cmakeLibrary libsndfile "$audio" "${audioCmake[@]}" -DCMAKE_C_FLAGS="-DFLAC__NO_DLL" -DBUILD_PROGRAMS=OFF \
                 -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF \
                 -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON \
                 -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON
    # A libsndfile that found no codec builds quietly without it.
    grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1' "$work/libsndfile-build-prefix/src/config.h" \
        && grep -q '^#define HAVE_MPEG 1' "$work/libsndfile-build-prefix/src/config.h" \
        || die "libsndfile was built without its FLAC, Ogg, Vorbis, Opus or MPEG codecs (see $work/libsndfile.log)"
    # The headers and static archives alone, and each package's copyright file.
    mkdir -p "$libs/mingw"
    for source in libogg libvorbis flac opus mpg123 lame libsndfile; do
        install -D -m 644 "$work/$source/debian/copyright" "$audio/share/doc/$source/copyright"
    done
    (cd "$audio" && find include -type f && find lib -maxdepth 1 -name '*.a' ! -name '*.dll.a' && find share/doc -name copyright) >"$libs/.vyx-audio-files"
    (cd "$audio" && xargs -d '\n' cp --parents -t "$libs/mingw" <"$libs/.vyx-audio-files")
    rm -rf "$work"
    unset PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
    printf '%s\n' "$audioStamp" >"$libs/.vyx-audio-stamp"
    log "the audio-file libraries took $((SECONDS - started)) s on $jobs cores"
fi
# end audio-libraries
[ "$librariesOnly" -eq 0 ] || exit 0

# Wine's prefix, made once and quietly, before the build runs the manifest helper in it.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "making Wine's prefix in $WINEPREFIX"
    wineboot -i >"$buildDir/wineboot.log" 2>&1 || { tail -n 20 "$buildDir/wineboot.log" >&2; die "wineboot failed"; }
    wineserver -w
fi

cmake -S "$projectRoot" -B "$buildDir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVYX_WINDOWS_LIBS="$libs" \
      -DVYX_JUCEAIDE="$(ls "$buildDir"/juceaide/extras/Build/juceaide/juceaide_artefacts/Debug/juceaide)" \
      -DVYX_LINUX_BUILD_DIR="${VYX_LINUX_BUILD_DIR:-}" -DBUILD_TESTING="$([ "$withTests" -eq 1 ] || [ "$withBench" -eq 1 ] && echo ON || echo OFF)" >"$buildDir/configure.log" 2>&1 \
    || { tail -n 30 "$buildDir/configure.log" >&2; die "configuring the Windows build failed (all of it in $buildDir/configure.log)"; }
cmake --build "$buildDir" -j"$jobs"
cat "$buildDir/bundle-path.txt"

if [ "$withTests" -eq 1 ]; then
    # One virtual screen for every test: Wine's server, shared by the tests' programs, keeps the
    # display of the first program that starts it.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$buildDir" --output-on-failure --no-tests=error -j"$jobs" -L windows ${ctestArgs[@]+"${ctestArgs[@]}"}
fi

if [ "$withBench" -eq 1 ]; then
    # The SDK's example build marks its bundle folder for Explorer with Windows' attrib, which this
    # machine has not: a stand-in that does nothing.
    shims=$(mktemp -d)
    printf '#!/bin/sh\nexit 0\n' >"$shims/attrib" && chmod +x "$shims/attrib"
    PATH="$shims:$PATH" cmake --build "$buildDir" -j"$jobs" --target vyx_windows_bench
    again=$(find "$buildDir" -path '*/again-sampleaccurate.vst3' -type d | head -n 1)
    # Wine measures a thread's CPU time in 10 ms ticks: each trial runs 2^27 frames (over 100 ms).
    wine "$buildDir/tests/windows/bundle_benchmark.exe" --blocks 32,64,128,512,2048 --trials 5 --frames 134217728 \
        "again-sampleaccurate=$again" "VYX TREMOLO=$(cat "$buildDir/bundle-path.txt")"
fi
