#!/usr/bin/env bash
# The mouse reaches the editor under Wine: vyx-host.exe snapshot holds the Windows bundle's editor
# open on the X screen (at its top-left corner, as there is no window manager), xdotool drags the
# RATE knob upwards, and the state the plug-in holds when the window closes has a higher rate and
# the other parameters as they were.
#   EditorMouse.sh WINDOWS_HOST WINDOWS_BUNDLE WORK_DIR      (needs DISPLAY: scripts/windows.sh)
set -euo pipefail

windowsHost="$1" windowsBundle="$2" work="$3"
rm -rf "$work" && mkdir -p "$work"

. "$(dirname "$0")/HeldEditor.sh"
openHeldEditor "$windowsHost" "$windowsBundle" "$work" 4
sleep 0.5

# The RATE knob's middle in the 530 x 400 editor, then 50 pixels up in steps, as a hand drags.
xdotool mousemove 85 225 mousedown 1 sleep 0.2 mousemove 85 215 sleep 0.1 mousemove 85 200 sleep 0.1 mousemove 85 175 sleep 0.2 mouseup 1

closeHeldEditor "$work"
echo "state after the drag: $state"
rate=$(sed -n 's/.*rate=\([0-9.]*\).*/\1/p' <<<"$state")
awk -v r="$rate" 'BEGIN { exit !(r > 5.5) }' || { echo "FAIL: the drag did not raise the rate from 5.00 Hz"; exit 1; }
grep -q "depth=60.0.* stereo=0.0 " <<<"$state" || { echo "FAIL: the drag changed more than the rate"; exit 1; }
