#!/usr/bin/env bash
# Builds everything and runs the whole test suite: first the optimised build with
# the developer checks, then the release packages (scripts/package.sh, built
# exactly as scripts/build.sh builds) with the tests that load the bundle as a
# host does (host, DAW, validator) run on what they hold, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer with bounded fuzzing of the
# readers, then the concurrency stress under ThreadSanitizer, then the Windows
# build, cross-built and tested under Wine in the Debian 13 root against the
# optimised build (scripts/windows.sh). Each configuration has its own build
# folder, and one that would run no test fails. Arguments go to ctest (for
# example -L editor); VYX_TEST_CONFIGS picks configurations (default
# "release package asan tsan windows").
setupOptions=(--for-tests)
source "$(dirname "$0")/common.sh"

configs="${VYX_TEST_CONFIGS:-release package asan tsan windows}"

# runConfig NAME BUILD_DIR "TARGETS" CTEST_ARGS... (no targets: build everything)
runConfig()
{
    local name="$1" dir="$2" targets="$3"
    shift 3
    printf '\n== %s ==\n' "$name"
    cmake --build "$dir" -j"$jobs" ${targets:+--target $targets}
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" "$@"
}

for config in $configs; do
    case "$config" in
        release)
            dir="${VYX_TEST_BUILD_DIR:-$projectRoot/build-tests}"
            configure "$dir" -DVYX_DEVELOPER_CHECKS=ON -DBUILD_TESTING=ON -DVYX_BUILD_BENCHMARKS=ON
            runConfig "optimised build with developer checks" "$dir" "" -LE package "$@"
            ;;
        package)
            # The packages of the committed sources, checked with the host tests of build-tests/.
            bash "$projectRoot/scripts/package.sh"
            dir="${VYX_TEST_BUILD_DIR:-$projectRoot/build-tests}"
            configure "$dir" -DVYX_DEVELOPER_CHECKS=ON -DBUILD_TESTING=ON -DVYX_BUILD_BENCHMARKS=ON
            runConfig "the release packages in dist/, as users get them" "$dir" "host_tests host_editor_tests daw_tests vyx_daw_crash_report qtractor_tests" -L package "$@"
            ;;
        asan)
            dir="$projectRoot/build-asan"
            configureAddressSanitizer "$dir"
            runConfig "AddressSanitizer, UndefinedBehaviorSanitizer and fuzzing" "$dir" "" -LE 'daw|bench' "$@"
            ;;
        tsan)
            dir="$projectRoot/build-tsan"
            configure "$dir" "${clang[@]}" -DVYX_SANITIZERS=thread -DVYX_DEVELOPER_CHECKS=ON -DBUILD_TESTING=ON
            runConfig "ThreadSanitizer: the concurrency stress" "$dir" "stress_tests" -L tsan "$@"
            ;;
        windows)
            # The Linux build it is compared with: the optimised one's bundle and vyx-host.
            dir="${VYX_TEST_BUILD_DIR:-$projectRoot/build-tests}"
            configure "$dir" -DVYX_DEVELOPER_CHECKS=ON -DBUILD_TESTING=ON -DVYX_BUILD_BENCHMARKS=ON
            cmake --build "$dir" -j"$jobs" --target VyxTremolo_VST3 vyx-host
            printf '\n== %s ==\n' "the Windows build under Wine (build-windows/)"
            VYX_LINUX_BUILD_DIR="$dir" bash "$projectRoot/scripts/windows.sh" --tests -- "$@"
            ;;
        *)
            echo "unknown test configuration: $config (known: release package asan tsan windows)" >&2
            exit 2
            ;;
    esac
done
