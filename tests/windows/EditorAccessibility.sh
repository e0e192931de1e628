#!/usr/bin/env bash
# The editor as a screen reader reads it under Wine, from outside the host's process: vyx-host.exe
# snapshot holds the Windows bundle's editor open on the X screen, uia_probe.exe walks its tree
# through UI Automation (names, control types, values, toggle states) and sets the rate through the
# Rate slider's RangeValue pattern; the state the plug-in holds when the window closes has that rate.
# Wine 10's UI Automation gives the tree (through FindAll: it has no tree walkers) with each
# element's name and control type, but no control pattern: there the values and setting one are
# left unchecked, and the test says so.
#   EditorAccessibility.sh WINDOWS_HOST WINDOWS_BUNDLE UIA_PROBE WORK_DIR      (needs DISPLAY)
set -euo pipefail

windowsHost="$1" windowsBundle="$2" probe="$3" work="$4"
rm -rf "$work" && mkdir -p "$work"

. "$(dirname "$0")/HeldEditor.sh"
openHeldEditor "$windowsHost" "$windowsBundle" "$work" 8

status=0
timeout 30 wine "$probe" --set-rate 7.25 2>/dev/null | tr -d '\r' | tee "$work/probe.txt" || status=$?
closeHeldEditor "$work"

# The tree, in the order a screen reader reads it: the window named after the plug-in, then each
# control with its name and control type, and nothing unnamed between them.
expectedTree="Custom|VYX TREMOLO
  ComboBox|Preset
  Button|Bypass
  Slider|Rate
  Slider|Depth
  Slider|Stereo
  ProgressBar|Input level
  ProgressBar|Output level"
tree=$(sed -n 's/^element: //p' "$work/probe.txt" | sed 's/|\(value\|range\|toggle\)=.*//')
[ "$tree" = "$expectedTree" ] || { echo "FAIL: the tree differs:"; diff <(echo "$expectedTree") <(echo "$tree"); exit 1; }

# Wine 10 serves no control pattern (GetCurrentPatternAs gives E_NOTIMPL), so neither the values
# nor setting one can be checked there: said, and the rest is left for a UI Automation that serves
# them.
if grep -q "GetCurrentPatternAs (RangeValue): HRESULT 0x80004001" "$work/probe.txt"; then
    [ "$(grep -c '^FAIL' "$work/probe.txt")" -eq 1 ] && grep -q "^FAIL no Rate slider with a RangeValue pattern" "$work/probe.txt" \
        || { echo "FAIL: the probe failed elsewhere too (exit $status)"; exit 1; }
    echo "NOTE: the tree read through UI Automation from outside the process; its values and setting one" \
         "not checked: this UI Automation serves no patterns (IUIAutomationElement::GetCurrentPatternAs and" \
         "GetCurrentPropertyValueEx give E_NOTIMPL, 0x80004001) and no tree walkers (get_ControlViewWalker," \
         "get_RawViewWalker: E_NOTIMPL; the children come through FindAll)"
    exit 0
fi
[ "$status" -eq 0 ] || { echo "FAIL: the probe failed (exit $status)"; exit 1; }

# Each control's value, as UI Automation reports it.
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

echo "state after the probe: $state"
grep -q "rate=7.25" <<<"$state" || { echo "FAIL: setting Rate through UI Automation did not reach the parameter"; exit 1; }
