#!/usr/bin/env bash
# vyx-host.exe with names outside the ANSI code page, as a user's own folders have them: an input
# in C:\Users\Jürgen\Música, outputs there, the bundle in a folder with an accent, the same through
# \\.\C:\ and in a folder deeper than MAX_PATH, and what the tool prints of them, piped and on a
# console (a pseudo-terminal, which Wine gives a console of its own). Each row runs one command and
# names the text its output must hold and the file it must leave.
#   UnicodeNames.sh WINDOWS_HOST WINDOWS_BUNDLE      (WINEPREFIX set)
set -euo pipefail
export LC_ALL=C.UTF-8

host="$1" bundle="$2"
drive="$WINEPREFIX/drive_c"
music='C:\Users\Jürgen\Música'
plugins='C:\Users\root\Plug-ins ü'
# 5 folders of 60 characters: over 300 characters in all
deep="$music"
for i in 1 2 3 4 5; do
    deep+="\\Aufnahmen für später, Teil $i, mit Umlauten äöü und Akzenten éè"
done
# linux WINDOWS_PATH: the same file on this side (Wine's folder of C:\Users is users)
linux()
{
    local p="${1#\\\\.\\}"
    p="${p#C:\\}"
    p="${p/#Users\\/users\\}"
    printf '%s/%s' "$drive" "${p//\\//}"
}

rm -rf "$(linux "$music")" "$(linux "$plugins")"
mkdir -p "$(linux "$deep")" "$(linux "$plugins")"
cp -r "$bundle" "$(linux "$plugins")/VYX TREMOLO.vst3"
wine "$host" render "$bundle" --signal noise --seconds 0.2 'C:\noise.wav' >/dev/null
cp "$drive/noise.wav" "$(linux "$music")/日本 ü.wav"
cp "$drive/noise.wav" "$(linux "$deep")/Eingang ü.wav"
rm -f "$drive/noise.wav"
installed="$plugins\\VYX TREMOLO.vst3"

failed=0
# row NAME EXPECTED_TEXT FILE_LEFT|- [console] -- ARGUMENTS...
row()
{
    local name="$1" expected="$2" left="$3" output status=0
    shift 3
    local onConsole=0
    [ "$1" = console ] && { onConsole=1; shift; }
    shift # --
    [ "$left" = - ] || rm -f "$(linux "$left")"
    if [ "$onConsole" -eq 1 ]; then
        # script gives the program a terminal: Wine makes it a console, whose output code page
        # decides how the program's bytes reach the terminal. Wine's console draws the text with
        # cursor movements in between, taken out here (a move to the right stands for spaces), and
        # breaks lines at 80 columns.
        output=$(script -qec "$(printf '%q ' wine "$host" "$@") 2>&1" /dev/null \
                     | perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g') || status=$?
    else
        output=$(wine "$host" "$@" 2>&1) || status=$?
    fi
    output=$(tr -d '\r' <<<"$output")
    if [ "$expected" != "${expected#exit }" ]; then
        [ "$status" -ne 0 ] || { echo "FAIL: $name: exit 0, expected a failure"; failed=1; }
        expected="${expected#exit }"
    elif [ "$status" -ne 0 ]; then
        echo "FAIL: $name: exit $status"
        failed=1
    fi
    if ! grep -qF -- "$expected" <<<"$output"; then
        echo "FAIL: $name: the output lacks '$expected':"
        sed 's/^/    /' <<<"$output"
        failed=1
    elif [ "$left" != - ] && [ ! -s "$(linux "$left")" ]; then
        echo "FAIL: $name: no $left"
        failed=1
    else
        echo "ok: $name"
    fi
}

row "an input named in Japanese and with an accent" "input:  $music\\日本 ü.wav" "$music\\out.wav" \
    -- render "$bundle" "$music\\日本 ü.wav" "$music\\out.wav"
row "an output named with an accent" "wrote $music\\ü.wav" "$music\\ü.wav" \
    -- render "$bundle" --signal sine:440 --seconds 0.2 "$music\\ü.wav"
row "the bundle in a folder with an accent" '"name": "VYX TREMOLO"' - \
    -- info "$installed"
row "a render through that bundle" "wrote $music\\über.wav" "$music\\über.wav" \
    -- render "$installed" "$music\\日本 ü.wav" "$music\\über.wav" --program Choppy
row "a missing input, named in the message" "exit $music\\fehlt ü.wav" - \
    -- render "$bundle" "$music\\fehlt ü.wav" "$music\\out.wav"
row "an input and output through \\\\.\\C:\\" "wrote \\\\.\\$music\\punkt ü.wav" "\\\\.\\$music\\punkt ü.wav" \
    -- render "$bundle" "\\\\.\\$music\\日本 ü.wav" "\\\\.\\$music\\punkt ü.wav"
row "an input and output deeper than MAX_PATH (${#deep} characters)" "wrote $deep\\Ausgang ü.wav" "$deep\\Ausgang ü.wav" \
    -- render "$bundle" "$deep\\Eingang ü.wav" "$deep\\Ausgang ü.wav"
# The formats written and read through libsndfile, whose own file opening takes a name in the
# ANSI code page (UTF-8 by the tool's manifest), and FLAC, through the framework's streams.
row "an Opus output named in Japanese, deeper than MAX_PATH" "wrote $deep\\日本 ü.opus" "$deep\\日本 ü.opus" \
    -- render "$bundle" --signal noise --seconds 0.2 --sample-rate 48000 "$deep\\日本 ü.opus"
row "that Opus file as the input" "input:  $deep\\日本 ü.opus" "$music\\aus opus.wav" \
    -- render "$bundle" "$deep\\日本 ü.opus" "$music\\aus opus.wav"
row "an Ogg Vorbis output named with an accent" "wrote $music\\ü.ogg" "$music\\ü.ogg" \
    -- render "$bundle" "$music\\日本 ü.wav" "$music\\ü.ogg"
row "a FLAC output named with an accent, through \\\\.\\C:\\" "wrote \\\\.\\$music\\ü.flac" "\\\\.\\$music\\ü.flac" \
    -- render "$bundle" "$music\\ü.ogg" "\\\\.\\$music\\ü.flac"
row "the names on a console" 'Jürgen\Música\ü.wav (' "$music\\ü.wav" \
    console -- render "$bundle" --signal noise --seconds 0.2 "$music\\ü.wav"
row "an error on a console" 'exit C:\Users\Jürgen\Música\' - \
    console -- render "$bundle" "$music\\fehlt ü.wav" "$music\\out.wav"

rm -rf "$(linux "$music")" "$drive/users/Jürgen" "$(linux "$plugins")"
exit "$failed"
