#!/usr/bin/env bash
# cardlinkw.exe, the service's program at logon: a program of the GUI subsystem (no console
# window; cardlink.exe stays a console program), whose `serve` logs to its file, writes the
# audit line of a read to %ProgramData%\cardlink\audit.log (the number masked, no photo left
# in its start folder), and stops cleanly when the session ends (wineboot --end-session sends
# WM_QUERYENDSESSION and WM_ENDSESSION, as a logoff does): its stop line, the reader
# terminated, exit code 0. Windows need a display: without one the test runs under xvfb-run,
# and is skipped (77) without that.
#
# usage: windowless_wine_check.sh WINE_RUN PROGRAM_FOLDER
set -euo pipefail
runner=$1
if [ -z "${DISPLAY:-}" ] && [ -z "${CARDLINK_UNDER_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "SKIPPED: no display and no xvfb-run"; exit 77; }
  CARDLINK_UNDER_XVFB=1 exec xvfb-run -a bash "$0" "$@"
fi
work=$(mktemp -d)
pid=
# At the end the prefix's Wine processes go, so that the next run's start under its own display.
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; "$runner" wineboot.exe --kill >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cp -r "$2" "$work/dist"
rm -f "$work/dist/hardware/sdt/sim.ini"
cd "$work/dist"
# The subsystem word of the PE optional header: 2 GUI, 3 console.
subsystem() {
  local offset
  offset=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -t u2 -j $((offset + 24 + 68)) -N 2 "$1" | tr -d ' '
}
[ "$(subsystem cardlinkw.exe)" = 2 ] || { echo "cardlinkw.exe is no GUI program"; exit 1; }
[ "$(subsystem cardlink.exe)" = 3 ] || { echo "cardlink.exe is no console program"; exit 1; }
# The log in the Wine user's %LOCALAPPDATA%\cardlink (Wine sets that variable itself).
local=$("$runner" cmd.exe /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
log="$("$runner" winepath.exe -u "$local" 2>/dev/null | tr -d '\r')/cardlink/cardlink-serve.log"
rm -f "$log"
"$runner" ./cardlinkw.exe serve --lang en --listen 127.0.0.1:0 </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  grep -q 'listening on' "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { echo "cardlinkw.exe serve ended:"; cat "$log" || true; exit 1; }
  sleep 0.1
done
grep -q 'listening on' "$log" || { echo "cardlinkw.exe serve did not start"; exit 1; }
# One read, whose audit line goes to the rotated file of the program data folder, and whose
# photo is not kept.
data=$("$runner" cmd.exe /c 'echo %ProgramData%' 2>/dev/null | tr -d '\r')
audit="$("$runner" winepath.exe -u "$data" 2>/dev/null | tr -d '\r')/cardlink/audit.log"
rm -f "$audit"
port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log" | head -n 1)
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /api/v1/read HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n' \
  "$port" >&3
answer=$(timeout 20 cat <&3)
exec 3>&-
grep -q '110105199003071239' <<<"$answer" || { echo "the read gave no card"; exit 1; }
# The session ends.
"$runner" wineboot.exe --end-session --force
status=0
for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "cardlinkw.exe serve still runs after the session's end"; exit 1; }
wait "$pid" || status=$?
pid=
cat "$log"
[ "$status" = 0 ] || { echo "exit status $status at the session's end"; exit 1; }
grep -q 'stopped; the reader is terminated' "$log" || { echo "no clean stop in the log"; exit 1; }
echo "audit.log:"
cat "$audit"
grep -q '^audit .* origin=- card=resident number=110105\*\*\*\*\*\*\*\*1239 result=card reason=ok$' "$audit" ||
  { echo "no audit line of the read in $audit"; exit 1; }
if grep -q -e 110105199003071239 "$audit" "$log"; then echo "the logs hold the number"; exit 1; fi
find "$work/dist" -name '*.bmp' | grep . && { echo "the service left a photo in its start folder"; exit 1; }
exit 0
