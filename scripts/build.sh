#!/usr/bin/env bash
# Builds the VST3 and installs it where Linux hosts look for plug-ins.
source "$(dirname "$0")/common.sh"

configure
cmake --build "$buildDir" --target VyxTremolo_VST3 -j2

bundle=$(bundlePath)
installDir="${VST3_INSTALL_DIR:-$HOME/.vst3}"
installed="$installDir/$(basename "$bundle")"

mkdir -p "$installDir"
rm -rf "$installed"
cp -R "$bundle" "$installed"

echo "Installed: $installed"
