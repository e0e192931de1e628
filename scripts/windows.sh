#!/usr/bin/env bash
# Cross-builds the Windows (x86-64) VST3 bundle and vyx-host.exe on this Linux machine, in the
# Debian 13 root of scripts/hostroot.sh (MinGW-w64's g++, Wine to run what the build runs), into
# build-windows/ (VYX_WINDOWS_BUILD_DIR). Prints the bundle's path. With --tests it also builds
# Steinberg's validator for Windows and runs the `windows` tests under Wine; arguments after --
# go to ctest. With --bench it runs the bundle benchmark under Wine, against the SDK's
# again-sampleaccurate built the same way (once, as docs/performance.md reports it).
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
inRoot=0
ctestArgs=()
while [ $# -gt 0 ]; do
    case "$1" in
        --tests) withTests=1 ;;
        --bench) withBench=1 ;;
        --in-root) inRoot=1 ;;
        --) shift; ctestArgs=("$@"); break ;;
        *) die "unknown option $1 (known: --tests, --bench, then -- and ctest's arguments)" ;;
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

# zlib, libpng and libjpeg-turbo, static, for MinGW (JUCE's image formats and zip streams). Built
# once per set of tarballs.
sources="$cacheRoot/windows-sources"
libs="$cacheRoot/windows-libs"
libsStamp=$(cd "$sources" && ls ./*.orig.tar.* | sort; sha256sum "$toolchain" | cut -d' ' -f1)
if [ "$(cat "$libs/.vyx-stamp" 2>/dev/null)" != "$libsStamp" ]; then
    log "building zlib, libpng and libjpeg-turbo for Windows"
    work=$(mktemp -d)
    rm -rf "$libs"
    # unpack SOURCE [FOLDER]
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
    rm -rf "$work"
    printf '%s\n' "$libsStamp" >"$libs/.vyx-stamp"
fi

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
