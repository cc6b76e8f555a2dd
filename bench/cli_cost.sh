#!/usr/bin/env bash
# What `cardlink read` costs as a whole process, in a copy of the program folder with the
# simulated reader's default card: CPU time (median of 21 runs, user + system, from wait4) and
# instructions under callgrind, the whole process and that less the vendor stand-ins' own
# entries (SDT_* and GetBmp, inclusive), which any host makes. The waits of the configuration
# (try-find-card-delay) sleep and cost no CPU.
# Usage: bench/cli_cost.sh <program folder>
set -euo pipefail
dist=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$dist" "$work/dist"
cd "$work/dist"
./cardlink sim reset >/dev/null
./cardlink read --answer no >/dev/null

cpu=$(python3 -c '
import os, statistics, subprocess
times = []
for _ in range(21):
    p = subprocess.Popen(["./cardlink", "read", "--answer", "no"], stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(p.pid, 0)
    times.append((usage.ru_utime + usage.ru_stime) * 1000)
print("%.1f" % statistics.median(times))')

valgrind --tool=callgrind --callgrind-out-file="$work/read.out" ./cardlink read --answer no \
  >/dev/null 2>"$work/read.log" || { cat "$work/read.log" >&2; exit 1; }
total=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/read.out")
vendor=$(callgrind_annotate --inclusive=yes --threshold=100 "$work/read.out" 2>/dev/null |
  awk '/:(SDT_[A-Za-z]+|GetBmp) \[/ { gsub(",", "", $1); s += $1 } END { printf "%d", s }')
awk -v c="$cpu" -v t="$total" -v v="$vendor" 'BEGIN {
  printf "cardlink read, whole process: CPU %.1f ms (median of 21), instructions %.2f M, %.2f M", c, t / 1e6, (t - v) / 1e6
  printf " besides the vendor entries (%.2f M) (targets at most 7 ms and 8 M: %s, %s)\n", v / 1e6,
    (c <= 7 ? "met" : "missed"), ((t - v) <= 8e6 ? "met" : "missed") }'
