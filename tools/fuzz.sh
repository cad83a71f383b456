#!/usr/bin/env bash
# Runs every fuzz target of the clang-asan build for a bounded time (TVB_FUZZ_SECONDS, default
# 60) on its seed corpus, two at a time. What a run finds goes to a scratch directory, never
# into the checked-in seeds; a crash, a sanitizer report or a time-out fails the script and
# leaves the input as crash-*, leak-* or timeout-* in that directory.
#   bash tools/fuzz.sh                      # every target
#   bash tools/fuzz.sh reg_file board_file  # some of them
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${TVB_FUZZ_SECONDS:-60}
build=build/clang-asan/fuzz
scratch=${TVB_FUZZ_SCRATCH:-$(mktemp -d /tmp/tvb-fuzz.XXXXXX)}

targets=("$@")
if ((${#targets[@]} == 0)); then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

run() {
  local target=$1
  mkdir -p "$scratch/$target"
  if "$build/tvb_${target}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
       -artifact_prefix="$scratch/$target/" -print_final_stats=1 \
       "$scratch/$target" "fuzz/corpus/$target" >"$scratch/$target.log" 2>&1; then
    echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$target.log" | grep -o '[0-9]*$') runs in ${seconds} s, clean"
  else
    echo "fuzz $target: FAILED (log and input in $scratch/$target*)"
    tail -n 60 "$scratch/$target.log"
    return 1
  fi
}

failed=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    run "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
done
exit "$failed"
