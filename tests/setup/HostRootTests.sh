#!/usr/bin/env bash
# Checks what scripts/hostroot.sh promises about its runs: the command's exit status comes back,
# a bound folder is shared both ways, two runs at once keep apart, and once a run has ended (with
# a failure, or killed with TERM) nothing of it is left: no mount of the root seen on the host,
# no process inside the root. A run is in the release's own root, with its hosts, and apt there
# is set up as the release needs. Skips (exit 77) when the root is not built.
#
#   bash tests/setup/HostRootTests.sh [trixie|forky]
set -uo pipefail

projectRoot=$(cd "$(dirname "$0")/../.." && pwd)
release="${1:-trixie}"
hostroot=(bash "$projectRoot/scripts/hostroot.sh" --release "$release")

if ! root=$("${hostroot[@]}" path 2>/dev/null); then
    echo "skipped: the $release root is not built (bash scripts/hostroot.sh --release $release ensure)"
    exit 77
fi
if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "skipped: runs in the root need root or sudo without a password"
    exit 77
fi
echo "the $release root: $root ($("${hostroot[@]}" versions))"

# What is in each root: its Ardour's folder, and apt's setting for the release's Release files
# (testing's expire within a week, sooner than the archive a machine uses may be updated).
case "$release" in
    trixie) ardourFolder=/usr/lib/ardour8 validUntilSetting="" ;;
    forky) ardourFolder=/usr/lib/ardour9 validUntilSetting='Acquire::Check-Valid-Until "false";' ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/vyx-hostroot-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() # NAME CONDITION...
{
    local name="$1"
    shift
    if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else failed=$((failed + 1)); echo "FAILED: $name"; fi
}

# Mounts of the root the host sees, and processes of this script's runs whose root is the root.
# Each run has its home in this script's folder, which its processes name in their arguments or
# environment: runs of others (tests of the hosts beside this one) are not counted.
leftovers()
{
    findmnt -rn -o TARGET | grep -F "$root"
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
        cat "$p/cmdline" "$p/environ" 2>/dev/null | grep -qaF "$work" && echo "process ${p#/proc/}"
    done
    return 0
}
nothingLeft() { [ -z "$(leftovers)" ]; }

#==============================================================================
mkdir -p "$work/home"
timeout 60 "${hostroot[@]}" run --home "$work/home" -- sh -c 'exit 3'
check "a failing command's status comes back" [ $? -eq 3 ]
check "nothing is left after a failing command" nothingLeft

# A long run A, holding its bound folder; while it runs, a second run B binds another.
mkdir -p "$work/a" "$work/b"
"${hostroot[@]}" run --bind "$work/a" --home "$work/home" -- sh -c "echo running >'$work/a/marker'; exec sleep 120" &
runA=$!
for _ in $(seq 50); do [ -f "$work/a/marker" ] && break; sleep 0.2; done
inProgressUnseen() { [ -f "$work/a/marker" ] && ! findmnt -rn -o TARGET | grep -qF "$root"; }
check "a run in progress mounts nothing the host sees" inProgressUnseen

timeout 60 "${hostroot[@]}" run --bind "$work/b" --home "$work/home" -- \
    sh -c "[ -d $ardourFolder ] && [ ! -e '$work/a/marker' ] && echo written >'$work/b/inside'"
check "a second run at once sees its own bound folder only, and writes through it" \
    [ "$(cat "$work/b/inside" 2>/dev/null)" = written ]

kill -TERM "$runA"
status=0
timeout 20 tail --pid="$runA" -f /dev/null && wait "$runA" || status=$?
check "a run killed with TERM ends, with TERM's status" [ "$status" -eq 143 ]
check "nothing is left after a run killed with TERM" nothingLeft

validUntil=$(timeout 60 "${hostroot[@]}" run --home "$work/home" -- apt-config dump Acquire::Check-Valid-Until)
check "apt in the root has its setting for the dates of Release files: '$validUntilSetting'" [ "$validUntil" = "$validUntilSetting" ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
