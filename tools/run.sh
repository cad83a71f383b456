#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds the tvbridge tool (release
# preset) and runs `tvbridge info` on the default virtual board. Arguments go to `tvbridge info`
# (e.g. --board dvb-hybrid, --pcap usb.pcap, --trace).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release
cmake --build --preset release -j2 --target tvbridge
build/release/cli/tvbridge info "$@"
