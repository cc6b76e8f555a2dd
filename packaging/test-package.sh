#!/usr/bin/env bash
# The Debian packages as a user meets them: built by `make package` in PACKAGES (a folder of
# .deb files), inspected, checked by lintian, installed with dpkg, used, and removed again.
#   packaging/test-package.sh PACKAGES
# Installing needs root: without it, or when cardlink is already installed on this machine
# (the test would replace it), the test stops after lintian and says why.
set -euo pipefail
packages=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=1.0.0
arch=$(dpkg --print-architecture)
# A package of this architecture, or of all (the Python module).
deb() {
  if [ -f "$packages/${1}_${version}_all.deb" ]; then echo "$packages/${1}_${version}_all.deb"
  else echo "$packages/${1}_${version}_${arch}.deb"; fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
step() { echo "== $*"; }

for name in cardlink cardlink-sim libcardhost1 libcardhost-dev libcardlink1 libcardlink-dev \
  python3-cardlink; do
  [ -f "$(deb $name)" ] || { echo "FAILED: no $(deb $name): run make package first"; exit 1; }
done

# The file lists and what each package declares.
for name in cardlink cardlink-sim libcardhost1 libcardhost-dev libcardlink1 libcardlink-dev \
  python3-cardlink; do
  step "$name: files and dependencies"
  dpkg-deb -f "$(deb $name)" Depends Suggests | sed 's/^/  /'
  dpkg-deb -c "$(deb $name)" | awk '$6 !~ /\/$/ {print "  " $6, $7, $8}'
done
listing() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}'; }
# The vendor's libraries and the simulator are not in the tool's package.
if listing cardlink | grep -E '(sdtapi|WltRS)\.dll|libsdtsim'; then
  fail "the cardlink package holds the simulated reader"
fi
listing cardlink-sim | grep -q 'hardware/sdt/sdtapi.dll$' || fail "cardlink-sim lacks the stand-in"
# Nothing that a run or a test leaves behind.
if for name in cardlink cardlink-sim; do listing $name; done |
  grep -E 'zp\.(lock|wlt|bmp)|photo\.bmp|sim\.ini|/img/|_test|\.bmp$'; then
  fail "a package holds a file that a run leaves behind"
fi
# The run-time dependencies that the program needs.
depends=$(dpkg-deb -f "$(deb cardlink)" Depends)
for needed in "libcardhost1 (= $version)" libace- libpng16 libc6; do
  [[ $depends == *"$needed"* ]] || fail "cardlink does not depend on $needed"
done
# Every ELF file is stripped.
mkdir "$work/tree"
for name in cardlink cardlink-sim libcardhost1 libcardlink1; do dpkg-deb -x "$(deb $name)" "$work/tree"; done
while IFS= read -r -d '' file; do
  if file "$file" | grep -q 'ELF' && ! file "$file" | grep -q ', stripped'; then
    fail "not stripped: ${file#"$work"/tree}"
  fi
done < <(find "$work/tree" -type f -print0)

step "lintian"
lintian_output=$(lintian --fail-on error "$packages"/*_"${version}"_{"${arch}",all}.deb 2>&1) ||
  fail "lintian reports errors"
lintian_output=$(echo "$lintian_output" | grep -v 'running with root privileges' || true)
echo "${lintian_output:-(no tags)}" | sed 's/^/  /'

if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: installing the packages needs root (dpkg -i)"
  exit $((failures > 0))
fi
if dpkg-query -W -f='${Status}' cardlink 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIPPED: cardlink is installed on this machine; the test would replace it"
  exit $((failures > 0))
fi
# One package test at a time on a machine.
exec 9>/run/lock/cardlink-package-test.lock
flock -w 600 9

before=$(dpkg-query -W -f='${Package}\n' | sort)
cleanup() {
  dpkg --purge cardlink-sim python3-cardlink libcardlink-dev libcardlink1 libcardhost-dev cardlink libcardhost1 >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

step "dpkg -i libcardhost1 cardlink"
dpkg -i "$(deb libcardhost1)" "$(deb cardlink)" >/dev/null
[ "$(command -v cardlink)" = /usr/bin/cardlink ] || fail "cardlink is not on the PATH"
[ -f /usr/lib/cardlink/hardware/sdt/device.ini ] || fail "the device configuration is not reached"
[ -f /usr/lib/cardlink/config/hardware.ini ] || fail "config/hardware.ini is not reached"
dpkg-query -W -f='${Conffiles}\n' cardlink | grep -q /etc/cardlink/hardware/sdt/device.ini ||
  fail "device.ini is not a conffile"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify --man=no /usr/lib/systemd/user/cardlink.service >"$work/verify" 2>&1 ||
    { cat "$work/verify"; fail "the user unit does not verify"; }
  # The exposure of the user unit as systemd rates it (9.6 before it was hardened).
  systemd-analyze security --offline=true /usr/lib/systemd/user/cardlink.service 2>&1 |
    grep 'Overall exposure' | sed 's/^/  /'
fi

step "cardlink check without the vendor's libraries (no reader)"
mkdir "$work/run"
cd "$work/run"
code=0
cardlink check --lang en >"$work/out" 2>&1 || code=$?
sed 's/^/  /' "$work/out"
echo "  exit code $code"
[ $code = 3 ] ||
  fail "cardlink check exited with $code, not 3 (the reader could not be initialised)"
grep -q 'sdtapi.dll' "$work/out" && grep -q 'WltRS.dll' "$work/out" ||
  fail "cardlink check does not name the missing vendor libraries"

step "dpkg -i cardlink-sim: cardlink check and read on the simulated reader"
dpkg -i "$(deb cardlink-sim)" >/dev/null
code=0
cardlink check --lang en >"$work/out" 2>&1 || code=$?
sed 's/^/  /' "$work/out"
[ $code = 0 ] || fail "cardlink check on the simulated reader exited with $code"
grep -qi 'simulated reader' "$work/out" || fail "cardlink check does not say: simulated reader"
code=0
cardlink read --answer no >"$work/out" 2>&1 || code=$?
sed 's/^/  /' "$work/out"
[ $code = 0 ] || fail "cardlink read on the simulated reader exited with $code"
grep -q 110105199003071239 "$work/out" || fail "cardlink read shows no ID number"
[ -f img/P110105199003071239.bmp ] || fail "cardlink read filed no photo in the current folder"

step "cardlink serve as the user unit starts it: its working folder, the link to the configuration"
exec_start=$(sed -n 's/^ExecStart=//p' /usr/lib/systemd/user/cardlink.service)
mkdir "$work/state"
ln -sT /etc/cardlink/config "$work/state/config"
(cd "$work/state" && exec $exec_start --listen 127.0.0.1:0) >"$work/serve.log" 2>&1 &
serve_pid=$!
port=""
for _ in $(seq 100); do
  # The address line, in whatever language the service runs in.
  port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/serve.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
status=""
if [ -n "$port" ]; then
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' \
    "$port" >&3
  status=$(tail -n 1 <&3)
  exec 3>&-
fi
kill -TERM $serve_pid
code=0
wait $serve_pid || code=$?
sed 's/^/  /' "$work/serve.log"
echo "  status: $status"
[ $code = 0 ] || fail "cardlink serve ended with $code on SIGTERM"
[[ $status == *'"initialized":true'* ]] || fail "the service's reader is not initialised"
[[ $status == *'"simulated":true'* ]] || fail "the service's status does not say simulated"

step "the site's settings: an allowed origin in /etc/cardlink/config/serve.ini, the unit's command"
dpkg-query -W -f='${Conffiles}\n' cardlink | grep -q /etc/cardlink/config/serve.ini ||
  fail "serve.ini is not a conffile"
cp /etc/cardlink/config/serve.ini "$work/serve.ini.packaged"
printf '# the site of this test\nallow-origin = https://checkin.example.com\n' \
  >/etc/cardlink/config/serve.ini
# The user's own folders, as a session has them.
mkdir -p "$work/home" "$work/runtime" "$work/xdg-config/cardlink"
chmod 700 "$work/runtime"
as_session() { HOME="$work/home" XDG_CONFIG_HOME="$work/xdg-config" XDG_RUNTIME_DIR="$work/runtime" "$@"; }
echo "  the unit runs: $exec_start (in $work/state)"
start_service() {
  (cd "$work/state" && as_session exec $exec_start --listen 127.0.0.1:0 "$@") >"$work/serve.log" 2>&1 &
  serve_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/serve.log" | head -n 1)
    [ -n "$port" ] && break
    kill -0 $serve_pid 2>/dev/null || break
    sleep 0.1
  done
}
# The status line of METHOD PATH sent from a page of ORIGIN.
request() {
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nOrigin: %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n' \
    "$1" "$2" "$port" "$3" >&3
  head -n 1 <&3 | tr -d '\r'
  exec 3>&-
}
start_service
if [ -n "$port" ]; then
  allowed=$(request POST /api/v1/read https://checkin.example.com)
  refused=$(request POST /api/v1/read https://other.example.com)
  echo "  POST /api/v1/read from https://checkin.example.com: $allowed"
  echo "  POST /api/v1/read from https://other.example.com: $refused"
  [[ $allowed == *' 200 '* ]] || fail "the site's origin is not allowed"
  [[ $refused == *' 403 '* ]] || fail "an origin the site does not allow is not refused"
else
  fail "cardlink serve did not start with the site's settings"
fi
kill -TERM $serve_pid
wait $serve_pid || true
sed 's/^/  /' "$work/serve.log"
grep -q 'audit .* origin=https://checkin.example.com card=resident number=110105\*\*\*\*\*\*\*\*1239 result=card' \
  "$work/serve.log" || fail "no audit line of the read, or its number not masked"
if grep -q -e 110105199003071239 -e '陈思远' "$work/serve.log"; then
  fail "the service's log holds card data"
fi
leftover=$(find "$work/state" "$work/runtime" -name '*.bmp' -o -name 'zp.wlt' | tr '\n' ' ')
[ -z "$leftover" ] || fail "the service's read left: $leftover"

step "a user's settings file that adds an origin is refused"
printf 'allow-origin = https://checkin.example.com\nallow-origin = https://mine.example.com\n' \
  >"$work/xdg-config/cardlink/serve.ini"
code=0
(cd "$work/state" && as_session $exec_start --listen 127.0.0.1:0) >"$work/serve.log" 2>&1 || code=$?
sed 's/^/  /' "$work/serve.log"
echo "  exit code $code"
[ $code = 2 ] || fail "cardlink serve with a widening user file exited with $code, not 2"
grep -q "serve.ini, line 2: allow-origin https://mine.example.com is not allowed by the site's settings" \
  "$work/serve.log" || fail "the refusal does not name the file, the line and the reason"
rm "$work/xdg-config/cardlink/serve.ini"
cardlink config --lang en | sed -n '/service.s settings/,$p' | sed 's/^/  /'
cp "$work/serve.ini.packaged" /etc/cardlink/config/serve.ini

step "the documents and the manual page"
for doc in README.md docs/serve.md docs/installing.md docs/serve-page.png; do
  [ -f "/usr/share/doc/cardlink/$doc" ] || fail "/usr/share/doc/cardlink/$doc is missing"
done
for command in read check config info serve sim autostart help; do
  zcat /usr/share/man/man1/cardlink.1.gz | grep -q "^\.SS $command\$" ||
    fail "the manual page lacks the command $command"
done

# The scenario that `cardlink sim` writes goes with the package.
cardlink sim card none >/dev/null
[ -f /usr/lib/cardlink/hardware/sdt/sim.ini ] || fail "cardlink sim wrote no sim.ini"

step "libcardhost-dev: the embedding example of docs/embedding.md built with find_package and pkg-config"
dpkg -i "$(deb libcardhost-dev)" >/dev/null
awk '/^# Embedding the plug-in in another host/ {in_section = 1}
     in_section && /^```cpp/ {in_code = 1; next}
     in_code && /^```/ {exit}
     in_code {print}' "$source_dir/docs/embedding.md" >"$work/embedding_example.inc"
[ -s "$work/embedding_example.inc" ] || fail "docs/embedding.md has no embedding example"
# The installed module names no library of ours: the host provides the host interfaces.
if readelf -d /usr/lib/cardlink/cardlink_SDT.so | grep NEEDED | grep -q libcardhost; then
  fail "the installed module names the host library"
fi
if cmake -S "$source_dir/packaging/embed" -B "$work/embed" -DEXAMPLE_DIR="$work" \
  >"$work/log" 2>&1 && cmake --build "$work/embed" >>"$work/log" 2>&1; then
  # It loads the installed module and reads the simulated reader's default card, in a working
  # folder of its own where it files the photo.
  cardlink sim reset >/dev/null
  mkdir "$work/embed-run"
  code=0
  (cd "$work/embed-run" && "$work/embed/embed") >"$work/out" 2>&1 || code=$?
  sed 's/^/  /' "$work/out"
  [ $code = 0 ] || fail "the embedding example exited with $code"
  grep -q '^110105199003071239 img\\P110105199003071239\.bmp$' "$work/out" ||
    fail "the embedding example did not read the default card"
  [ -f "$work/embed-run/img/P110105199003071239.bmp" ] ||
    fail "the embedding example filed no photo in its working folder"
else
  cat "$work/log"
  fail "the embedding example does not build with find_package(cardhost)"
fi
# shellcheck disable=SC2046
g++ -std=c++17 -I"$work" $(pkg-config --cflags cardhost) -o "$work/embed-pc" \
  "$source_dir/packaging/embed/main.cc" $(pkg-config --libs cardhost) -ldl >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the embedding example does not build with pkg-config cardhost"; }

step "libcardlink1, libcardlink-dev, python3-cardlink: Python's cardlink.read(), the C host built with pkg-config and find_package"
dpkg -i "$(deb libcardlink1)" "$(deb libcardlink-dev)" "$(deb python3-cardlink)" >/dev/null
for file in /usr/include/cardlink/cardlink.h /usr/lib/python3/dist-packages/cardlink.py \
  /usr/share/cardlink/node/cardlink.js; do
  [ -f "$file" ] || fail "$file is missing"
done
cardlink sim reset >/dev/null
code=0
/usr/bin/python3 -c 'import cardlink, sys
document = cardlink.read(language="en")
print(document["outcome"], document["reason"], document["fields"][4:5])
sys.exit(document["reason"] != "ok")' >"$work/out" 2>&1 || code=$?
sed 's/^/  /' "$work/out"
[ $code = 0 ] || fail "cardlink.read() in Python did not read the card"
# shellcheck disable=SC2046
if gcc -std=c89 -pedantic -Wall -Wextra -Werror $(pkg-config --cflags cardlink) -o "$work/c_host" \
  "$source_dir/capi/c_host.c" $(pkg-config --libs cardlink) >"$work/log" 2>&1; then
  code=0
  CARDLINK_SIM="cardlink sim " "$work/c_host" >"$work/out" 2>&1 || code=$?
  sed 's/^/  /' "$work/out"
  [ $code = 0 ] || fail "the C host exited with $code"
else
  cat "$work/log"
  fail "the C host does not build with pkg-config cardlink"
fi
cmake -S "$source_dir/packaging/embed-c" -B "$work/embed-c" -DSOURCE="$source_dir/capi/c_host.c" \
  >"$work/log" 2>&1 && cmake --build "$work/embed-c" >>"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the C host does not build with find_package(cardlink)"; }

step "dpkg -r: nothing left behind but the configuration"
cd /
dpkg -r cardlink-sim python3-cardlink libcardlink-dev libcardlink1 libcardhost-dev cardlink libcardhost1 >/dev/null
[ ! -e /usr/lib/cardlink/hardware/sdt/sim.ini ] || fail "sim.ini stays after dpkg -r cardlink-sim"
[ ! -e /usr/lib/cardlink ] || { find /usr/lib/cardlink; fail "/usr/lib/cardlink stays"; }
left=$(find /etc/cardlink -type f | sort | tr '\n' ' ')
[ "$left" = "/etc/cardlink/config/hardware.ini /etc/cardlink/config/serve.ini /etc/cardlink/hardware/sdt/device.ini " ] ||
  fail "dpkg -r left: $left"
# A package with a removal script stays known to dpkg until purged, as dpkg does with any.
dpkg --purge cardlink-sim python3-cardlink libcardlink-dev libcardlink1 libcardhost-dev cardlink libcardhost1 >/dev/null 2>&1
[ ! -e /etc/cardlink ] || fail "/etc/cardlink stays after dpkg --purge"
after=$(dpkg-query -W -f='${Package}\n' | sort)
[ "$before" = "$after" ] ||
  fail "the installed packages differ: $(diff <(echo "$before") <(echo "$after"))"

if [ $failures -gt 0 ]; then
  echo "package test: $failures failures"
  exit 1
fi
echo "package test: passed"
