#!/usr/bin/env bash
# Renders through the Linux build and through the Windows build (under Wine) and fails unless both
# write the same bytes and report the same state and levels.
#   SameAsLinux.sh LINUX_HOST LINUX_BUNDLE WINDOWS_HOST WINDOWS_BUNDLE WORK_DIR MODE RENDER_ARGS...
# MODE is one of
#   info              both print what a host sees of their bundle (no RENDER_ARGS): the same JSON;
#   render            both render with RENDER_ARGS;
#   state-to-windows  the Linux build renders with RENDER_ARGS and saves its state, which the
#                     Windows build loads and renders with, given nothing else;
#   state-to-linux    the same the other way round.
# RENDER_ARGS name the output as OUT.wav (or OUT.flac, OUT.aif: any format the tool writes), which
# each side replaces with its own file.
#
# A generated sine is made once, by the Linux build (through the host's bypass, which passes it
# unchanged), and both builds render that file: vyx-host computes the sine with the C library's
# sin, and MinGW's differs from glibc's in the last bits where the sine crosses zero (about 1e-16
# there), so the two builds would be given different inputs. Noise and impulses are the same.
set -euo pipefail

linuxHost="$1" linuxBundle="$2" windowsHost="$3" windowsBundle="$4" work="$5" mode="$6"
shift 6
rm -rf "$work" && mkdir -p "$work"

args=()
signal=()
extension=wav
while [ $# -gt 0 ]; do
    case "$1" in
        --signal | --seconds | --sample-rate) signal+=("$1" "$2"); shift 2 ;;
        OUT.*) extension="${1#OUT.}"; args+=("$1"); shift ;;
        *) args+=("$1"); shift ;;
    esac
done
case "${signal[*]-}" in
    *sine:*)
        "$linuxHost" render "$linuxBundle" "${signal[@]}" --host-bypass "$work/sine.wav" >/dev/null
        set -- "$work/sine.wav" "${args[@]}"
        ;;
    *) set -- ${signal[@]+"${signal[@]}"} "${args[@]}" ;;
esac

# render SIDE TAG ARGS...: one render into $work/TAG.EXTENSION, its report into $work/TAG.txt
render()
{
    local side="$1" tag="$2" arg
    shift 2
    local args=()
    for arg in "$@"; do
        args+=("${arg/#OUT.$extension/$work/$tag.$extension}")
    done
    if [ "$side" = linux ]; then
        "$linuxHost" render "$linuxBundle" "${args[@]}" >"$work/$tag.txt"
    else
        wine "$windowsHost" render "$windowsBundle" "${args[@]}" >"$work/$tag.txt"
    fi
}

# The lines that must agree: the state and the levels (the others name each side's own paths).
report()
{
    grep -E '^(state|input peak|output peak|input RMS|output RMS):' "$1" | tr -d '\r'
}

case "$mode" in
    info)
        # Line ends aside (the framework's JSON writer ends lines with CR LF; Wine's console
        # may add its own), the texts must be the same.
        "$linuxHost" info "$linuxBundle" | tr -d '\r' >"$work/linux.json"
        wine "$windowsHost" info "$windowsBundle" | tr -d '\r' >"$work/windows.json"
        if ! diff "$work/linux.json" "$work/windows.json"; then
            echo "FAIL: a host sees the two bundles differently (< Linux, > Windows)" >&2
            exit 1
        fi
        echo "the same $(wc -l <"$work/linux.json") lines of info"
        exit 0
        ;;
    render)
        render linux linux "$@"
        render windows windows "$@"
        ;;
    state-to-windows | state-to-linux)
        from=linux to=windows
        [ "$mode" = state-to-linux ] && from=windows to=linux
        # The settings go to the side that saves; the other is given only the state and the input.
        render "$from" "$from" "$@" --save-state "$work/saved.state"
        rest=()
        while [ $# -gt 0 ]; do
            case "$1" in
                --set | --program) shift 2 ;;
                *) rest+=("$1"); shift ;;
            esac
        done
        render "$to" "$to" "${rest[@]}" --load-state "$work/saved.state"
        ;;
    *)
        echo "unknown mode $mode" >&2
        exit 2
        ;;
esac

if ! diff <(report "$work/linux.txt") <(report "$work/windows.txt"); then
    echo "FAIL: the two builds report different states or levels (< Linux, > Windows)" >&2
    exit 1
fi
if ! cmp -s "$work/linux.$extension" "$work/windows.$extension"; then
    # The encoders name their versions in the files they write (Debian 12's in the Linux build,
    # Debian 13's in the Windows one), and an Ogg stream's serial number is random: FLAC, Vorbis
    # and Opus files must hold the same samples, as the Linux build reads them.
    case "$extension" in
        flac | ogg | opus) ;;
        *) cmp "$work/linux.$extension" "$work/windows.$extension" >&2; echo "FAIL: the two builds wrote different files" >&2; exit 1 ;;
    esac
    for side in linux windows; do
        "$linuxHost" render "$linuxBundle" "$work/$side.$extension" --host-bypass "$work/$side-samples.wav" >/dev/null
    done
    if ! cmp "$work/linux-samples.wav" "$work/windows-samples.wav"; then
        echo "FAIL: the two builds wrote $extension files of different samples" >&2
        exit 1
    fi
fi
echo "same state, levels and $(stat -c %s "$work/linux.$extension") bytes of output: $(report "$work/linux.txt" | head -n 1)"
