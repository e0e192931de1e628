#!/usr/bin/env bash
# A root of a newer Debian in which the tests can run that release's VST3 hosts on this Debian 12
# machine, whose own Ardour is 7: Debian 13 (trixie) with Ardour 8 and Qtractor 1.5.4 and the
# Windows build's tools, or Debian testing (forky) with Ardour 9 and Qtractor 1.6.4.
#
#   bash scripts/hostroot.sh [--release trixie|forky] ensure
#       Builds the root if it is missing or its package list changed: debootstrap (minbase) from
#       the archive this machine's apt uses, then the hosts and what runs them headless. It is
#       built in a temporary folder and moved into place only when complete; safe to run again.
#       Prints the versions of the root's hosts.
#   bash scripts/hostroot.sh [--release R] run [--bind DIR]... [--home DIR] -- COMMAND...
#       Runs COMMAND in the root with /proc, /sys, /dev, a fresh /dev/shm and /tmp, and each DIR
#       at the same path. --home DIR is bound too and becomes HOME (default: a fresh /tmp/home).
#       Runs as the calling user (through sudo) or root. The exit status is COMMAND's.
#   bash scripts/hostroot.sh [--release R] path | versions | stamp
#       Prints the root's folder, or the versions of its hosts (both fail when it is not built),
#       or the package list a built root is stamped with.
#
# The release is trixie unless --release names another. Every run has its own mount and PID
# namespace (unshare): its mounts are never seen on the host nor by another run, and they go, with
# every process the command left, when the run ends, even when it is killed. Root (or sudo) is
# needed; the roots live under ~/.cache/vyx-tremolo (VYX_CACHE_DIR).
set -euo pipefail

self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
release=trixie
if [ "${1:-}" = --release ]; then
    release="${2:-}"
    shift 2 || true
fi
cacheRoot="${VYX_CACHE_DIR:-$HOME/.cache/vyx-tremolo}"
hostRoot="$cacheRoot/hostroot-$release"
stampFile="$hostRoot/.vyx-hostroot" # the package list the root was built with
lockFile="$cacheRoot/hostroot-$release.lock"
buildLog="$cacheRoot/hostroot-$release.log"

log() { printf '[hostroot] %s\n' "$*"; }
die() { printf '[hostroot] error: %s\n' "$*" >&2; exit 1; }

# What goes into a root besides minbase, without recommended packages: the hosts, the virtual
# screen and the keyboard and mouse driver for the GUI tests, and JACK (Ardour also has its own
# "None (Dummy)" backend). Qt 6 shows windows on X only with libxcb-cursor0, which nothing
# depends on.
hostPackages=(ardour qtractor xvfb xauth xdotool jackd2 libxcb-cursor0)
case "$release" in
    trixie)
        title="Debian 13"
        # Then the Windows build: MinGW-w64's g++ (POSIX threads) and clang with lld, the native
        # compiler and build tools, Wine to run what it makes, and NSIS for the installer; and what
        # its tests use there: Python (pictures, fonts, version information) and the DejaVu fonts.
        packages=("${hostPackages[@]}"
                  g++-mingw-w64-x86-64-posix clang-19 lld-19 g++ make cmake ninja-build ccache pkg-config
                  wine wine64 nsis python3 fonts-dejavu-core)
        # debootstrap's script for the release, and what apt in the root is told besides.
        script=""
        aptSettings=""
        stamp="trixie minbase: ${packages[*]}"
        ;;
    forky)
        # Only the hosts: testing has neither the clang nor the Wine the Windows build uses.
        title="Debian testing"
        packages=("${hostPackages[@]}")
        # Debian 12's debootstrap has no script of its own for forky; sid's builds any testing.
        # Testing's Release files are valid for a week only and the archive this machine uses may
        # be older than that: apt in the root does not check the date.
        script=/usr/share/debootstrap/scripts/sid
        aptSettings='Acquire::Check-Valid-Until "false";'
        stamp="forky minbase (sid's script, no Valid-Until): ${packages[*]}"
        ;;
    *) die "unknown release '$release' (known: trixie, forky)" ;;
esac

# The hosts' versions in the root, read from its package database (no root needed).
versions()
{
    dpkg-query --admindir="$hostRoot/var/lib/dpkg" -W -f='${Package} ${Version}, ' ardour qtractor jackd2 2>/dev/null | sed 's/, $//'
}

#==============================================================================
# Everything here needs root: as root directly, otherwise again through sudo when it may be used
# (at a terminal, where it can ask for a password, or without one). Anyone else is told what to
# run. sudo keeps the caller's ids in SUDO_UID and SUDO_GID, which `run` switches back to.
needRoot()
{
    [ "$(id -u)" -eq 0 ] && return 0
    if command -v sudo >/dev/null 2>&1 && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
        exec sudo env VYX_CACHE_DIR="$cacheRoot" bash "$self" --release "$release" "$@"
    fi
    die "this needs root (debootstrap, chroot and mounts). Run:
  sudo env VYX_CACHE_DIR=$cacheRoot bash $self --release $release $*"
}

# The archive's URI, from this machine's own apt configuration.
source "$(dirname "$self")/debian-archive.sh"

#==============================================================================
# unshare makes a new namespace's mounts private from "/" down, so that nothing mounted in it is
# seen outside. Inside a chroot (a build machine's own, say) "/" is no mount point and that
# fails: there the namespace keeps the propagation the chroot was given.
propagation=private
mountpoint -q / || propagation=unchanged

# mountAll ROOT BIND...: the mounts of a run (or of the install step), each recorded in `mounts`
# so that unmountAll takes them down in reverse order, lazily when busy. It is called only inside
# a private mount namespace, where all of them would go anyway when the namespace ends: unmounting
# here just makes the end orderly.
mounts=()
mountAll()
{
    local root="$1" dir
    shift
    mount -t proc proc "$root/proc"; mounts+=("$root/proc")
    mount -t sysfs sysfs "$root/sys"; mounts+=("$root/sys")
    mount --rbind /dev "$root/dev"; mounts+=("$root/dev") # with the host's /dev/pts
    mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$root/dev/shm"; mounts+=("$root/dev/shm")
    mount -t tmpfs -o nosuid,nodev,mode=1777 tmp "$root/tmp"; mounts+=("$root/tmp")
    for dir in "$@"; do
        mkdir -p "$root$dir" # under /tmp in the run's tmpfs; elsewhere it stays in the root, empty
        mount --bind "$dir" "$root$dir"; mounts+=("$root$dir")
    done
}

unmountAll()
{
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" 2>/dev/null || true
    done
    mounts=()
}

#==============================================================================
# ensure: build the root unless it is there with this package list.
build=""
ensure()
{
    local wanted="$stamp"
    ready() { [ "$(cat "$stampFile" 2>/dev/null)" = "$wanted" ] && log "ready: $hostRoot ($(versions))"; }
    ready && return 0
    needRoot ensure
    mkdir -p "$cacheRoot"
    exec 9>"$lockFile"
    flock 9 # one build at a time, and none while a run uses the root
    ready && return 0

    # What a killed build left. Nothing is ever mounted there on the host's side: every mount of
    # a build is made in a namespace of its own.
    local old
    for old in "$hostRoot".build.* "$hostRoot".old.*; do
        [ -e "$old" ] || continue
        findmnt -rn -o TARGET | grep -qF "$old" && die "$old has mounts; unmount them and remove it"
        rm -rf "$old"
    done

    command -v debootstrap >/dev/null 2>&1 || {
        log "installing debootstrap"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
    }
    build=$(mktemp -d "$hostRoot.build.XXXXXX")
    chmod 755 "$build"
    trap 'rm -rf "$build"' EXIT

    log "building a $title ($release) root with ${packages[*]} (a few minutes; the log is in $buildLog)"
    local start=$SECONDS
    # At low priority, so that a build or a test running beside it is hardly slowed.
    if ! nice -n 19 unshare --mount --propagation "$propagation" --kill-child bash "$self" --release "$release" __build "$build" >"$buildLog" 2>&1; then
        tail -n 20 "$buildLog" >&2
        die "building the root failed (all of its output is in $buildLog)"
    fi
    printf '%s\n' "$wanted" >"$build/.vyx-hostroot"

    # Into place: the old root (of another package list) is moved aside first, then removed.
    [ -e "$hostRoot" ] && mv "$hostRoot" "$(mktemp -u "$hostRoot.old.XXXXXX")"
    mv "$build" "$hostRoot"
    trap - EXIT
    rm -rf "$hostRoot".old.*
    log "ready after $((SECONDS - start)) s: $hostRoot ($(du -sh "$hostRoot" | cut -f1); $(versions))"
}

# __build DIR: the build itself, in a private mount namespace (debootstrap mounts too).
buildInside()
{
    local root="$1" mirror
    mirror=$(debianMirror)
    [ -n "$mirror" ] || die "could not find the Debian archive in this machine's apt sources"
    debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
        --components=main "$release" "$root" "$mirror" $script
    # No service starts in the root, and apt reaches the archive with the host's name service.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    [ -z "$aptSettings" ] || printf '%s\n' "$aptSettings" >"$root/etc/apt/apt.conf.d/99vyx-hostroot"

    trap unmountAll EXIT
    mountAll "$root"
    chroot "$root" apt-get update
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
    chroot "$root" apt-get clean
}

#==============================================================================
# run: the command in the root, in new mount and PID namespaces. unshare's own process ignores
# TERM and INT while it waits, so they are passed on to its child, the namespace's first
# process, which ends the command and unmounts; when that process ends, the kernel ends all that
# is left in the namespace, and its mounts go with it, even when the run is killed with KILL.
run()
{
    needRoot run "$@"
    local binds=() home=/tmp/home
    while [ $# -gt 0 ]; do
        case "$1" in
            --bind) [ -d "${2:-}" ] || die "--bind needs an existing folder"; binds+=("$(realpath "$2")"); shift 2 ;;
            --home) [ -d "${2:-}" ] || die "--home needs an existing folder"; home=$(realpath "$2"); binds+=("$home"); shift 2 ;;
            --) shift; break ;;
            *) die "unknown option $1 (usage: run [--bind DIR]... [--home DIR] -- COMMAND...)" ;;
        esac
    done
    [ $# -gt 0 ] || die "no command given (usage: run [--bind DIR]... [--home DIR] -- COMMAND...)"
    [ -f "$stampFile" ] || die "the root is not built: run 'bash $self --release $release ensure'"

    mkdir -p "$cacheRoot"
    exec 9>>"$lockFile"
    flock -s 9 # runs share the root; a rebuild waits for them

    # setpriv: when this script is killed, even with KILL, so is unshare, and with it the run.
    setpriv --pdeathsig KILL unshare --mount --pid --fork --propagation "$propagation" --kill-child \
        bash "$self" --release "$release" __inside "$home" "$PWD" "${binds[@]}" -- "$@" &
    local namespace=$! status=0
    trap 'pkill -TERM -P "$namespace" 2>/dev/null || true' TERM INT HUP
    wait "$namespace" || status=$?
    while kill -0 "$namespace" 2>/dev/null; do # wait returned for a signal: wait for the end
        status=0
        wait "$namespace" || status=$?
    done
    exit "$status"
}

# __inside HOME CWD BIND... -- COMMAND...: the first process of the run's namespaces.
command=""
ended()
{
    [ -n "$command" ] && kill -TERM "$command" 2>/dev/null && sleep 0.5
    unmountAll
}
runInside()
{
    local home="$1" cwd="$2" binds=()
    shift 2
    while [ "$1" != -- ]; do binds+=("$1"); shift; done
    shift

    trap ended EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT HUP

    mountAll "$hostRoot" "${binds[@]}"
    local uid="${SUDO_UID:-0}" gid="${SUDO_GID:-0}"
    [ -d "$hostRoot$home" ] || install -d -o "$uid" -g "$gid" "$hostRoot$home"
    ulimit -l unlimited 2>/dev/null || true # Ardour warns when it may not lock its memory; not all machines allow it

    # shellcheck disable=SC2016 # the command's own shell expands them
    chroot --userspec="$uid:$gid" --groups="$gid" "$hostRoot" /usr/bin/env -i HOME="$home" \
        USER="$(id -nu "$uid" 2>/dev/null || echo "$uid")" LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin \
        /bin/sh -c 'cd "$1" 2>/dev/null || cd "$HOME"; shift; exec "$@"' sh "$cwd" "$@" &
    command=$!
    local status=0
    wait "$command" || status=$?
    command=""
    exit "$status"
}

#==============================================================================
case "${1:-}" in
    ensure) ensure ;;
    run) shift; run "$@" ;;
    path) [ -f "$stampFile" ] || die "the root is not built: run 'bash $self --release $release ensure'"; printf '%s\n' "$hostRoot" ;;
    versions) [ -f "$stampFile" ] || die "the root is not built: run 'bash $self --release $release ensure'"; versions; echo ;;
    stamp) printf '%s\n' "$stamp" ;;
    __build) buildInside "$2" ;;
    __inside) shift; runInside "$@" ;;
    *) die "usage: hostroot.sh [--release trixie|forky] ensure | run [--bind DIR]... [--home DIR] -- COMMAND... | path | versions | stamp" ;;
esac
