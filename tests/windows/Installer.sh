#!/usr/bin/env bash
# The Windows installer under Wine, silent (/S) both ways: it puts the bundle, as packaged, in
# C:\Program Files\Common Files\VST3 and vyx-host.exe, the licence, the read-me and the uninstaller
# in C:\Program Files\VYX Audio\VYX TREMOLO, with an entry in Apps & features; the installed
# vyx-host.exe loads the installed bundle; the uninstaller leaves none of it behind.
#   Installer.sh SETUP_EXE STAGE VERSION      (STAGE: the packaged files, packages/stage/...)
set -euo pipefail

setup="$1" stage="$2" version="$3"
drive="$WINEPREFIX/drive_c"
vst3="$drive/Program Files/Common Files/VST3"
bundle="$vst3/VYX TREMOLO.vst3"
company="$drive/Program Files/VYX Audio"
installDir="$company/VYX TREMOLO"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VYX TREMOLO'
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# wine returns once a program has started its work: the wineserver's end marks the real end.
run() { wine "$@"; wineserver -w; }

vst3Existed=0
[ -d "$vst3" ] && vst3Existed=1
[ ! -e "$bundle" ] && [ ! -e "$installDir" ] || { echo "FAIL: installed before the test; uninstall it first"; exit 1; }

run "$setup" /S
if ! diff -r "$stage/VYX TREMOLO.vst3" "$bundle"; then
    fail "the installed bundle is not the packaged one"
fi
for file in vyx-host.exe LICENSE.txt README.txt uninstall.exe; do
    [ -f "$installDir/$file" ] || fail "not installed: $installDir/$file"
done
registered=$(wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' || true)
grep -q "$version" <<<"$registered" || fail "no uninstall entry with version $version: $registered"
info=$(wine "$installDir/vyx-host.exe" info 'C:\Program Files\Common Files\VST3\VYX TREMOLO.vst3' | tr -d '\r')
grep -q '"name": "VYX TREMOLO"' <<<"$info" || fail "the installed vyx-host.exe does not load the installed bundle"

run "$installDir/uninstall.exe" /S
for left in "$bundle" "$installDir" "$company"; do
    [ ! -e "$left" ] || fail "left after uninstalling: $left"
done
[ "$vst3Existed" -eq 1 ] || [ ! -e "$vst3" ] || fail "left after uninstalling: $vst3 (made by the installer)"
if wine reg query "$key" >/dev/null 2>&1; then
    fail "the uninstall entry is left after uninstalling"
fi

[ "$failed" -eq 0 ] && echo "installed, ran and uninstalled cleanly: $(basename "$setup")"
exit "$failed"
