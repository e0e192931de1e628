#!/usr/bin/env bash
# The mouse reaches the editor under Wine: vyx-host.exe snapshot holds the Windows bundle's editor
# open on the X screen (at its top-left corner, as there is no window manager), xdotool drags the
# RATE knob upwards, and the state the plug-in holds when the window closes has a higher rate and
# the other parameters as they were.
#   EditorMouse.sh WINDOWS_HOST WINDOWS_BUNDLE WORK_DIR      (needs DISPLAY: scripts/windows.sh)
set -euo pipefail

windowsHost="$1" windowsBundle="$2" work="$3"
rm -rf "$work" && mkdir -p "$work"

wine "$windowsHost" snapshot "$windowsBundle" "$work/open.png" --hold 4 >"$work/snapshot.txt" 2>/dev/null &
host=$!
# The picture is written once the editor shows, and the window stays open 4 s more.
for _ in $(seq 100); do
    [ -f "$work/open.png" ] && break
    sleep 0.1
done
[ -f "$work/open.png" ] || { echo "FAIL: the editor did not show within 10 s"; kill "$host"; exit 1; }
sleep 0.5

# The RATE knob's middle in the 530 x 400 editor, then 50 pixels up in steps, as a hand drags.
xdotool mousemove 85 225 mousedown 1 sleep 0.2 mousemove 85 215 sleep 0.1 mousemove 85 200 sleep 0.1 mousemove 85 175 sleep 0.2 mouseup 1
wait "$host"

state=$(tr -d '\r' <"$work/snapshot.txt" | sed -n 's/^state: //p')
echo "state after the drag: $state"
rate=$(sed -n 's/.*rate=\([0-9.]*\).*/\1/p' <<<"$state")
awk -v r="$rate" 'BEGIN { exit !(r > 5.5) }' || { echo "FAIL: the drag did not raise the rate from 5.00 Hz"; exit 1; }
grep -q "depth=60.0.* stereo=0.0 " <<<"$state" || { echo "FAIL: the drag changed more than the rate"; exit 1; }
