#!/usr/bin/env bash
# The shipped binaries, read as the dynamic loader of another distribution would read them: each
# needs only libraries every current desktop has under that name, glibc 2.34 at most (RHEL 9) and
# zlib 1.2.11 at most (RHEL 8),
# the plug-in shows a host nothing but the VST3 entry points (no C++ runtime, none of its own
# code), and each is stripped with its debug symbols in the debug archive, found by build ID.
# The .deb and the .rpm carry the same binaries as the tarball.
#
#   bash tests/package/CheckBinaries.sh UNPACKED VERSION     (UNPACKED: what Unpack.sh made)
set -uo pipefail

unpacked="$1" version="$2"
release="$unpacked/tarball/vyx-tremolo-$version-linux-x86_64"
debugRoot="$unpacked/debug/vyx-tremolo-$version-linux-x86_64-debug"
plugin="VYX TREMOLO.vst3/Contents/x86_64-linux/VYX TREMOLO.so"

newestGlibc=2.34
newestZlib=1.2.11
# The C library family, and what every desktop has under the same name.
everywhere="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2 libfreetype.so.6 libfontconfig.so.1 libz.so.1"
# What the linker defines in every executable.
executableMarks="_IO_stdin_used __bss_start _edata _end"

# name | path in the tarball | path in the .deb and the .rpm | libraries it may need | the only
# symbols it may export | a symbol its debug file must name
binaries=(
    "plug-in|$plugin|usr/lib/vst3/$plugin|$everywhere|GetPluginFactory ModuleEntry ModuleExit|_ZN3vyx3dsp13TremoloEngine7processEPKPfii"
    "vyx-host|vyx-host|usr/bin/vyx-host|$everywhere libX11.so.6|$executableMarks|main"
)

failures=0
fail()
{
    failures=$((failures + 1))
    printf 'FAIL  %s\n' "$1"
    [ -z "${2:-}" ] || printf '%s\n' "$2" | sed 's/^/        /'
}
ok() { printf 'ok    %s\n' "$1"; }

# notIn "LIST" "ALLOWED": the words of LIST that ALLOWED lacks.
notIn()
{
    local word
    for word in $1; do
        [[ " $2 " == *" $word "* ]] || printf '%s\n' "$word"
    done
}

buildId() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: *//p'; }

for row in "${binaries[@]}"; do
    IFS='|' read -r name path systemPath allowedLibraries allowedExports debugSymbol <<<"$row"
    file="$release/$path"
    if [ ! -f "$file" ]; then
        fail "$name: in the tarball" "missing: $file"
        continue
    fi

    needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    extra=$(notIn "$needed" "$allowedLibraries")
    [ -z "$extra" ] && ok "$name: needs only $(echo $needed)" || fail "$name: needs libraries a desktop may lack, or has under another name" "$extra"

    # Every version it asks of a library: glibc's and zlib's alone, none newer than RHEL 9 has.
    versions=$(readelf -V -W "$file" | sed -n '/\.gnu\.version_r/,$ s/.*Name: \([^ ]*\).*/\1/p' | sort -u)
    foreign=$(grep -Ev '^(GLIBC|ZLIB)_[0-9.]*$' <<<"$versions")
    [ -z "$foreign" ] && ok "$name: asks for versions of glibc and zlib alone" || fail "$name: asks for versions of other libraries" "$foreign"
    for limit in "glibc GLIBC $newestGlibc" "zlib ZLIB $newestZlib"; do
        read -r library prefix allowed <<<"$limit"
        newest=$(sed -n "s/^${prefix}_//p" <<<"$versions" | sort -V | tail -n 1)
        if [ -z "$newest" ]; then
            continue
        elif [ "$(printf '%s\n%s\n' "$newest" "$allowed" | sort -V | tail -n 1)" != "$allowed" ]; then
            fail "$name: needs $library $newest, newer than $allowed" "$(objdump -T "$file" | grep "(${prefix}_$newest)")"
        else
            ok "$name: needs $library $newest at most"
        fi
    done

    exported=$(nm -D --defined-only "$file" | awk '{ print $NF }' | sort -u)
    extra=$(notIn "$exported" "$allowedExports")
    [ -z "$extra" ] && ok "$name: exports only $(echo $exported)" || fail "$name: exports more than it may ($(wc -l <<<"$extra") symbols)" "$(head -n 20 <<<"$extra")"

    sections=$(readelf -S -W "$file" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p')
    debugSections=$(grep -E '^\.(symtab|debug_)' <<<"$sections")
    [ -z "$debugSections" ] && ok "$name: stripped" || fail "$name: not stripped" "$debugSections"

    id=$(buildId "$file")
    link=$(readelf --string-dump=.gnu_debuglink "$file" 2>/dev/null | sed -n 's/^ *\[ *0\] *//p')
    debugFile="$debugRoot/.build-id/${id:0:2}/${id:2}.debug"
    if [ -z "$id" ]; then
        fail "$name: has a build ID"
    elif [ "$link" != "$(basename "$path").debug" ]; then
        fail "$name: names its debug file" "debug link: '$link'"
    elif [ ! -f "$debugFile" ]; then
        fail "$name: its debug symbols are in the debug archive under its build ID" "missing: ${debugFile#"$unpacked/"}"
    elif [ "$(buildId "$debugFile")" != "$id" ] || ! grep -qw -- "$debugSymbol" <<<"$(nm "$debugFile" 2>/dev/null)"; then
        fail "$name: the debug file has its build ID and its symbols" "$(readelf -n "$debugFile" | grep 'Build ID'); no symbol $debugSymbol"
    elif ! grep -q ' \.debug_line ' <<<"$(readelf -S -W "$debugFile" 2>/dev/null)"; then
        fail "$name: the debug file has line tables for the project's own code"
    else
        ok "$name: build ID $id, debug symbols in .build-id/${id:0:2}/${id:2}.debug"
    fi

    for package in deb rpm; do
        if cmp -s "$file" "$unpacked/$package/$systemPath"; then
            ok "$name: the .$package carries the same binary"
        else
            fail "$name: the .$package carries the same binary" "differs or missing: /$systemPath"
        fi
    done
done

printf '%d failed\n' "$failures"
[ "$failures" -eq 0 ]
