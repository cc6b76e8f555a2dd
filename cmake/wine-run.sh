#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine: the build's test emulator.
#
# usage: wine-run.sh PROGRAM.exe [ARGS...]
# A 32-bit program (PE machine type 0x14c) runs with Wine's 32-bit loader, /usr/lib/wine/wine
# (Debian's wine32:i386), any other with the 64-bit one; $CARDLINK_WINE overrides both.
# The Wine prefix is $CARDLINK_WINEPREFIX, else "wineprefix" in the build folder of the
# program (so one per build folder). It is created once, under a lock, before the first program
# runs; a stamp written after wineboot and the server have finished marks it ready, since Wine
# writes system.reg while the prefix is still being set up. $CARDLINK_WINESERVER_PERSIST: the
# seconds the prefix's server stays after its last program (10; 0 leaves the server to Wine,
# which ends it with its last program, and its session to the program run).
set -euo pipefail
program=$1
shift
# The PE machine type: the 16-bit word after "PE\0\0", whose offset is at 0x3c.
pe_machine() {
  local offset
  offset=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] && od -An -t x2 -j $((offset + 4)) -N 2 "$1" 2>/dev/null | tr -d ' '
}
if [ -n "${CARDLINK_WINE:-}" ]; then
  wine=$CARDLINK_WINE
elif [ "$(pe_machine "$program")" = 014c ]; then
  wine=/usr/lib/wine/wine
else
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  [ -x "$wine" ] || wine=/usr/lib/wine/wine64
fi
# The build folder: the nearest folder above the program that holds CMakeCache.txt.
build_dir=$(cd "$(dirname "$program")" && pwd)
while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do
  build_dir=$(dirname "$build_dir")
done
[ "$build_dir" = / ] && build_dir=$(cd "$(dirname "$program")/.." && pwd)
export WINEPREFIX=${CARDLINK_WINEPREFIX:-$build_dir/wineprefix}
# Programs in folders of their own find the build's DLLs in bin/.
export WINEPATH=${WINEPATH:-$build_dir/bin}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
ready="$WINEPREFIX.ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      "${wine%64}server" -w 2>/dev/null || wineserver -w 2>/dev/null || true
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# The first program of a server's session starts the session's system programs (services.exe,
# winedevice.exe, rpcss.exe and the rest), which inherit its standard error and hold it open
# for as long as the session lasts: a caller that reads the program's output to its end, as
# ctest does, waited for the session's end, up to the test's timeout (a test of 20 ms counted
# 100 s). So the server is started here, outliving its last program by $persist seconds, and
# its session is begun by a program whose outputs go nowhere. A server that is running
# refuses a second start (exit code 2).
persist=${CARDLINK_WINESERVER_PERSIST:-10}
if [ "$persist" != 0 ]; then
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  (
    flock 9
    if "$server" -p"$persist" </dev/null >/dev/null 2>&1 9>&-; then
      "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$program" "$@"
