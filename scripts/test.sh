#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
setupOptions=(--for-tests)
source "$(dirname "$0")/common.sh"

configure -DVYX_DEVELOPER_CHECKS=ON
cmake --build "$buildDir" -j2
ctest --test-dir "$buildDir" --output-on-failure -j2 "$@"
