#!/usr/bin/env bash
# Prepares a Debian 12 machine to build VYX TREMOLO: the build packages and the
# JUCE 8 source tree (with this project's patches, patches/), and with --for-tests also
# what the tests use: the test packages, Steinberg's VST3 validator and two of
# the SDK's example plug-ins (a plain gain and a program-list example) to
# compare against. With --for-packaging also the tools that make and check the
# release packages (scripts/package.sh). With --for-windows also what the Windows
# cross build (scripts/windows.sh) adds: a second JUCE tree with the Windows
# patches (patches/windows/) and the source tarballs of zlib, libpng and libjpeg-turbo,
# which it builds for Windows.
#
# Root (or sudo) is needed only when a package is missing; everything else runs
# as any user and lands under ~/.cache/vyx-tremolo (VYX_CACHE_DIR). Safe to run
# again: every step is skipped when its result is already there.
set -euo pipefail

forTests=0
forPackaging=0
forWindows=0
for option in "$@"; do
    case "$option" in
        --for-tests) forTests=1 ;;
        --for-packaging) forPackaging=1 ;;
        --for-windows) forWindows=1 ;;
        *) printf '[setup] unknown option %s (known: --for-tests, --for-packaging, --for-windows)\n' "$option" >&2; exit 2 ;;
    esac
done

projectRoot=$(cd "$(dirname "$0")/.." && pwd)
cacheRoot="${VYX_CACHE_DIR:-$HOME/.cache/vyx-tremolo}"
juceVersion="8.0.6+ds-2"
vst3Version="3.7.10"

log() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] error: %s\n' "$*" >&2; exit 1; }

# packageManagerLockHolder: "process PID (NAME)" of a process that holds one of dpkg's or apt's
# locks, where this machine's apt keeps them, or nothing. Any user may read the kernel's list of
# file locks (/proc/locks), which names each lock's process and its file by device and inode.
packageManagerLockHolder()
{
    local status lists archives lock device inode key pid
    eval "$(apt-config shell status Dir::State::status/f lists Dir::State::lists/d archives Dir::Cache::archives/d)"
    for lock in "$(dirname "${status:-/var/lib/dpkg/status}")"/lock-frontend "$(dirname "${status:-/var/lib/dpkg/status}")"/lock \
                "${lists:-/var/lib/apt/lists/}lock" "${archives:-/var/cache/apt/archives/}lock"; do
        read -r device inode < <(stat -L -c '%d %i' "$lock" 2>/dev/null) || continue
        key=$(printf '%02x:%02x:%s' $(((device >> 8) & 0xfff)) $(((device & 0xff) | ((device >> 12) & 0xfff00))) "$inode")
        pid=$(awk -v key="$key" '{ for (i = 1; i < NF; i++) if ($i == key) { print $(i - 1); exit } }' /proc/locks 2>/dev/null)
        if [ -n "$pid" ]; then
            printf 'process %s (%s)' "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null || echo '?')"
            return 0
        fi
    done
}

#==============================================================================
buildPackages=(
    build-essential cmake ninja-build ccache pkg-config dpkg-dev xz-utils patch
    libasound2-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxcomposite-dev libfreetype-dev libfontconfig1-dev
    libjpeg-dev libpng-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
    fonts-dejavu-core
)
# The test tools, and Ardour for the DAW integration tests (tests/daw): its VST3 scanner, its
# headless Lua session runner and its GUI, which a test drives on Xvfb with xdotool. Debian 12
# ships Ardour 7. llvm brings llvm-symbolizer: without it the sanitizers' reports name no function,
# and their suppressions, which go by function, match nothing. flac, vorbis-tools, lame and mpg123
# make and decode the audio files other programs would give vyx-host, to judge its reading by;
# sox and opus-tools make the files in the other codecs it reads.
testPackages=(
    libgtest-dev libbenchmark-dev valgrind xvfb xauth clang clang-format libclang-rt-14-dev llvm ardour xdotool
    flac vorbis-tools lame mpg123 sox opus-tools
)

# What scripts/package.sh uses besides the build packages: CPack's .deb needs file (and
# dpkg-shlibdeps, of dpkg-dev), its .rpm rpmbuild (of rpm); lintian checks the .deb.
packagingPackages=(
    file rpm lintian
)

packages=("${buildPackages[@]}")
[ "$forTests" -eq 1 ] && packages+=("${testPackages[@]}")
[ "$forPackaging" -eq 1 ] && packages+=("${packagingPackages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

# Installing needs root: as root directly, otherwise through sudo when it may be used (at a
# terminal, where it can ask for a password, or without one). Anyone else is told what to run.
if [ "${#missing[@]}" -gt 0 ]; then
    asRoot=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
            asRoot=(sudo)
        else
            die "these packages are missing: ${missing[*]}
Install them with:
  sudo apt-get install --no-install-recommends ${missing[*]}"
        fi
    fi
    # On a new desktop the system's automatic updates hold the package manager's locks for
    # minutes after the first boot. Set-up waits for them (VYX_APT_LOCK_WAIT seconds at most, 15
    # minutes by default) and says for whom; apt itself waits as long for a lock taken between
    # that check and its own start.
    lockWait="${VYX_APT_LOCK_WAIT:-900}"
    aptWaits=(-o "DPkg::Lock::Timeout=$lockWait")
    waitForPackageManager()
    {
        local waited=0 holder
        while holder=$(packageManagerLockHolder); [ -n "$holder" ]; do
            [ "$waited" -eq 0 ] && log "waiting for the package manager: its lock is held by $holder"
            [ "$waited" -ge "$lockWait" ] && die "the package manager's lock is still held by $holder after $waited s; run set-up again once it is done (VYX_APT_LOCK_WAIT sets how long to wait)"
            sleep 1
            waited=$((waited + 1))
        done
        [ "$waited" -eq 0 ] || log "the package manager's lock is free after $waited s"
    }

    # apt's and dpkg's own lines go to a log, shown only when something failed.
    mkdir -p "$cacheRoot"
    aptLog="$cacheRoot/apt-install.log"
    aptFailed()
    {
        tail -n 20 "$aptLog" >&2
        die "$1 (exit $2; all of apt's output is in $aptLog)"
    }
    log "installing ${missing[*]}"
    waitForPackageManager
    "${asRoot[@]}" apt-get update -qq "${aptWaits[@]}" >"$aptLog" 2>&1 || aptFailed "apt-get update failed" $?
    waitForPackageManager
    "${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${aptWaits[@]}" "${missing[@]}" >>"$aptLog" 2>&1 \
        || aptFailed "installing ${missing[*]} failed" $?
    log "installed ${missing[*]}"
fi

# Earlier versions of this script added a system-wide deb-src entry; it is no longer needed.
legacySources=/etc/apt/sources.list.d/vyx-trixie-src.sources
if [ -f "$legacySources" ] && [ -w "$legacySources" ]; then
    rm -f "$legacySources"
fi

#==============================================================================
# Source packages come from Debian 13 through apt with a private configuration
# under the cache folder: a deb-src entry only, so no binary package of that
# release can ever be installed, and nothing of the system's apt is touched.
# The archive's URI is read from the machine's own apt configuration.
source "$projectRoot/scripts/debian-archive.sh"

aptDir="$cacheRoot/apt"
sourcesApt()
{
    local tool="$1"
    shift
    "$tool" -o Dir::Etc::SourceList="$aptDir/sources.list" -o Dir::Etc::SourceParts="$aptDir/sources.list.d" \
            -o Dir::State::Lists="$aptDir/lists" -o Dir::Cache="$aptDir/cache" -o Debug::NoLocking=1 \
            -o APT::Sandbox::User="$(id -un)" "$@"
}

# unpackDebianSource FOLDER NAME TREE: NAME's upstream tarball in FOLDER unpacked into TREE, with
# the patches of Debian's tarball beside it applied, then this project's fixes to it
# (patches/NAME/*.patch, each explained at its top)
unpackDebianSource()
{
    local folder="$1" name="$2" tree="$3" patchName
    mkdir -p "$tree"
    tar -xf "$(ls "$folder/$name"_*.orig.tar.* | head -n 1)" -C "$tree" --strip-components=1
    tar -xf "$(ls "$folder/$name"_*.debian.tar.* | head -n 1)" -C "$tree"
    if [ -f "$tree/debian/patches/series" ]; then
        while read -r patchName _; do
            case "$patchName" in '' | '#'*) continue ;; esac
            patch -d "$tree" -p1 --forward --silent <"$tree/debian/patches/$patchName" \
                || die "Debian's $patchName does not apply to $name"
        done <"$tree/debian/patches/series"
    fi
    for patchName in $(find "$projectRoot/patches/$name" -maxdepth 1 -name '*.patch' 2>/dev/null | LC_ALL=C sort); do
        patch -d "$tree" -p1 --forward --silent <"$patchName" || die "$(basename "$patchName") does not apply to $name"
    done
}

# readSourceIndex SUITE: writes the deb-src entry of SUITE alone into the configuration of $aptDir
# and reads its index.
readSourceIndex()
{
    local suite="$1" mirror
    mirror=$(debianMirror)
    [ -n "$mirror" ] || die "could not find the Debian archive in this machine's apt sources"
    mkdir -p "$aptDir/lists/partial" "$aptDir/cache/archives/partial" "$aptDir/sources.list.d"
    : >"$aptDir/sources.list"
    cat >"$aptDir/sources.list.d/$suite-src.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    log "reading the $suite source index"
    sourcesApt apt-get update -qq || die "could not read the $suite source index from $mirror"
}

sourcesReady=0
ensureTrixieSources()
{
    [ "$sourcesReady" -eq 0 ] || return 0
    readSourceIndex trixie
    sourcesReady=1
}

#==============================================================================
juceParent="$cacheRoot/juce"
juceTree=$(ls -d "$juceParent"/juce-8.*/ 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$juceTree" ] || [ ! -f "$juceTree/CMakeLists.txt" ]; then
    ensureTrixieSources
    mkdir -p "$juceParent"
    wanted="$juceVersion"
    if ! sourcesApt apt-cache showsrc juce 2>/dev/null | grep -qxF "Version: $wanted"; then
        wanted=$(sourcesApt apt-cache showsrc juce 2>/dev/null | awk '/^Version: 8\./ { print $2 }' | sort -V | tail -n 1)
        [ -n "$wanted" ] || die "no JUCE 8 source package is offered by the Debian archive"
        log "JUCE $juceVersion is gone from the archive; taking $wanted instead"
    fi
    rm -rf "$juceParent"/juce-8.*/ # what a failed fetch may have left
    log "fetching the JUCE $wanted source package"
    (cd "$juceParent" && sourcesApt apt-get source -qq "juce=$wanted" >"$juceParent/fetch.log" 2>&1) \
        || { tail -n 20 "$juceParent/fetch.log" >&2; die "fetching the JUCE source package failed (all of it in $juceParent/fetch.log)"; }
    juceTree=$(ls -d "$juceParent"/juce-8.*/ | sort -V | tail -n 1)
fi
juceTree="${juceTree%/}"

# Our fixes to the framework go on the unpacked tree, in the order of the series for its version
# (scripts/framework-patches.sh); set-up refuses a version it has none for. A stamp records which
# were applied; when they change, the tree is unpacked again from the cached source package
# first. The build checks the same stamp.
patchTool="$projectRoot/scripts/framework-patches.sh"
patchStamp=$(bash "$patchTool" stamp "$juceTree" 2>&1) || die "$patchStamp"
stampFile="$juceTree/.vyx-patches"
if [ "$(cat "$stampFile" 2>/dev/null)" != "$patchStamp" ]; then
    if [ -f "$stampFile" ]; then
        dsc=$(ls "$juceParent"/juce_*.dsc 2>/dev/null | sort -V | tail -n 1)
        [ -n "$dsc" ] || die "cannot re-apply the JUCE patches: no source package in $juceParent (delete that folder to fetch it again)"
        log "unpacking JUCE again for a changed set of patches"
        rm -rf "$juceTree"
        (cd "$juceParent" && dpkg-source --no-check -x "$(basename "$dsc")" "$(basename "$juceTree")" >/dev/null)
    fi
    while IFS= read -r p; do
        log "patching JUCE: $(basename "$p")"
        patch -d "$juceTree" -p1 --forward --silent <"$p" || die "$(basename "$p") does not apply to $juceTree"
    done < <(bash "$patchTool" list "$juceTree")
    printf '%s\n' "$patchStamp" >"$stampFile"
fi
log "JUCE: $juceTree"

#==============================================================================
# libsndfile and the codecs vyx-host reads and writes audio files with, built once
# (scripts/audio-libs.sh); it fetches Debian 12's source packages with the functions above.
export cacheRoot aptDir
export -f log die debianMirror sourcesApt readSourceIndex unpackDebianSource
bash "$projectRoot/scripts/audio-libs.sh" ensure

#==============================================================================
# The Windows cross build: its own copy of the patched tree with the Windows series on top, so
# that the Linux builds never compile it; its stamp lists the Linux patches, then those.
if [ "$forWindows" -eq 1 ]; then
    windowsParent="$cacheRoot/juce-windows"
    windowsTree="$windowsParent/$(basename "$juceTree")"
    windowsStamp=$(bash "$patchTool" stamp "$juceTree" --windows 2>&1) || die "$windowsStamp"
    if [ "$(cat "$windowsTree/.vyx-patches" 2>/dev/null)" != "$windowsStamp" ]; then
        log "copying JUCE for the Windows build"
        rm -rf "$windowsParent" && mkdir -p "$windowsParent"
        cp -a "$juceTree" "$windowsTree"
        while IFS= read -r p; do
            log "patching JUCE for Windows: $(basename "$p")"
            patch -d "$windowsTree" -p1 --forward --silent <"$p" || die "$(basename "$p") does not apply to $windowsTree"
        done < <(bash "$patchTool" list "$juceTree" --windows-only)
        printf '%s\n' "$windowsStamp" >"$windowsTree/.vyx-patches"
    fi
    log "JUCE for Windows: $windowsTree"

    # The libraries Debian's JUCE takes from the system, which Debian packages for Linux only, and
    # GoogleTest for the in-process tests of the Windows build: their upstream tarballs from
    # Debian 13's source packages, checked by the hashes apt gives. vyx-host's audio-file
    # libraries too, with Debian's tarball, whose patches (security fixes among them) the build
    # applies.
    windowsSources="$cacheRoot/windows-sources"
    mkdir -p "$windowsSources"
    windowsAudioSources=(libogg libvorbis flac opus mpg123 lame libsndfile)
    for source in zlib libpng1.6 libjpeg-turbo googletest "${windowsAudioSources[@]}"; do
        patched=0
        case " ${windowsAudioSources[*]} " in *" $source "*) patched=1 ;; esac
        ls "$windowsSources/$source"_*.orig.tar.* >/dev/null 2>&1 \
            && { [ "$patched" -eq 0 ] || ls "$windowsSources/$source"_*.debian.tar.* >/dev/null 2>&1; } \
            && continue
        ensureTrixieSources
        log "fetching the $source source tarballs"
        uris=$(sourcesApt apt-get source -qq --print-uris "$source/trixie" 2>/dev/null) \
            || die "the archive offers no $source source package for trixie"
        while read -r uri name _ hash; do
            case "$name" in
                *.orig.tar.*) ;;
                *.debian.tar.*) [ "$patched" -eq 1 ] || continue ;;
                *) continue ;;
            esac
            [ -f "$windowsSources/$name" ] && continue
            sourcesApt /usr/lib/apt/apt-helper download-file "${uri//\'/}" "$windowsSources/$name.part" "$hash" >/dev/null \
                || die "could not fetch $name"
            mv "$windowsSources/$name.part" "$windowsSources/$name"
        done <<<"$uris"
    done
    # The audio-file libraries are unpacked here with Debian's patches and ours applied, as the
    # build takes them (its Debian 13 root has neither patch nor xz): one tree each in trees/,
    # made again when its tarballs or patches change (the build goes by the trees' stamps).
    for source in "${windowsAudioSources[@]}"; do
        tree="$windowsSources/trees/$source"
        treeStamp=$(cd "$windowsSources" && ls "$source"_*.orig.tar.* "$source"_*.debian.tar.*
                    { cat "$projectRoot/patches/$source"/*.patch 2>/dev/null || true; } | sha256sum | cut -d' ' -f1)
        [ "$(cat "$tree/.vyx-stamp" 2>/dev/null)" = "$treeStamp" ] && continue
        log "unpacking $source for the Windows build, with Debian's patches and ours"
        rm -rf "$tree"
        unpackDebianSource "$windowsSources" "$source" "$tree"
        printf '%s\n' "$treeStamp" >"$tree/.vyx-stamp"
    done
    log "Windows library sources: $windowsSources"
fi

#==============================================================================
# The VST3 SDK, for the tests: the validator and two example plug-ins, built from
# the upstream tarballs of Debian's source package.
[ "$forTests" -eq 1 ] || exit 0

vst3Parent="$cacheRoot/vst3sdk"
vst3Tree="$vst3Parent/vst3sdk-$vst3Version"
validator="$vst3Parent/build/bin/Release/validator"
examplesDir="$vst3Parent/build-examples/VST3/Release"
examples=(again-sampleaccurate programchange)

unpackVst3Sdk()
{
    [ -f "$vst3Tree/CMakeLists.txt" ] && [ -f "$vst3Tree/public.sdk/CMakeLists.txt" ] && return 0
    mkdir -p "$vst3Parent"
    local components=(base cmake pluginterfaces public-sdk vstgui4)
    haveAll()
    {
        ls "$vst3Parent"/vst3sdk_"$vst3Version"*.orig.tar.* >/dev/null 2>&1 || return 1
        for c in "${components[@]}"; do
            ls "$vst3Parent"/vst3sdk_"$vst3Version"*.orig-"$c".tar.* >/dev/null 2>&1 || return 1
        done
    }
    if ! haveAll; then
        ensureTrixieSources
        log "fetching the vst3sdk $vst3Version source tarballs"
        # Only the upstream tarballs: apt names each with its hash, and apt-helper checks it.
        local uris uri name hash
        uris=$(sourcesApt apt-get source -qq --print-uris vst3sdk/trixie 2>/dev/null) \
            || die "the archive offers no vst3sdk source package for trixie"
        while read -r uri name _ hash; do
            case "$name" in vst3sdk_"$vst3Version"*.orig*.tar.*) ;; *) continue ;; esac
            [ -f "$vst3Parent/$name" ] && continue
            sourcesApt /usr/lib/apt/apt-helper download-file "${uri//\'/}" "$vst3Parent/$name.part" "$hash" >/dev/null \
                || die "could not fetch $name"
            mv "$vst3Parent/$name.part" "$vst3Parent/$name"
        done <<<"$uris"
        haveAll || die "the archive's vst3sdk source package lacks some of: ${components[*]}"
    fi
    rm -rf "$vst3Tree" && mkdir -p "$vst3Tree"
    tar -xf "$(ls "$vst3Parent"/vst3sdk_"$vst3Version"*.orig.tar.* | head -n 1)" -C "$vst3Tree" --strip-components=1
    for c in "${components[@]}"; do
        local dir="$c"
        [ "$c" = public-sdk ] && dir=public.sdk
        rm -rf "${vst3Tree:?}/$dir" && mkdir -p "$vst3Tree/$dir"
        tar -xf "$(ls "$vst3Parent"/vst3sdk_"$vst3Version"*.orig-"$c".tar.* | head -n 1)" -C "$vst3Tree/$dir" --strip-components=1
    done
}

# buildVst3Sdk FOLDER EXAMPLES(ON|OFF) TARGET...
buildVst3Sdk()
{
    local folder="$1" withExamples="$2"
    shift 2
    local launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$vst3Tree" -B "$folder" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
          -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES="$withExamples" \
          -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
          -DSMTG_CREATE_PLUGIN_LINK=OFF >"$folder.configure.log" 2>&1 \
        || die "configuring the VST3 SDK failed; see $folder.configure.log"
    cmake --build "$folder" --target "$@" -j"$(nproc)" >"$folder.build.log" 2>&1 \
        || die "building $* failed; see $folder.build.log"
}

if [ ! -x "$validator" ]; then
    unpackVst3Sdk
    log "building the VST3 validator"
    buildVst3Sdk "$vst3Parent/build" OFF validator
    [ -x "$validator" ] || die "the validator was built but not found"
fi
log "validator: $validator"

# Only the named examples are built; the SDK's other samples are never compiled.
for example in "${examples[@]}"; do
    if [ ! -f "$examplesDir/$example.vst3/Contents/$(uname -m)-linux/$example.so" ]; then
        unpackVst3Sdk
        log "building the VST3 SDK examples ${examples[*]}"
        buildVst3Sdk "$vst3Parent/build-examples" ON "${examples[@]}"
        break
    fi
done
for example in "${examples[@]}"; do
    [ -f "$examplesDir/$example.vst3/Contents/$(uname -m)-linux/$example.so" ] || die "the SDK example $example was not built"
done
log "SDK examples: $examplesDir"

# Debian 13's hosts for the tests, Ardour 8 and Qtractor 1.5.4, and the Windows build's tools, and
# Debian testing's, Ardour 9 and Qtractor 1.6.4: a root for each (scripts/hostroot.sh), built once
# and kept in the cache folder. Testing moves: the versions its root was built with are printed.
bash "$projectRoot/scripts/hostroot.sh" ensure
bash "$projectRoot/scripts/hostroot.sh" --release forky ensure

log "Ardour: $(dpkg-query -W -f='${Version}' ardour)"
