#!/usr/bin/env bash
# Instruction counts under callgrind, counted only inside the measured loop after one warm-up
# round: a card read beside its baseline, and one initialisation cycle with the reader on USB
# 1001 and the two failed searches of 32 ports (the stand-ins held loaded). Then, when strace
# is installed, the system calls of a read beside the baseline's, counted (not timed): each
# loop run for M and for 2M rounds, so that what the process does before and after its loop
# cancels out, the difference over M being one read; by name, those of readCard over the
# baseline's.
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
  printf "callgrind, instructions per read (%d reads): baseline %d, readCard %d, module %d, ratio %.4f", n, b, r, r - b, r / b
  printf " (targets module at most 12000 and ratio at most 1.01: %s, %s)\n",
    (r - b <= 12000 ? "met" : "missed"), (r / b <= 1.01 ? "met" : "missed") }'
init=$(count_instructions init cardlink_bench_init_loop 100)
noid=$(count_instructions search-noid cardlink_bench_init_loop 100)
unopenable=$(count_instructions search-unopenable cardlink_bench_init_loop 100)
echo "callgrind, instructions per cycle (100 cycles): initialise + terminate with the reader on" \
  "USB 1001 $init (target at most 95000: $([ "$init" -le 95000 ] && echo met || echo missed))," \
  "failed search where every port opens without identifier $noid," \
  "failed search where no port opens $unopenable"

command -v strace >/dev/null || { echo "strace is not installed: no system call counts"; exit 0; }
rounds=50

# "name calls" per line for `kind` run `n` rounds, from strace -c's table.
count_syscalls() {
  local kind=$1 n=$2
  strace -f -c -o "$out/$kind.$n.txt" "$bench" "--instructions=$kind:$n" \
    >/dev/null 2>"$out/$kind.log" || { cat "$out/$kind.log" >&2; exit 1; }
  # Rows: % time, seconds, usecs/call, calls, [errors,] name.
  awk '$NF ~ /^[a-z_0-9]+$/ && $NF != "total" && $4 ~ /^[0-9]+$/ { print $NF, $4 }' \
    "$out/$kind.$n.txt" | sort >"$out/$kind.$n"
}

# Calls per round by name: the 2M run less the M run, over M.
syscalls_per_round() {
  local kind=$1
  count_syscalls "$kind" "$rounds"
  count_syscalls "$kind" $((rounds * 2))
  join -a1 -a2 -e0 -o 0,1.2,2.2 "$out/$kind.$rounds" "$out/$kind.$((rounds * 2))" |
    awk -v n="$rounds" '{ d = ($3 - $2) / n; if (d > 0.05 || d < -0.05) printf "%s %.1f\n", $1, d }' \
      >"$out/$kind.per"
}

syscalls_per_round baseline
syscalls_per_round read
join -a1 -a2 -e0 -o 0,1.2,2.2 "$out/read.per" "$out/baseline.per" | awk -v n="$rounds" '
  { r += $2; b += $3; line = line sprintf("%s%s %g/%g", sep, $1, $2, $3); sep = ", " }
  END {
    printf "strace, system calls per read (%d reads): readCard %.0f, baseline %.0f, module %+.0f", n, r, b, r - b
    printf " (target at most the baseline + 12: %s)\n", (r - b <= 12.5 ? "met" : "missed")
    printf "  by name, readCard/baseline: %s\n", line
  }'
