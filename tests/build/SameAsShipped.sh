#!/usr/bin/env bash
# The bundle the tests load is the bundle as it ships: configuring the tests and the benchmarks
# adds no definition, option or library to what builds it. Configures a scratch copy of BUILD_DIR
# with both turned off (every other setting as in BUILD_DIR) and compares the commands that would
# build the bundle in each (ninja -t commands: every compile, archive and link), with the build
# folders' own paths taken out. Needs a Ninja build folder.
#
#   bash tests/build/SameAsShipped.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
target=VyxTremolo_VST3

# Beside BUILD_DIR, so that paths relative to it are the same in both.
scratch="$(dirname "$build")/.$(basename "$build")-as-shipped"
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"

# Every cached setting of BUILD_DIR, moved to the scratch folder.
sed "s|$build|$scratch|g" "$build/CMakeCache.txt" >"$scratch/CMakeCache.txt"

if ! cmake -S "$source" -B "$scratch" -DBUILD_TESTING=OFF -DVYX_BUILD_BENCHMARKS=OFF >"$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log"
    echo "configuring without the tests failed"
    exit 1
fi

commands()
{
    ninja -C "$1" -t commands "$target" | sed "s|$1|BUILD_DIR|g" | LC_ALL=C sort
}

withTests=$(commands "$build")
withoutTests=$(commands "$scratch")

if [ "$withTests" != "$withoutTests" ]; then
    echo "The bundle is built differently when the tests are configured (< with, > without):"
    diff <(echo "$withTests") <(echo "$withoutTests") || true
    exit 1
fi

echo "the $(wc -l <<<"$withTests") commands that build the bundle are the same with and without the tests"
