#!/usr/bin/env bash
# Checks that a release is reproducible: makes the packages of HEAD twice with scripts/package.sh,
# in build-package/ (VYX_PACKAGE_BUILD_DIR) and then in a folder of another name and depth, and
# fails unless both runs write the same SHA256SUMS, every file in dist/ bit for bit the same. The
# second run's dist/ is the one left. It costs two package.sh runs: 3 minutes on three cores with
# the compiler cache warm (the second folder's compiles come from it too), far more from cold.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
log() { printf '[reproducible] %s\n' "$*"; }

first="${VYX_PACKAGE_BUILD_DIR:-$here/build-package}"
second="$first-elsewhere/again"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

log "first build, in $first"
VYX_PACKAGE_BUILD_DIR="$first" bash "$here/scripts/package.sh" >"$work/first.log" 2>&1 \
    || { tail -n 30 "$work/first.log" >&2; exit 1; }
cp "$here/dist/SHA256SUMS" "$work/SHA256SUMS.first"
log "second build, in $second"
rm -rf "$second"
VYX_PACKAGE_BUILD_DIR="$second" bash "$here/scripts/package.sh" >"$work/second.log" 2>&1 \
    || { tail -n 30 "$work/second.log" >&2; exit 1; }
if ! diff "$work/SHA256SUMS.first" "$here/dist/SHA256SUMS"; then
    log "FAIL: the two builds of $(git -C "$here" rev-parse --short HEAD) differ (< first, > second)"
    exit 1
fi
log "the same $(wc -l <"$here/dist/SHA256SUMS") files from both builds"
