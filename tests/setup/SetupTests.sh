#!/usr/bin/env bash
# Runs scripts/setup.sh against a stand-in system, one case per row of the table below: chosen
# packages appear missing, the user is root or not, sudo is allowed, refused or absent, and apt
# succeeds or fails. Every call that would change the system (apt-get, sudo) is recorded instead
# of made, and each case checks the recorded calls, the exit status and what the user reads.
#
# The JUCE tree, the audio-file libraries, the validator and the SDK examples are stand-ins in a
# private cache folder, so that set-up takes its "already there" paths for them; the package
# branches all run.
#
#   bash tests/setup/SetupTests.sh [CASE...]
set -uo pipefail

projectRoot=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vyx-setup-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT

#==============================================================================
# The stand-in system. Its PATH holds the stubs, then links to every other program of the real
# one, so that nothing that installs software or gains privileges can run for real.
stubs="$work/stubs"
system="$work/system"
mkdir -p "$stubs" "$system"

excluded=(apt apt-get apt-cache apt-config aptitude dpkg dpkg-query sudo su pkexec doas id)
for dir in /sbin /usr/sbin /bin /usr/bin /usr/local/bin; do # the last one found wins, as on a PATH
    [ -d "$dir" ] || continue
    find "$dir"/ -maxdepth 1 -mindepth 1 $(printf '! -name %s ' "${excluded[@]}") -exec ln -sf -t "$system" {} + 2>/dev/null
done

# id: the user the case runs as (STANDIN_UID), or root inside sudo.
cat >"$stubs/id" <<'STUB'
#!/bin/bash
uid=${STANDIN_UID:-0}
case "$*" in
    -u) echo "$uid" ;;
    -un) [ "$uid" = 0 ] && echo root || echo newcomer ;;
    *) echo "uid=$uid" ;;
esac
STUB

# dpkg-query: a package is installed unless it is listed in STANDIN_STATE/missing.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/bash
package=${!#}
if grep -qxF "$package" "$STANDIN_STATE/missing"; then
    echo "dpkg-query: no packages found matching $package" >&2
    exit 1
fi
case "$*" in
    *Status*) printf 'install ok installed' ;;
    *Version*) printf '1.0-standin' ;;
esac
STUB

# sudo: refused, unless STANDIN_SUDO=allowed; then it runs the command as root.
cat >"$stubs/sudo" <<'STUB'
#!/bin/bash
if [ "${STANDIN_SUDO:-}" != allowed ]; then
    echo "sudo: a password is required" >&2
    exit 1
fi
[ "$1" = -n ] && shift
STANDIN_UID=0 STANDIN_VIA=sudo exec "$@"
STUB

# apt-config: the stand-in's package manager keeps its state, and so its locks, in STANDIN_STATE.
cat >"$stubs/apt-config" <<'STUB'
#!/bin/bash
echo "status='$STANDIN_STATE/dpkg/status'"
echo "lists='$STANDIN_STATE/lists/'"
echo "archives='$STANDIN_STATE/archives/'"
STUB

# apt-get: records each call with who made it (options left out); only root may install, as
# with the real one. STANDIN_APT_FAILS=install makes installing fail the way apt does.
cat >"$stubs/apt-get" <<'STUB'
#!/bin/bash
if [ "${STANDIN_UID:-0}" = 0 ]; then who=${STANDIN_VIA:-root}; else who=user; fi
args=()
while [ $# -gt 0 ]; do
    case "$1" in -y | -qq | --no-install-recommends) ;; -o) shift ;; *) args+=("$1") ;; esac
    shift
done
echo "$who: apt-get ${args[*]}" >>"$STANDIN_STATE/calls"
if [ "$who" = user ]; then
    echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)" >&2
    exit 100
fi
if [ "${args[0]}" = install ]; then
    if [ "${STANDIN_APT_FAILS:-}" = install ]; then
        echo "E: Unable to locate package ${args[1]}" >&2
        exit 100
    fi
    for p in "${args[@]:1}"; do
        grep -vxF "$p" "$STANDIN_STATE/missing" >"$STANDIN_STATE/missing.new" || true
        mv "$STANDIN_STATE/missing.new" "$STANDIN_STATE/missing"
    done
fi
STUB
chmod +x "$stubs"/*

noSudo="$work/stubs-without-sudo"
mkdir -p "$noSudo"
for stub in "$stubs"/*; do
    [ "$(basename "$stub")" = sudo ] || ln -s "$stub" "$noSudo/"
done

#==============================================================================
# A cache folder in which JUCE (with this checkout's patches applied), the validator and the SDK
# examples are already there.
cache="$work/cache"
juceTree="$cache/juce/juce-8.0.6+ds"
mkdir -p "$juceTree"
touch "$juceTree/CMakeLists.txt"
for p in $(find "$projectRoot/patches" -maxdepth 1 -name 'juce-*.patch' | LC_ALL=C sort); do
    printf '%s %s\n' "$(sha256sum "$p" | cut -d' ' -f1)" "$(basename "$p")"
done >"$juceTree/.vyx-patches"

mkdir -p "$cache/vst3sdk/build/bin/Release"
printf '#!/bin/sh\n' >"$cache/vst3sdk/build/bin/Release/validator"
chmod +x "$cache/vst3sdk/build/bin/Release/validator"
for example in again-sampleaccurate programchange; do
    mkdir -p "$cache/vst3sdk/build-examples/VST3/Release/$example.vst3/Contents/$(uname -m)-linux"
    touch "$cache/vst3sdk/build-examples/VST3/Release/$example.vst3/Contents/$(uname -m)-linux/$example.so"
done

# The audio-file libraries, built from stand-in source packages as scripts/audio-libs.sh stamps them.
mkdir -p "$cache/audio-libs/sources" "$cache/audio-libs/linux" "$cache/audio-libs/libsndfile-source"
for source in opus mpg123 lame libsndfile; do
    touch "$cache/audio-libs/sources/${source}_1.0.orig.tar.gz" "$cache/audio-libs/sources/${source}_1.0-1.debian.tar.xz"
done
touch "$cache/audio-libs/libsndfile-source/CMakeLists.txt"
VYX_CACHE_DIR="$cache" bash "$projectRoot/scripts/audio-libs.sh" stamp >"$cache/audio-libs/linux/.vyx-stamp"

# The roots of the hosts, as scripts/hostroot.sh stamps them when built with their package lists.
for release in trixie forky; do
    mkdir -p "$cache/hostroot-$release"
    VYX_CACHE_DIR="$cache" bash "$projectRoot/scripts/hostroot.sh" --release "$release" stamp >"$cache/hostroot-$release/.vyx-hostroot"
done

#==============================================================================
# holdLock FILE SECONDS: another process holds FILE's lock as dpkg and apt take theirs (fcntl),
# as a desktop's automatic updates do after its first boot.
holdLock()
{
    mkdir -p "$(dirname "$1")"
    perl -MFcntl -e 'open (my $f, ">>", $ARGV[0]) or die; my $lock = pack ("s s x4 q q l x4", F_WRLCK, 0, 0, 0, 0);
                     fcntl ($f, F_SETLK, $lock) or die "lock: $!"; sleep $ARGV[1]' "$1" "$2" &
    lockHolder=$!
    while ! grep -q " $lockHolder " /proc/locks; do sleep 0.05; done
}

# The cases: name | user (root, or user: sudo allowed, refused or absent) | missing packages |
# options | apt fails ("install"), or its lock is held ("lock N": for N seconds; "lock": past the
# wait, 8 s here) | expected exit | expected calls (";" between them) | expected in the output
buildMissing="libflac-dev libvorbis-dev"
testMissing="valgrind xvfb"
packagingMissing="rpm lintian"
cases=(
    "nothing missing|root|||no|0||JUCE: "
    "nothing missing, for the tests, as a user without sudo|refused||--for-tests|no|0||Ardour: 1.0-standin"
    "build packages missing, as root|root|$buildMissing||no|0|root: apt-get update;root: apt-get install $buildMissing|installing $buildMissing"
    "build packages missing, as a user with sudo|allowed|$buildMissing||no|0|sudo: apt-get update;sudo: apt-get install $buildMissing|JUCE: "
    "build packages missing, as a user whose sudo needs a password|refused|$buildMissing||no|1||sudo apt-get install --no-install-recommends $buildMissing"
    "build packages missing, as a user without sudo|absent|$buildMissing||no|1||sudo apt-get install --no-install-recommends $buildMissing"
    "test packages missing, build only|allowed|$testMissing||no|0||JUCE: "
    "test packages missing, for the tests|allowed|$testMissing|--for-tests|no|0|sudo: apt-get update;sudo: apt-get install $testMissing|SDK examples: "
    "only Ardour missing, as a user with sudo|allowed|ardour|--for-tests|no|0|sudo: apt-get update;sudo: apt-get install ardour|Ardour: 1.0-standin"
    "only Ardour missing, as root|root|ardour|--for-tests|no|0|root: apt-get update;root: apt-get install ardour|Ardour: 1.0-standin"
    "Ardour and a build package missing|allowed|cmake ardour|--for-tests|no|0|sudo: apt-get update;sudo: apt-get install cmake ardour|Ardour: 1.0-standin"
    "only Ardour missing, as a user without sudo|absent|ardour|--for-tests|no|1||sudo apt-get install --no-install-recommends ardour"
    "packaging tools missing, build only|allowed|$packagingMissing||no|0||JUCE: "
    "packaging tools missing, for packaging|allowed|$packagingMissing|--for-packaging|no|0|sudo: apt-get update;sudo: apt-get install $packagingMissing|JUCE: "
    "packaging tools and a build package missing, as root|root|cmake $packagingMissing|--for-packaging|no|0|root: apt-get update;root: apt-get install cmake $packagingMissing|JUCE: "
    "test and packaging tools missing, for both|allowed|$testMissing $packagingMissing|--for-tests --for-packaging|no|0|sudo: apt-get update;sudo: apt-get install $testMissing $packagingMissing|SDK examples: "
    "packaging tools missing, as a user without sudo|absent|$packagingMissing|--for-packaging|no|1||sudo apt-get install --no-install-recommends $packagingMissing"
    "apt fails|allowed|$buildMissing||install|1|sudo: apt-get update;sudo: apt-get install $buildMissing|E: Unable to locate package libflac-dev"
    "the package manager busy for a while|allowed|$buildMissing||lock 4|0|sudo: apt-get update;sudo: apt-get install $buildMissing|waiting for the package manager: its lock is held by process"
    "the package manager busy past the wait|root|$buildMissing||lock|1||the package manager's lock is still held by process"
)

# The lines that must never appear: whatever the case, set-up stops at a failed install.
neverAfterFailure="JUCE: "

failures=0
ran=0

for row in "${cases[@]}"; do
    IFS='|' read -r name user missing options aptFails expectedExit expectedCalls expectedText <<<"$row"

    if [ "$#" -gt 0 ]; then
        wanted=0
        for only in "$@"; do [ "$only" = "$name" ] && wanted=1; done
        [ "$wanted" -eq 1 ] || continue
    fi
    ran=$((ran + 1))

    state="$work/state"
    rm -rf "$state" && mkdir -p "$state"
    tr ' ' '\n' <<<"$missing" | sed '/^$/d' >"$state/missing"
    : >"$state/calls"

    case "$user" in
        root) uid=0 sudo=refused path="$stubs" ;;
        allowed | refused) uid=1000 sudo="$user" path="$stubs" ;;
        absent) uid=1000 sudo=refused path="$noSudo" ;;
    esac

    fails="" lockHolder=""
    case "$aptFails" in
        no) ;;
        lock) holdLock "$state/dpkg/lock-frontend" 60 ;;
        lock\ *) holdLock "$state/lists/lock" "${aptFails#lock }" ;;
        *) fails="$aptFails" ;;
    esac

    output=$(env -i HOME="$work/home" PATH="$path:$system" VYX_CACHE_DIR="$cache" LANG=C.UTF-8 \
                 STANDIN_UID="$uid" STANDIN_SUDO="$sudo" STANDIN_STATE="$state" STANDIN_APT_FAILS="$fails" \
                 VYX_APT_LOCK_WAIT=8 bash "$projectRoot/scripts/setup.sh" $options </dev/null 2>&1)
    status=$?
    [ -z "$lockHolder" ] || { kill "$lockHolder" 2>/dev/null; wait "$lockHolder" 2>/dev/null; }

    calls=$(paste -sd ';' "$state/calls")
    problems=()
    [ "$status" = "$expectedExit" ] || problems+=("exit status $status, expected $expectedExit")
    [ "$calls" = "$expectedCalls" ] || problems+=("calls [$calls], expected [$expectedCalls]")
    grep -qF -- "$expectedText" <<<"$output" || problems+=("the output lacks '$expectedText'")
    if [ "$expectedExit" != 0 ] && grep -qF -- "$neverAfterFailure" <<<"$output"; then
        problems+=("set-up went on after the failure")
    fi
    if [ "$expectedExit" != 0 ] && ! grep -q '^\[setup\] error: ' <<<"$output"; then
        problems+=("no '[setup] error:' line says what went wrong")
    fi

    if [ "${#problems[@]}" -eq 0 ]; then
        printf 'ok    %s\n' "$name"
    else
        failures=$((failures + 1))
        printf 'FAIL  %s\n' "$name"
        printf '        %s\n' "${problems[@]}"
        printf '      output:\n'
        sed 's/^/        | /' <<<"$output"
    fi
done

if [ "$ran" -eq 0 ]; then
    echo "no case matched: $*" >&2
    exit 1
fi

printf '%d of %d cases failed\n' "$failures" "$ran"
[ "$failures" -eq 0 ]
