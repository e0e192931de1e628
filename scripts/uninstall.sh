#!/usr/bin/env bash
# Removes the plug-in that scripts/build.sh installed (from ~/.vst3, or from
# VST3_INSTALL_DIR when it is set, as for the install).
set -euo pipefail

installDir="${VST3_INSTALL_DIR:-$HOME/.vst3}"
installed="$installDir/VYX TREMOLO.vst3"

if [ -e "$installed" ]; then
    rm -rf "$installed"
    echo "Removed: $installed"
else
    echo "Not installed: $installed"
fi
