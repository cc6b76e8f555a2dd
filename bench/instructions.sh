#!/usr/bin/env bash
# Instruction counts under callgrind, counted only inside the measured loop after one warm-up
# round: a card read beside its baseline, and one initialisation cycle with the reader on USB
# 1001 and the two failed searches of 32 ports (the stand-ins held loaded).
# Usage: bench/instructions.sh <cardlink_bench> [N]
set -euo pipefail
bench=$1
count=${2:-200}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions per round of `kind` in `loop`.
count_instructions() {
  local kind=$1 loop=$2 rounds=$3
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="$loop" \
    --callgrind-out-file="$out/$kind.out" "$bench" "--instructions=$kind:$rounds" \
    >/dev/null 2>"$out/$kind.log" || { cat "$out/$kind.log" >&2; exit 1; }
  awk -v n="$rounds" '/^(summary|totals):/ {printf "%.0f", $2 / n; exit}' "$out/$kind.out"
}

baseline=$(count_instructions baseline cardlink_bench_baseline_loop "$count")
read=$(count_instructions read cardlink_bench_read_loop "$count")
awk -v b="$baseline" -v r="$read" -v n="$count" 'BEGIN {
  printf "callgrind, instructions per read (%d reads): baseline %d, readCard %d, module %d, ratio %.4f\n",
    n, b, r, r - b, r / b }'
init=$(count_instructions init cardlink_bench_init_loop 100)
noid=$(count_instructions search-noid cardlink_bench_init_loop 100)
unopenable=$(count_instructions search-unopenable cardlink_bench_init_loop 100)
echo "callgrind, instructions per cycle (100 cycles): initialise + terminate with the reader on" \
  "USB 1001 $init, failed search where every port opens without identifier $noid," \
  "failed search where no port opens $unopenable"
