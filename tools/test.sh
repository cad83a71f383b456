#!/usr/bin/env bash
# Builds the debug configuration and runs the whole test suite (virtual time: fast).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset debug
cmake --build --preset debug -j2
ctest --preset debug -j2
