#!/usr/bin/env bash
# This project's fixes to the framework, for set-up, the build's check of the JUCE tree and the
# set-up tests alike. patches/juce-VERSION/series lists the patches for one JUCE version in the
# order they apply, patches/windows/juce-VERSION/series those that the Windows build's copy of
# the tree takes on top (blank lines and lines from '#' left out). The version is the tree's own,
# from its CMakeLists.txt.
#
#   framework-patches.sh version TREE            the tree's JUCE version
#   framework-patches.sh list TREE [--windows]   the patches, in order, one path a line
#                                                (--windows-only: the Windows series alone)
#   framework-patches.sh stamp TREE [--windows]  the stamp of a tree patched so: each patch's
#                                                hash and name (below patches/), in order
#   framework-patches.sh files TREE [--windows]  the series and the patches, which the stamp
#                                                depends on
#
# It fails, saying so, for a version with no series.
set -euo pipefail

patchesRoot=$(cd "$(dirname "${BASH_SOURCE[0]}")/../patches" && pwd)

fail() { printf '%s\n' "$*" >&2; exit 1; }

[ "$#" -ge 2 ] || fail "usage: framework-patches.sh version|list|stamp|files TREE [--windows]"
command="$1"
tree="$2"
series=linux
case "${3:-}" in
    "") ;;
    --windows) series=both ;;
    --windows-only) series=windows ;;
    *) fail "unknown option $3 (known: --windows, --windows-only)" ;;
esac

version=$(sed -n 's/^project *( *JUCE  *VERSION  *\([0-9][0-9.]*\).*/\1/p' "$tree/CMakeLists.txt" 2>/dev/null | head -n 1)
[ -n "$version" ] || fail "$tree is not a JUCE source tree (its CMakeLists.txt names no JUCE version)"

# seriesDirs: below patches/, the folders of the series that apply, in order.
case "$series" in
    linux) seriesDirs=("juce-$version") ;;
    both) seriesDirs=("juce-$version" "windows/juce-$version") ;;
    windows) seriesDirs=("windows/juce-$version") ;;
esac

for dir in "${seriesDirs[@]}"; do
    if [ ! -f "$patchesRoot/$dir/series" ]; then
        known=$(cd "$patchesRoot" && ls -d juce-*/ 2>/dev/null | sed 's|^juce-||; s|/$||' | paste -sd ' ')
        fail "JUCE $version has no series of this project's patches (patches/$dir/series); they are made for JUCE ${known:-(none)} only"
    fi
done

# names: every patch, below patches/, in order.
names()
{
    local dir line
    for dir in "${seriesDirs[@]}"; do
        while IFS= read -r line || [ -n "$line" ]; do
            line="${line%%#*}"
            line="${line//[[:space:]]/}"
            [ -n "$line" ] || continue
            [ -f "$patchesRoot/$dir/$line" ] || fail "patches/$dir/series names $line, which is not there"
            printf '%s\n' "$dir/$line"
        done <"$patchesRoot/$dir/series"
    done
}

case "$command" in
    version) printf '%s\n' "$version" ;;
    list) names | sed "s|^|$patchesRoot/|" ;;
    stamp)
        names | while IFS= read -r name; do
            printf '%s %s\n' "$(sha256sum "$patchesRoot/$name" | cut -d' ' -f1)" "$name"
        done ;;
    files)
        printf "$patchesRoot/%s/series\n" "${seriesDirs[@]}"
        names | sed "s|^|$patchesRoot/|" ;;
    *) fail "unknown command $command (known: version, list, stamp, files)" ;;
esac
