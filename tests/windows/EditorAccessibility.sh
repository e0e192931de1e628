#!/usr/bin/env bash
# The editor as a screen reader reads it under Wine, from outside the host's process: vyx-host.exe
# snapshot holds the Windows bundle's editor open on the X screen, uia_probe.exe walks its tree
# through UI Automation (names, control types, values, toggle states) and sets the rate through the
# Rate slider's RangeValue pattern; the state the plug-in holds when the window closes has that rate.
# Wine 10's UI Automation reads the element the plug-in's window gives (its name and control type,
# from the framework's provider, across the processes) but walks nothing below it: its tree walkers
# are not implemented and FindAll finds no children. While that is so, the test checks the window's
# element and that the probe failed only there, and says so.
#   EditorAccessibility.sh WINDOWS_HOST WINDOWS_BUNDLE UIA_PROBE WORK_DIR      (needs DISPLAY)
set -euo pipefail

windowsHost="$1" windowsBundle="$2" probe="$3" work="$4"
rm -rf "$work" && mkdir -p "$work"

wine "$windowsHost" snapshot "$windowsBundle" "$work/open.png" --hold 8 >"$work/snapshot.txt" 2>/dev/null &
host=$!
for _ in $(seq 100); do
    [ -f "$work/open.png" ] && break
    sleep 0.1
done
[ -f "$work/open.png" ] || { echo "FAIL: the editor did not show within 10 s"; kill "$host"; exit 1; }

status=0
timeout 30 wine "$probe" --set-rate 7.25 2>/dev/null | tr -d '\r' | tee "$work/probe.txt" || status=$?
wait "$host"

# The plug-in's window answers UI Automation with its own element, named after the plug-in.
grep -qx "element: Custom|VYX TREMOLO" "$work/probe.txt" \
    || { echo "FAIL: the plug-in's window gave no element of its own, named VYX TREMOLO"; exit 1; }

if [ "$status" -ne 0 ]; then
    if grep -q "get_ControlViewWalker: HRESULT 0x80004001" "$work/probe.txt" \
        && grep -q "get_RawViewWalker: HRESULT 0x80004001" "$work/probe.txt" \
        && grep -q "FindAll (TreeScope_Descendants) found 0" "$work/probe.txt" \
        && [ "$(grep -c '^element:' "$work/probe.txt")" -eq 1 ]; then
        echo "NOTE: Wine's UI Automation walks none of the editor's tree:" \
             "IUIAutomation::get_ControlViewWalker and get_RawViewWalker return E_NOTIMPL (0x80004001)," \
             "IUIAutomationElement::FindAll finds no children nor descendants; only the window's element is read"
        exit 0
    fi
    echo "FAIL: the probe failed (exit $status)"
    exit 1
fi

# Each control, as UI Automation reports it.
expected=(
    "ComboBox|Preset|value=Gentle"
    "Button|Bypass|value=Off|toggle=0"
    "Slider|Rate|value=5.00 Hz|range=5.00"
    "Slider|Depth|value=60%|range=60.00"
    "Slider|Stereo|value=0%|range=0.00"
    "ProgressBar|Input level|value=below -60 dB|range=-60.00"
    "ProgressBar|Output level|value=below -60 dB|range=-60.00"
)
for line in "${expected[@]}"; do
    grep -qF -- "$line" <(sed 's/^element: *//' "$work/probe.txt") || { echo "FAIL: no element \"$line\""; exit 1; }
done

state=$(tr -d '\r' <"$work/snapshot.txt" | sed -n 's/^state: //p')
echo "state after the probe: $state"
grep -q "rate=7.25" <<<"$state" || { echo "FAIL: setting Rate through UI Automation did not reach the parameter"; exit 1; }
