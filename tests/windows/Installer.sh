#!/usr/bin/env bash
# The Windows installer under Wine, silent (/S) both ways, a row at a time: it puts the bundle, as
# packaged, in C:\Program Files\Common Files\VST3 and vyx-host.exe, the licence, the read-me and the
# uninstaller in C:\Program Files\VYX Audio\VYX TREMOLO, with an entry in Apps & features (version,
# icon, size); both carry version information; while a host holds the plug-in (vyx-host.exe
# snapshot --hold, as a DAW with it loaded), an upgrade ends with exit code 3 and an uninstall does
# nothing, the installed version left whole; an upgrade into another folder leaves no copy in the
# first, and one without /D keeps the folder chosen before; uninstall.exe /S returns once it has
# removed all of it, and leaves none of it behind.
#   Installer.sh SETUP_EXE STAGE VERSION HOST_EXE      (STAGE: the packaged files, packages/stage/...;
#                                                      HOST_EXE: a vyx-host.exe to hold the plug-in)
set -euo pipefail

setup="$1" stage="$2" version="$3" holder="$4"
here=$(cd "$(dirname "$0")" && pwd)
drive="$WINEPREFIX/drive_c"
vst3="$drive/Program Files/Common Files/VST3"
bundle="$vst3/VYX TREMOLO.vst3"
company="$drive/Program Files/VYX Audio"
defaultDir="$company/VYX TREMOLO"
otherDir="$drive/Audio Tools/VYX TREMOLO"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VYX TREMOLO'
failed=0
fail() { echo "FAIL: $row: $*"; failed=1; }

# wine returns once a program has started its work: the wineserver's end marks the real end (the
# uninstaller goes on in a copy of itself). Sets $status to the program's exit code.
run() { status=0; wine "$@" || status=$?; wineserver -w; }
# runBatch LINE: LINE run as cmd runs it from a batch file, so that /D=, which NSIS takes unquoted
# to the line's end, arrives as a user types it
runBatch() { printf '%s\r\n' "$1" >"$drive/vyx-install.bat"; run cmd /c 'C:\vyx-install.bat'; rm -f "$drive/vyx-install.bat"; }
entry() { { wine reg query "$key" /v "$1" 2>/dev/null || true; } | tr -d '\r' | awk -v name="$1" '$1 == name { print $NF }'; }

# installed DIR: the packaged files are all there, and the entry names DIR
installed()
{
    diff -r "$stage/VYX TREMOLO.vst3" "$bundle" >/dev/null || fail "the installed bundle is not the packaged one"
    local file
    for file in vyx-host.exe LICENSE.txt COPYRIGHT.txt README.txt uninstall.exe uninstaller.exe; do
        [ -f "$1/$file" ] || fail "not installed: $1/$file"
    done
    cmp -s "$stage/vyx-host.exe" "$1/vyx-host.exe" || fail "$1/vyx-host.exe is not the packaged one"
    [ "$(entry DisplayVersion)" = "$version" ] || fail "no uninstall entry with version $version"
}

# hold SECONDS: vyx-host.exe shows the installed plug-in's editor that long; returns once it shows
hold()
{
    rm -f "$drive/held.png"
    wine "$holder" snapshot 'C:\Program Files\Common Files\VST3\VYX TREMOLO.vst3' 'C:\held.png' --hold "$1" >/dev/null 2>&1 &
    holding=$!
    local _
    for _ in $(seq 200); do
        [ -f "$drive/held.png" ] && return
        sleep 0.1
    done
    fail "the host did not show the plug-in within 20 s"
}

vst3Existed=0
[ -d "$vst3" ] && vst3Existed=1
[ ! -e "$bundle" ] && [ ! -e "$defaultDir" ] && [ ! -e "$otherDir" ] || { echo "FAIL: installed before the test; uninstall it first"; exit 1; }

row="install"
run "$setup" /S
installed "$defaultDir"
[ "$(entry DisplayIcon)" = 'TREMOLO\uninstaller.exe,0' ] || fail "no icon in the uninstall entry: $(entry DisplayIcon)"
size=$(( $(entry EstimatedSize) ))
[ "$size" -ge "$(( $(du -sk "$bundle" | cut -f1) / 2 ))" ] || fail "the uninstall entry's size is $size KB"
info=$(wine "$defaultDir/vyx-host.exe" info 'C:\Program Files\Common Files\VST3\VYX TREMOLO.vst3' | tr -d '\r')
grep -q '"name": "VYX TREMOLO"' <<<"$info" || fail "the installed vyx-host.exe does not load the installed bundle"

row="version information"
python3 "$here/VersionInfo.py" "$version" "$setup" "$defaultDir/uninstall.exe" "$defaultDir/uninstaller.exe" || fail "missing"

row="an upgrade while a host holds the plug-in"
hold 8
run "$setup" /S
[ "$status" -eq 3 ] || fail "exit code $status, expected 3"
installed "$defaultDir"

row="an uninstall while a host holds the plug-in"
hold 8
run "$defaultDir/uninstall.exe" /S
[ "$status" -eq 3 ] || fail "exit code $status, expected 3"
installed "$defaultDir"

row="an upgrade into another folder"
runBatch "\"$(winepath -w "$setup" 2>/dev/null)\" /S /D=C:\Audio Tools\VYX TREMOLO"
installed "$otherDir"
[ ! -e "$company" ] || fail "left in the first folder: $company"

row="an upgrade without /D"
run "$setup" /S
installed "$otherDir"
[ ! -e "$company" ] || fail "installed in the default folder again"

row="uninstall, which returns once all is gone"
status=0
wine "$otherDir/uninstall.exe" /S || status=$?
[ "$status" -eq 0 ] || fail "exit code $status"
for left in "$bundle" "$otherDir" "$drive/Audio Tools" "$company"; do
    [ ! -e "$left" ] || fail "left after uninstalling: $left"
done
wineserver -w
[ "$vst3Existed" -eq 1 ] || [ ! -e "$vst3" ] || fail "left after uninstalling: $vst3 (made by the installer)"
if wine reg query "$key" >/dev/null 2>&1; then
    fail "the uninstall entry is left after uninstalling"
fi

[ "$failed" -eq 0 ] && echo "installed, refused while held, moved, ran and uninstalled cleanly: $(basename "$setup")"
exit "$failed"
