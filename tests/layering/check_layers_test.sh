#!/usr/bin/env bash
# The layering check on small trees of its own: clean ones pass, an upward include, a link to a
# library above and an include of the virtual hardware from the system each fail, named.
set -euo pipefail
checker="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

expect() {  # expect <exit code> <text the output must contain> <tree>
  local output status=0
  output="$(python3 "$checker" --root "$3" 2>&1)" || status=$?
  if [[ "$status" != "$1" || "$output" != *"$2"* ]]; then
    echo "expected exit $1 with '$2' for $3, got exit $status:"
    echo "$output"
    exit 1
  fi
}

tree() { rm -rf "$work/t"; mkdir -p "$work/t/bridge" "$work/t/driver" "$work/t/cli"; echo "$work/t"; }

root="$(tree)"
echo '#include "usb/control_channel.h"' > "$root/bridge/a.cpp"
echo '#include "bridge/a.h"' > "$root/driver/b.cpp"
echo '#include "sim/virtual_bridge.h"' > "$root/cli/c.cpp"
expect 0 "layering: clean" "$root"

root="$(tree)"
echo '#include "driver/device_context.h"' > "$root/bridge/a.cpp"
expect 1 "bridge/a.cpp:1: bridge/ includes driver/device_context.h" "$root"

root="$(tree)"
echo '#include "sim/virtual_bridge.h"' > "$root/driver/b.cpp"
expect 1 "driver/b.cpp:1: driver/ includes sim/virtual_bridge.h" "$root"

root="$(tree)"
echo 'tvb_library(tvb_bridge . tvb_usb tvb_driver tvb_kernel)' > "$root/bridge/CMakeLists.txt"
expect 1 "bridge/CMakeLists.txt: tvb_bridge links tvb_driver" "$root"

echo "layering check: 4 trees as expected"
