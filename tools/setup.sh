#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when missing.
set -euo pipefail
# clang with libclang-rt-14-dev (its sanitizer and libFuzzer run-time libraries) builds the
# clang presets and the fuzz targets; ccache serves every build when installed; python3 runs the
# layering check of the test suite; libzvbi-dev (found with pkg-config) decodes captions for the
# tool's SubRip output; libdvbv5-dev reads the multiplexes' service tables and channel files.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev ccache libgtest-dev libgmock-dev
          libbenchmark-dev libcli11-dev pkg-config libzvbi-dev libdvbv5-dev tshark graphviz clang-format ffmpeg
          sox python3 libavcodec-dev libavformat-dev libavutil-dev libswscale-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
