#!/bin/bash
# Runs every fuzz target of a build for a bounded time, starting from its committed seed corpus.
# New inputs go to <build>/corpus/<target>, the committed seeds stay as they are; a crash leaves
# its input in <build>/crashes/ and makes the script fail. JOBS targets run at a time, each for
# its own SECONDS_PER_TARGET; the results are reported in the order of the targets.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET] [JOBS]
set -u
build=${1:?build directory}
seconds=${2:-10}
jobs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/crashes"
targets=(parse_2nd_msg serial_replies profile question_text photo_decoder filed_photo
         http_request)

# One target's run; its verdict in <build>/<target>.verdict (ok or FAILED).
fuzz_target() {
  local target=$1 log="$build/$1.log"
  mkdir -p "$build/corpus/$target"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/crashes/$target-" -print_final_stats=1 \
       "$build/corpus/$target" "$here/corpus/$target" >"$log" 2>&1; then
    echo ok >"$build/$target.verdict"
  else
    echo FAILED >"$build/$target.verdict"
  fi
}

running=0
for target in "${targets[@]}"; do
  rm -f "$build/$target.verdict"
  fuzz_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for target in "${targets[@]}"; do
  log="$build/$target.log"
  if [ "$(cat "$build/$target.verdict" 2>/dev/null)" = ok ]; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    echo "fuzz $target: ok, ${runs:-?} runs in ${seconds}s"
  else
    echo "fuzz $target: FAILED (see $log)"; tail -30 "$log"
    failed=1
  fi
done
exit $failed
