#!/usr/bin/env bash
# What the Windows binaries show and need: the plug-in's DLL exports its VST3 entry points alone
# (GetPluginFactory, InitDll, ExitDll), and neither it nor vyx-host.exe imports anything beyond
# Windows' own DLLs and msvcrt.dll (MinGW's C++ runtime, libgcc and winpthreads are linked in);
# both carry version information, and vyx-host.exe its manifest: UTF-8 as its code page, long
# paths, and per-monitor DPI awareness.
#   CheckWindowsBinaries.sh PLUGIN_DLL HOST_EXE VERSION
set -euo pipefail

dll="$1" exe="$2" version="$3"
objdump=x86_64-w64-mingw32-objdump
failed=0

exports=$("$objdump" -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && /^\t\[/ { print $NF } table && /^$/ { table = 0 }' | sort | tr '\n' ' ')
if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
    echo "FAIL: $dll exports: $exports(expected ExitDll GetPluginFactory InitDll)"
    failed=1
fi

# Windows' own libraries, which every installation has, and the C runtime Windows ships.
system='^(advapi32|comctl32|comdlg32|d2d1|d3d11|dbghelp|dcomp|dwmapi|dxgi|dwrite|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|rpcrt4|sapi|setupapi|shell32|shlwapi|user32|version|wininet|winmm|ws2_32)\.dll$'
for binary in "$dll" "$exe"; do
    imports=$("$objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    others=$(grep -vE "$system" <<<"$imports" || true)
    if [ -n "$others" ]; then
        echo "FAIL: $(basename "$binary") imports libraries that are not Windows' own: $others"
        failed=1
    fi
    echo "$(basename "$binary") imports: $(tr '\n' ' ' <<<"$imports")"
done

python3 "$(dirname "$0")/VersionInfo.py" "$version" "$dll" "$exe" || failed=1
for setting in '<activeCodePage[^>]*>UTF-8<' '<longPathAware[^>]*>true<' '<dpiAwareness[^>]*>PerMonitorV2<'; do
    grep -qa "$setting" "$exe" || { echo "FAIL: $(basename "$exe")'s manifest lacks $setting"; failed=1; }
done

[ "$failed" -eq 0 ] && echo "exports: $exports, version $version"
exit "$failed"
