#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine: the build's test emulator.
#
# usage: wine-run.sh PROGRAM.exe [ARGS...]
# The Wine prefix is $CARDLINK_WINEPREFIX, else "wineprefix" beside the program's bin/ folder
# (so one per build folder). It is created once, under a lock, before the first program runs.
set -euo pipefail
program=$1
shift
wine=${CARDLINK_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
[ -x "$wine" ] || wine=/usr/lib/wine/wine64
if [ -z "${CARDLINK_WINEPREFIX:-}" ]; then
  bin_dir=$(cd "$(dirname "$program")" && pwd)
  CARDLINK_WINEPREFIX=$(dirname "$bin_dir")/wineprefix
fi
export WINEPREFIX=$CARDLINK_WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      "${wine%64}server" -w 2>/dev/null || wineserver -w 2>/dev/null || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$program" "$@"
