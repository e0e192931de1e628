#!/usr/bin/env bash
# The editor of the Windows bundle, as vyx-host.exe snapshot shows it under Wine on a virtual X
# screen, against the Linux bundle's picture from the Linux vyx-host, the text included. The
# test's own Wine prefix has the families the framework asks for under Wine, Bitstream Vera Sans
# and Sans Mono, made here from Debian's DejaVu, which the Linux build draws with. Both pictures
# must have the same size and, the meters aside (they show the audio of the moment), 99.5 % of
# their pixels within 8 levels of each other, and so must 98 % of the texts' own pixels
# (measured: all of them; with no text, none).
#   EditorSnapshot.sh LINUX_HOST LINUX_BUNDLE WINDOWS_HOST WINDOWS_BUNDLE WORK_DIR
set -euo pipefail

linuxHost="$1" linuxBundle="$2" windowsHost="$3" windowsBundle="$4" work="$5"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
# The X screen the tests run on (scripts/windows.sh gives them one), else one of its own.
screen=()
[ -n "${DISPLAY:-}" ] || screen=(xvfb-run -a -s "-screen 0 1280x1024x24")

export WINEPREFIX="$work/prefix"
wineboot -i >"$work/wineboot.log" 2>&1
dejavu=/usr/share/fonts/truetype/dejavu
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
# font FAMILY STYLE DEJAVU_FILE
font()
{
    local file="${1// /}-$2.ttf"
    python3 "$here/RenameFont.py" "$dejavu/$3" "$fonts/$file" "$1"
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "$1 $2 (TrueType)" /t REG_SZ /d "$file" /f >/dev/null
}
font "Bitstream Vera Sans" Regular DejaVuSans.ttf
font "Bitstream Vera Sans" Bold DejaVuSans-Bold.ttf
font "Bitstream Vera Sans Mono" Regular DejaVuSansMono.ttf
font "Bitstream Vera Sans Mono" Bold DejaVuSansMono-Bold.ttf
wineserver -w

${screen[@]+"${screen[@]}"} "$linuxHost" snapshot "$linuxBundle" "$work/linux.png" --size 530x400
# The editor must also close again: a minute is far more than it takes.
if ! timeout 60 ${screen[@]+"${screen[@]}"} wine "$windowsHost" snapshot "$windowsBundle" "$work/windows.png" --size 530x400 | tr -d '\r'; then
    echo "FAIL: vyx-host.exe snapshot failed or did not end within a minute"
    exit 1
fi
wineserver -k || true
python3 "$here/ComparePictures.py" "$work/linux.png" "$work/windows.png" 8 0.995
python3 "$here/ComparePictures.py" "$work/linux.png" "$work/windows.png" 8 0.98 --text
