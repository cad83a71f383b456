#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds the tvbridge tool (release
# preset) and captures 60 frames from the default virtual board's composite input into out.y4m. Arguments replace
# that command line (e.g. `info --board dvb-hybrid`, `capture --duration 2 --audio out.wav`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release
cmake --build --preset release -j2 --target tvbridge
if (($#)); then
  build/release/cli/tvbridge "$@"
else
  build/release/cli/tvbridge capture --input composite --frames 60 --video out.y4m
fi
