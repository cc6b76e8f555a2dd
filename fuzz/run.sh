#!/bin/bash
# Runs every fuzz target of a build for a bounded time, starting from its committed seed corpus.
# New inputs go to <build>/corpus/<target>, the committed seeds stay as they are; a crash leaves
# its input in <build>/crashes/ and makes the script fail.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -u
build=${1:?build directory}
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/crashes"
failed=0
for target in parse_2nd_msg serial_replies profile question_text photo_decoder filed_photo \
              http_request; do
  mkdir -p "$build/corpus/$target"
  log="$build/$target.log"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 \
       "$build/corpus/$target" "$here/corpus/$target" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    echo "fuzz $target: ok, ${runs:-?} runs in ${seconds}s"
  else
    echo "fuzz $target: FAILED (see $log)"; tail -30 "$log"
    failed=1
  fi
done
exit $failed
