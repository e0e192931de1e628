#!/usr/bin/env bash
# The editor's window at the screen's DPI under Wine: vyx-host.exe tells the view the screen's
# scale, as a DAW does, and sizes its window from the view's answer; --scale still overrides.
# Each row: Wine's DPI (LogPixels, in a prefix of the test's own for 192), snapshot's arguments,
# and the window's size. The window is the size of the picture (what the screen shows of it),
# and it must be sharp: against the Linux snapshot at that scale, the meters aside, 99.5 % of the
# pixels within 8 levels (a window the system stretched, or a scale the view was not told, is far
# from it).
#   EditorScale.sh LINUX_HOST LINUX_BUNDLE WINDOWS_HOST WINDOWS_BUNDLE WORK_DIR
set -euo pipefail

linuxHost="$1" linuxBundle="$2" windowsHost="$3" windowsBundle="$4" work="$5"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
screen=()
[ -n "${DISPLAY:-}" ] || screen=(xvfb-run -a -s "-screen 0 2400x1800x24")

plainPrefix="$WINEPREFIX"
highPrefix="$work/prefix-192"
WINEPREFIX="$highPrefix" wineboot -i >"$work/wineboot.log" 2>&1
WINEPREFIX="$highPrefix" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null
WINEPREFIX="$highPrefix" wineserver -w

failed=0
# row DPI SIZE [SNAPSHOT_ARGUMENTS...]
row()
{
    local dpi="$1" size="$2" prefix="$plainPrefix" name
    shift 2
    [ "$dpi" = 192 ] && prefix="$highPrefix"
    name="$dpi-dpi${*:+ $*}"
    local scale=$(( ${size%x*} * 100 / 530 ))
    if [ ! -f "$work/linux-$scale.png" ]; then
        ${screen[@]+"${screen[@]}"} "$linuxHost" snapshot "$linuxBundle" "$work/linux-$scale.png" --scale "$(awk -v s="$scale" 'BEGIN { print s / 100 }')" >/dev/null
    fi
    if ! WINEPREFIX="$prefix" timeout 60 ${screen[@]+"${screen[@]}"} wine "$windowsHost" snapshot "$windowsBundle" "$work/$name.png" --size "$size" "$@" | tr -d '\r' >"$work/$name.txt"; then
        echo "FAIL: at $dpi DPI, snapshot $*: $(cat "$work/$name.txt")"
        failed=1
    elif ! python3 "$here/ComparePictures.py" "$work/linux-$scale.png" "$work/$name.png" 8 0.995 >"$work/$name.compare"; then
        echo "FAIL: at $dpi DPI, snapshot $*: not as sharp as on Linux: $(cat "$work/$name.compare")"
        failed=1
    else
        echo "ok: at $dpi DPI, snapshot $*: $size ($(cat "$work/$name.compare"))"
    fi
}

row 96 530x400
row 192 1060x800
row 96 1060x800 --scale 2
row 192 530x400 --scale 1
row 192 795x600 --scale 1.5
WINEPREFIX="$highPrefix" wineserver -k 2>/dev/null || true
exit "$failed"
