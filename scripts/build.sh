#!/usr/bin/env bash
# Builds the VST3 and installs it where Linux hosts look for plug-ins.
source "$(dirname "$0")/common.sh"

buildDir="${VYX_BUILD_DIR:-$projectRoot/build}"
configure "$buildDir" -DVYX_DEVELOPER_CHECKS=OFF -DBUILD_TESTING=OFF -DVYX_BUILD_BENCHMARKS=OFF
cmake --build "$buildDir" --target VyxTremolo_VST3 -j"$jobs"

bundle=$(bundlePath "$buildDir")
installDir="${VST3_INSTALL_DIR:-$HOME/.vst3}"
installed="$installDir/$(basename "$bundle")"

mkdir -p "$installDir"
rm -rf "$installed"
cp -R "$bundle" "$installed"

echo "Installed: $installed"

#==============================================================================
# Demo: the installed bundle as a host sees it, a short tone through each factory
# program, and each program's gain curves, all by the project's own VST3 host (tools/), into the
# build folder: a build writes nothing of the sources (scripts/preset-curves.sh redraws the README's
# curves in docs/presets/).
cmake --build "$buildDir" --target vyx-host -j"$jobs"
host="$buildDir/tools/vyx-host"
demoDir="$buildDir/demo"
mkdir -p "$demoDir"

echo
echo "== What a host sees of $installed =="
"$host" info "$installed"

echo
echo "== Demo renders: 2 s of a 440 Hz sine at 48 kHz through each factory program =="
for program in "${factoryPrograms[@]}"; do
    out="$demoDir/$(programFileName "$program").wav"
    report=$("$host" render "$installed" --signal sine:440 --seconds 2 --sample-rate 48000 \
                     --program "$program" "$out")
    inPeak=$(sed -n 's/^input peak: *//p' <<<"$report")
    outPeak=$(sed -n 's/^output peak: *//p' <<<"$report")
    outRms=$(sed -n 's/^output RMS: *//p' <<<"$report")
    printf '%-10s %s\n           input peak %s, output peak %s, output RMS %s\n' "$program" "$out" "$inPeak" "$outPeak" "$outRms"
done

echo
curvesDir="$demoDir/presets"
echo "== Preset curves: each factory program's left and right gains over 2 s, into $curvesDir =="
plotPrograms "$host" "$installed" "$curvesDir"

echo
echo "Demo files: $demoDir"
echo "Preset curves: $curvesDir"
echo "Plug-in installed at: $installed"
