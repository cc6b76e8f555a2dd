#!/usr/bin/env bash
# cardlink.exe serve under Wine answers GET /api/v1/status with an initialised reader, keeps
# its port to itself (a second instance on it ends with exit 1), and ends cleanly on Ctrl-C
# (SIGINT).
#
# usage: serve_wine_check.sh WINE_RUN PROGRAM_FOLDER
set -euo pipefail
runner=$1
work=$(mktemp -d)
trap 'kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$2" "$work/dist"
rm -f "$work/dist/hardware/sdt/sim.ini"
cd "$work/dist"
"$runner" ./cardlink.exe serve --lang en --listen 127.0.0.1:0 </dev/null 2>"$work/log" &
pid=$!

port=
for _ in $(seq 1 600); do
  port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/log" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "cardlink.exe serve ended:"; cat "$work/log"; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "cardlink.exe serve did not start:"; cat "$work/log"; exit 1; }

exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$port" >&3
answer=$(timeout 20 cat <&3)
exec 3>&-
echo "$answer"
grep -q '^HTTP/1.1 200' <<<"$answer" || { echo "no 200"; exit 1; }
grep -q '"initialized":true,"port":1001' <<<"$answer" || { echo "no initialised reader"; exit 1; }

second=0
timeout 60 "$runner" ./cardlink.exe serve --lang en --listen "127.0.0.1:$port" </dev/null 2>"$work/second.log" ||
  second=$?
cat "$work/second.log"
[ "$second" = 1 ] || { echo "a second instance on the port: exit status $second, not 1"; exit 1; }
grep -q 'the port is in use' "$work/second.log" || { echo "no reason for the second instance"; exit 1; }

kill -INT "$pid"
status=0
wait "$pid" || status=$?
cat "$work/log"
[ "$status" = 0 ] || { echo "exit status $status after Ctrl-C"; exit 1; }
grep -q 'stopped; the reader is terminated' "$work/log"
