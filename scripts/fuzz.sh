#!/usr/bin/env bash
# A long fuzzing campaign on the state readers and on vyx-host's audio file reading, for after a
# change to how state or audio files are read, or before a release (the tests fuzz each reader for
# a minute or less). Builds the fuzz targets in build-asan/
# as the tests do, then runs one libFuzzer process per core on each target in turn, until that
# target has run the given number of inputs, or for the given time. The corpus grows in a folder
# kept between campaigns. Prints, for each target, the executions, the coverage each process
# reached, the corpus size and the faults (inputs that crashed, leaked, hung or ran slowly), and
# fails if there was any; those inputs are kept beside the logs, ready to replay:
#   build-asan/tests/fuzz/fuzz_processor_state INPUT    (or fuzz_component_state, fuzz_audio_file)
#
#   bash scripts/fuzz.sh [--runs N] [--time SECONDS] [--corpus DIR] [--keep-corpus] [TARGET...]
#
# TARGET: processor_state, component_state or audio_file (every format the tool reads; "audio"
# names it too); default: the two state readers. --runs: executions per target
# (default 10000000: on two cores about an hour for processor_state, three for
# component_state). --time: seconds per target instead. --corpus: where the corpora live
# (default ~/.cache/vyx-tremolo/fuzz-corpus). --keep-corpus: afterwards, adds to the seeds in
# tests/fuzz/corpus/TARGET the fewest of the campaign's inputs that reach all it reached, so that
# the tests' bounded runs, and the next campaign, start from there.
set -euo pipefail

runs=10000000
seconds=""
keepCorpus=0
corpusRoot="${VYX_CACHE_DIR:-$HOME/.cache/vyx-tremolo}/fuzz-corpus"
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; seconds=""; shift 2 ;;
        --time) seconds="$2"; shift 2 ;;
        --corpus) corpusRoot="$2"; shift 2 ;;
        --keep-corpus) keepCorpus=1; shift ;;
        processor_state | component_state | audio_file) targets+=("$1"); shift ;;
        audio) targets+=(audio_file); shift ;;
        *) echo "usage: fuzz.sh [--runs N] [--time SECONDS] [--corpus DIR] [--keep-corpus] [processor_state] [component_state] [audio_file]" >&2; exit 2 ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(processor_state component_state)

setupOptions=(--for-tests)
source "$(dirname "$0")/common.sh"

buildDir="$projectRoot/build-asan"
configureAddressSanitizer "$buildDir" >/dev/null
cmake --build "$buildDir" -j"$jobs" --target "${targets[@]/#/fuzz_}"

results="$buildDir/fuzz-campaign/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$results"

# Smaller allocation records and quarantine: about 1.2 to 1.5 times the speed, and still exact
# about where a fault is. Inputs are capped at four times a real saved state, or for audio files
# at twice the largest seed. An input that runs for a minute (they take milliseconds) counts as a
# hang.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=2:quarantine_size_mb=16}"
limit=(-runs=$(((runs + jobs - 1) / jobs)))
length="$runs executions"
if [ -n "$seconds" ]; then
    limit=(-max_total_time="$seconds")
    length="$seconds s"
fi
options=(-reload=0 -timeout=60 -print_final_stats=1 "${limit[@]}")

summary=()
failed=0
for target in "${targets[@]}"; do
    corpus="$corpusRoot/$target"
    mkdir -p "$corpus"
    echo "== $target: $jobs processes, $length, corpus $corpus"

    maxLength=1024
    case "$target" in audio_*) maxLength=20000 ;; esac
    pids=()
    for ((worker = 1; worker <= jobs; ++worker)); do
        "$buildDir/tests/fuzz/fuzz_$target" "${options[@]}" -max_len=$maxLength -artifact_prefix="$results/$target-" \
            "$corpus" "$projectRoot/tests/fuzz/corpus/$target" >"$results/$target-$worker.log" 2>&1 </dev/null &
        pids+=($!)
    done

    status=0
    for pid in "${pids[@]}"; do
        wait "$pid" || status=1
    done

    executions=$(cat "$results/$target-"*.log | awk '/^stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }')
    # Each process's coverage once it had loaded the corpus, and at its end: a campaign run in
    # parts has settled when a part ends where it began.
    coverage=$(for log in "$results/$target-"*.log; do
                   start=$(grep 'INITED' "$log" | grep -o 'cov: [0-9]*' | head -n 1 | cut -d' ' -f2)
                   end=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
                   printf '%s>%s\n' "${start:-?}" "${end:-?}"
               done | paste -sd/)
    faults=$(find "$results" -name "$target-*" ! -name '*.log' | wc -l)
    size=$(find -L "$corpus" -type f | wc -l)
    if [ "$status" -ne 0 ] || [ "$faults" -ne 0 ]; then
        failed=1
    fi
    if [ "$keepCorpus" -eq 1 ] && [ "$failed" -eq 0 ]; then
        "$buildDir/tests/fuzz/fuzz_$target" -merge=1 -max_len=$maxLength "$projectRoot/tests/fuzz/corpus/$target" "$corpus" \
            >"$results/$target-merge.log" 2>&1 </dev/null || failed=1
    fi
    summary+=("$(printf '%-16s %12s %18s %8s %8s' "$target" "$executions" "${coverage:-?}" "$size" "$faults")")
done

echo
printf '%-16s %12s %18s %8s %8s\n' target executions "coverage (edges)" corpus faults
printf '%s\n' "${summary[@]}"
echo "logs: $results"
if [ "$failed" -ne 0 ]; then
    echo "a fuzz target crashed, leaked, hung or failed: see the logs and the inputs beside them" >&2
    exit 1
fi
