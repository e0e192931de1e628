#!/usr/bin/env bash
# The editor in a host's own window under Wine, as a DAW run under Wine shows it: a plain Win32
# window of plain_window_host.exe (no renderer asked for, none of the framework's windows), in the
# build's Wine prefix, which has no fonts added. The plug-in must draw there, in the framework's
# software renderer (Direct2D's windows stay black under Wine), and with text, in the fonts it
# finds on such a system (DejaVu here, through Wine's view of the system's fonts): against the
# Linux snapshot, the meters aside (no audio plays here), 99.5 % of the pixels within 8 levels,
# and 98 % of the texts' own pixels (measured: all of them; before, the window stayed black).
#   EditorInHostWindow.sh LINUX_HOST LINUX_BUNDLE PLAIN_WINDOW_HOST WINDOWS_BUNDLE WORK_DIR
set -euo pipefail

linuxHost="$1" linuxBundle="$2" plainHost="$3" windowsBundle="$4" work="$5"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
screen=()
[ -n "${DISPLAY:-}" ] || screen=(xvfb-run -a -s "-screen 0 1280x1024x24")

${screen[@]+"${screen[@]}"} "$linuxHost" snapshot "$linuxBundle" "$work/linux.png" --size 530x400
if ! timeout 60 ${screen[@]+"${screen[@]}"} wine "$plainHost" "$windowsBundle" "$work/windows.png" | tr -d '\r'; then
    echo "FAIL: the plain window host failed or did not end within a minute"
    exit 1
fi
python3 "$here/ComparePictures.py" "$work/linux.png" "$work/windows.png" 8 0.995
python3 "$here/ComparePictures.py" "$work/linux.png" "$work/windows.png" 8 0.98 --text
