#!/usr/bin/env bash
# Redraws the factory programs' gain curves that the README shows (docs/presets/), with
# `vyx-host plot` on a build's bundle: run it after changing a program or how `plot` draws, and
# commit the pictures. A build never writes them; the host test HostPlot.PresetCurvesInTheDocs
# fails while they differ from what `plot` draws.
source "$(dirname "$0")/common.sh"

buildDir="${VYX_BUILD_DIR:-$projectRoot/build}"
if [ ! -f "$buildDir/CMakeCache.txt" ]; then
    configure "$buildDir" -DVYX_DEVELOPER_CHECKS=OFF -DBUILD_TESTING=OFF -DVYX_BUILD_BENCHMARKS=OFF
fi
cmake --build "$buildDir" --target VyxTremolo_VST3 vyx-host -j"$jobs"

plotPrograms "$buildDir/tools/vyx-host" "$(bundlePath "$buildDir")" "$projectRoot/docs/presets"
