#!/usr/bin/env bash
# vyx-host.exe under Wine keeps the user's files as the Linux build does: an output that is the
# input (by another spelling too) or that is read-only is refused before anything is written, a
# missing input exits with 3 on one line, an input another program holds is refused on one line,
# and a render leaves no temporary file beside its output.
#   KeepsFiles.sh WINDOWS_HOST WINDOWS_BUNDLE WORK_DIR HOLD_FILE_PROGRAM
set -euo pipefail

host="$1" bundle="$2" work="$3" holdFile="$4"
rm -rf "$work" && mkdir -p "$work/d"
cd "$work"
wine "$host" render "$bundle" --signal noise --seconds 0.2 src.wav >/dev/null

failures=0
# check EXIT_CODE MESSAGE SETUP ARGS...: SETUP runs in a shell first; every file of the folder but
# the output of a successful render must keep its bytes, and nothing may be added but that output.
check()
{
    local expected="$1" message="$2" setup="$3"
    shift 3
    [ -n "${held:-}" ] || { rm -rf d && mkdir d && cp src.wav d/a.wav; }
    (cd d && eval "$setup")
    local before after code=0
    before="$(cd d && sha256sum -- * | sort)"
    output="$( (cd d && wine "$host" render "$bundle" "$@") 2>&1)" || code=$?
    after="$(cd d && sha256sum -- * | sort)"

    local ok=1
    [ "$code" -eq "$expected" ] || ok=0
    grep -qF -- "$message" <<<"$output" || ok=0
    # A refusal is one line (Windows' own messages end with a line break).
    if [ "$expected" -ne 0 ] && [ "$(grep -c . <<<"$output")" -ne 1 ]; then ok=0; fi
    if [ "$expected" -eq 0 ] && [ "$(head -c 4 d/out.wav)" != RIFF ]; then ok=0; fi

    if [ "$ok" -eq 0 ]; then
        echo "FAILED: render $* (after: $setup): exit $code, expected $expected and \"$message\":" >&2
        echo "$output" >&2
        failures=$((failures + 1))
    fi

    if [ "$expected" -ne 0 ] && [ "$before" != "$after" ]; then
        echo "FAILED: render $*: the files changed:" >&2
        diff <(echo "$before") <(echo "$after") >&2 || true
        failures=$((failures + 1))
    fi

    if ls -A d | grep -q partial; then
        echo "FAILED: render $*: a temporary file was left: $(ls -A d)" >&2
        failures=$((failures + 1))
    fi
}

check 4 "it is the input" ":" a.wav a.wav
check 4 "it is the input" ":" a.wav 'Z:'"$work"'/d/a.wav'
check 4 "it is the input" ":" a.wav ../d/a.wav
check 4 "Permission denied" "cp a.wav keep.wav && chmod 444 keep.wav" a.wav keep.wav
check 3 "cannot read audio file (no such file)" ":" missing.wav out.wav
check 0 "wrote" "echo earlier > out.wav" a.wav out.wav

# An input that another program holds open with no sharing (one recording into it): Windows'
# message for it ("The process cannot access the file because it is being used by another
# process.") ends with a line break, which the refusal must not carry into its one line.
holdAndCheck()
{
    rm -rf d && mkdir d && cp src.wav d/a.wav
    wine "$holdFile" 'd\a.wav' released >hold.log 2>&1 &
    local holder=$! i
    for ((i = 0; i < 200; i++)); do grep -q held hold.log && break; sleep 0.1; done
    grep -q held hold.log || { echo "FAILED: the file could not be held: $(cat hold.log)" >&2; failures=$((failures + 1)); }
    held=1 check "$@"
    touch released
    wait "$holder" || true
    rm -f released
}
holdAndCheck 4 "a.wav" ":" a.wav out.wav

echo "$((7 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
