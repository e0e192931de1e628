#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Arguments go to ctest
# (for example -L editor).
setupOptions=(--for-tests)
source "$(dirname "$0")/common.sh"

testDir="${VYX_TEST_BUILD_DIR:-$projectRoot/build-tests}"
configure "$testDir" -DVYX_DEVELOPER_CHECKS=ON -DBUILD_TESTING=ON -DVYX_BUILD_BENCHMARKS=ON
cmake --build "$testDir" -j"$jobs"
ctest --test-dir "$testDir" --output-on-failure -j"$jobs" "$@"
