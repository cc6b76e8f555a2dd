#!/usr/bin/env bash
# cardlink.exe check on a console whose code page is 936, as on a Chinese Windows desk: the
# screen shows the Chinese texts that the same command writes as UTF-8 when redirected. The
# console is Wine's on a terminal (script(1) gives it one, in a UTF-8 locale); cmd.exe sets the
# code page with chcp, and the screen is compared with the redirected output, line breaks aside
# (the console wraps at 80 columns).
#
# usage: console_wine_check.sh WINE_RUN PROGRAM_FOLDER
set -euo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$2" "$work/dist"
rm -f "$work/dist/hardware/sdt/sim.ini"
cd "$work/dist"
# cmd.exe of the Wine that runs this build's programs (a 32-bit one for the 32-bit build).
machine=$(od -An -t x2 -j $(($(od -An -t u4 -j 60 -N 4 cardlink.exe | tr -d ' ') + 4)) -N 2 cardlink.exe | tr -d ' ')
if [ "$machine" = 014c ]; then export CARDLINK_WINE=${CARDLINK_WINE:-/usr/lib/wine/wine}; fi
export LC_ALL=C.UTF-8
"$runner" ./cardlink.exe check --lang zh_CN >"$work/redirected" 2>&1 || true
script -qfec "'$runner' cmd.exe /c 'chcp 936 & cardlink.exe check --lang zh_CN'" "$work/screen" \
  >/dev/null 2>&1 </dev/null || true
# The screen as text: no terminal controls, no script(1) lines, no line breaks.
flat() { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$1" | grep -v -e '^Script ' -e 'code page' | tr -d '\r\n'; }
screen=$(flat "$work/screen")
redirected=$(flat "$work/redirected")
echo "screen:"
sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/screen" | grep -v '^Script ' | sed 's/^/  /'
grep -q '读卡器“sdt”' "$work/redirected" || { echo "the redirected output is not Chinese"; exit 1; }
grep -q 'Active code page: 936' "$work/screen" || { echo "the console's code page is not 936"; exit 1; }
[ "$screen" = "$redirected" ] || {
  echo "the screen differs from the redirected output:"
  cat "$work/redirected"
  exit 1
}
echo "the screen shows what the redirected output holds"
