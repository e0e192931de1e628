#!/usr/bin/env bash
# The editor of the Windows bundle, as vyx-host.exe snapshot shows it under Wine on a virtual X
# screen (in the software renderer: the host asks for it, as Direct2D cannot present under Wine),
# against the Linux bundle's picture from the Linux vyx-host: the same size, and the same pixels
# but for the text (Wine has none of the fonts the editor asks for, and draws no text).
#   EditorSnapshot.sh LINUX_HOST LINUX_BUNDLE WINDOWS_HOST WINDOWS_BUNDLE WORK_DIR
set -euo pipefail

linuxHost="$1" linuxBundle="$2" windowsHost="$3" windowsBundle="$4" work="$5"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
# The X screen the tests run on (scripts/windows.sh gives them one), else one of its own.
screen=()
[ -n "${DISPLAY:-}" ] || screen=(xvfb-run -a -s "-screen 0 1280x1024x24")

${screen[@]+"${screen[@]}"} "$linuxHost" snapshot "$linuxBundle" "$work/linux.png" --size 530x400
# The editor must also close again: a minute is far more than it takes.
if ! timeout 60 ${screen[@]+"${screen[@]}"} wine "$windowsHost" snapshot "$windowsBundle" "$work/windows.png" --size 530x400 | tr -d '\r'; then
    echo "FAIL: vyx-host.exe snapshot failed or did not end within a minute"
    exit 1
fi
python3 "$here/ComparePictures.py" "$work/linux.png" "$work/windows.png" 8 0.9
