#!/usr/bin/env bash
# Instruction counts of one card read and of its baseline under callgrind: N reads of each
# after a warm-up read, counted only inside the read loop.
# Usage: bench/instructions.sh <cardlink_bench> [N]
set -euo pipefail
bench=$1
count=${2:-200}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The total of events Ir of a callgrind output file.
instructions() {
  awk '/^(summary|totals):/ {print $2; exit}' "$1"
}

for kind in baseline read; do
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="cardlink_bench_${kind}_loop" \
    --callgrind-out-file="$out/$kind.out" "$bench" "--instructions=$kind:$count" \
    >/dev/null 2>"$out/$kind.log" || { cat "$out/$kind.log" >&2; exit 1; }
done
baseline=$(instructions "$out/baseline.out")
read=$(instructions "$out/read.out")
awk -v b="$baseline" -v r="$read" -v n="$count" 'BEGIN {
  printf "callgrind, instructions per read (%d reads): baseline %.0f, readCard %.0f, ratio %.3f\n",
    n, b / n, r / n, r / b }'
