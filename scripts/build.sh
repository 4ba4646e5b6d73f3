#!/usr/bin/env bash
# Builds the plug-in in every format this platform has, installs the bundles into the
# user's plug-in folders, and renders the demo through the real processor.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Lumbrel_VST3 Lumbrel_LV2 Lumbrel_Standalone lumbrel-render

artefacts=build/Lumbrel_artefacts/Release
mkdir -p ~/.vst3 ~/.lv2
rm -rf ~/.vst3/Lumbrel.vst3 ~/.lv2/Lumbrel.lv2
cp -r "$artefacts/VST3/Lumbrel.vst3" ~/.vst3/
cp -r "$artefacts/LV2/Lumbrel.lv2" ~/.lv2/

echo "VST3:       $HOME/.vst3/Lumbrel.vst3"
echo "LV2:        $HOME/.lv2/Lumbrel.lv2"
echo "Standalone: $PWD/$artefacts/Standalone/Lumbrel"

echo
build/lumbrel-render --demo demo
