#!/usr/bin/env bash
# The Windows zips and installers as a user meets them: each word size's program zip unpacked
# into a fresh folder and run under Wine, first alone (no vendor libraries: cardlink check names
# them), then with the simulated reader's zip unpacked into the same folder (a card is read);
# then the installer run silently into a fresh folder, its logon entry made, and uninstalled.
#   packaging/test-windows-zips.sh PACKAGES...   (folders of zips made by `make windows-package`)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=1.0.0
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
# `wineserver -w` below waits for the installer's programs through the server's end, which a
# server kept for the next program (cmake/wine-run.sh) would put off.
export CARDLINK_WINESERVER_PERSIST=0
trap 'rm -rf "$work"' EXIT

for packages in "$@"; do
  packages=$(cd "$packages" && pwd)
  program_zip=$(ls "$packages"/cardlink-"$version"-win*.zip | grep -v -- '-sim\.zip$')
  sim_zip=${program_zip%.zip}-sim.zip
  name=$(basename "$program_zip" .zip)
  echo "== $name.zip"
  unzip_to() { (cd "$2" && cmake -E tar xf "$1"); }
  folder=$work/$name
  mkdir -p "$folder"
  unzip_to "$program_zip" "$folder"
  (cd "$folder" && find . -type f | sort | sed 's/^\.\//  /')
  # Only the program folder: no test, build or run files, no stand-ins.
  if (cd "$folder" && find . -type f) |
    grep -E '_test|\.a$|\.obj$|CMake|googletest|sdtapi|WltRS|sdtsim|sim\.ini|zp\.|\.bmp$'; then
    fail "$name.zip holds files that are not the program folder's"
  fi
  [ -f "$folder/config/hardware.ini" ] && [ -f "$folder/hardware/sdt/device.ini" ] ||
    fail "$name.zip lacks the configuration"
  # Under Wine, with nothing but the folder itself on the DLL path: a DLL the zip lacks is missing.
  # The Wine prefix is the build's, made once.
  run() {
    (cd "$folder" && WINEPATH='C:\windows' CARDLINK_WINEPREFIX="$(dirname "$packages")/wineprefix" \
      "$source_dir/cmake/wine-run.sh" ./cardlink.exe "$@")
  }
  code=0
  run check --lang en >"$work/out" 2>&1 || code=$?
  sed 's/^/  /' "$work/out"
  [ $code = 3 ] ||
    fail "$name: cardlink.exe check without vendor libraries exited with $code, not 3"
  grep -q 'sdtapi.dll will not load' "$work/out" && grep -q 'WltRS.dll will not load' "$work/out" ||
    fail "$name: cardlink.exe check does not name the missing vendor libraries"

  echo "== $name-sim.zip unpacked into the same folder"
  unzip_to "$sim_zip" "$folder"
  (cd "$folder" && find hardware -type f | sort | sed 's/^/  /')
  code=0
  run check --lang en >"$work/out" 2>&1 || code=$?
  sed 's/^/  /' "$work/out"
  [ $code = 0 ] || fail "$name: cardlink.exe check on the simulated reader exited with $code"
  grep -qi 'simulated reader' "$work/out" ||
    fail "$name: cardlink.exe check does not say: simulated reader"
  code=0
  run read --answer no --json >"$work/out" 2>&1 || code=$?
  [ $code = 0 ] || { cat "$work/out"; fail "$name: cardlink.exe read exited with $code"; }
  grep -q '"idNumber": "110105199003071239"' "$work/out" ||
    fail "$name: cardlink.exe read read no card"
  head -c 2 "$folder/img/P110105199003071239.bmp" 2>/dev/null | grep -q BM ||
    fail "$name: cardlink.exe read filed no photo"
  photo=$folder/img/P110105199003071239.bmp
  echo "  read: a card, the photo $(wc -c <"$photo") bytes"

  # The C library for hosts of other compilers: a plain C host built by the MinGW C compiler
  # against the zip's header and import library alone, run in the folder.
  for file in cardlink.dll sdk/cardlink.h sdk/cardlink.lib cardlink.py cardlink.js docs/openapi.json; do
    [ -f "$folder/$file" ] || fail "$name.zip lacks $file"
  done
  case $name in
    *-win64) cc=x86_64-w64-mingw32-gcc ;;
    *) cc=i686-w64-mingw32-gcc ;;
  esac
  if $cc -std=c89 -pedantic -Wall -Wextra -Werror -I"$folder/sdk" -o "$folder/c_host.exe" \
    "$source_dir/capi/c_host.c" "$folder/sdk/cardlink.lib" >"$work/log" 2>&1; then
    code=0
    (cd "$folder" && WINEPATH='C:\windows' CARDLINK_WINEPREFIX="$(dirname "$packages")/wineprefix" \
      "$source_dir/cmake/wine-run.sh" ./c_host.exe) >"$work/out" 2>&1 || code=$?
    sed 's/^/  /' "$work/out"
    [ $code = 0 ] || fail "$name: the C host built against sdk\\ exited with $code"
    rm -f "$folder/c_host.exe"
  else
    cat "$work/log"
    fail "$name: the C host does not build against the zip's sdk\\"
  fi

  installer=${program_zip%.zip}.exe
  echo "== $(basename "$installer"): a silent install (the default parts) into a fresh folder"
  target=$work/$name-installed
  prefix=$(dirname "$packages")/wineprefix
  wine_path() { echo "Z:${1//\//\\}"; }
  CARDLINK_WINEPREFIX=$prefix "$source_dir/cmake/wine-run.sh" "$installer" /S "/D=$(wine_path "$target")"
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
  (cd "$target" && find . -type f | sort | sed 's/^\.\//  /')
  [ -f "$target/cardlink.exe" ] && [ -f "$target/Uninstall.exe" ] || fail "$name.exe installed no program"
  [ ! -e "$target/hardware/sdt/sdtapi.dll" ] || fail "$name.exe installs the stand-ins by default"
  folder=$target
  code=0
  run check --lang en >"$work/out" 2>&1 || code=$?
  [ $code = 3 ] || { cat "$work/out"; fail "$name: the installed cardlink.exe check exited with $code"; }
  # The logon entry: made, shown, and removed again by the uninstaller.
  # With the service's options, which go to the site's settings file.
  run autostart on --allow-origin https://checkin.example.com --keep-photos 1 >"$work/out" 2>&1 ||
    { cat "$work/out"; fail "$name: autostart on failed"; }
  sed 's/^/  /' "$work/out"
  grep -q "cardlinkw.exe\" serve --workdir" "$work/out" ||
    fail "$name: autostart on shows no logon entry of the windowless program"
  site=$(ls "$prefix"/drive_c/ProgramData/cardlink/serve.ini 2>/dev/null || true)
  { [ -n "$site" ] && grep -q '^allow-origin = https://checkin.example.com$' "$site" &&
    grep -q '^keep-photos = 1$' "$site"; } ||
    fail "$name: autostart on did not write the options to the site's settings file"
  rm -f "$site"
  # The service's working folder has its copy of the shared hardware file.
  ls "$prefix"/drive_c/users/*/AppData/Local/cardlink/config/hardware.ini >/dev/null 2>&1 ||
    fail "$name: autostart on gave the work folder no config\\hardware.ini"
  WINEPREFIX=$prefix /usr/lib/wine/wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' \
    /v cardlink 2>/dev/null | grep -q 'cardlinkw.exe' || fail "$name: no Run entry in the registry"
  CARDLINK_WINEPREFIX=$prefix "$source_dir/cmake/wine-run.sh" "$target/Uninstall.exe" /S
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
  [ ! -e "$target/cardlink.exe" ] || fail "$name: the uninstaller left cardlink.exe"
  if WINEPREFIX=$prefix /usr/lib/wine/wine reg query \
    'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v cardlink >/dev/null 2>&1; then
    fail "$name: the uninstaller left the logon entry"
  fi
  echo "  installed, checked, logon entry made, uninstalled"
done

if [ $failures -gt 0 ]; then
  echo "Windows zip test: $failures failures"
  exit 1
fi
echo "Windows zip test: passed"
