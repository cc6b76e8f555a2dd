#!/usr/bin/env bash
# Builds the part of ACE's core library (libACE.a) that the Windows binaries link, for Windows
# with MinGW-w64, from Debian's own source package of ACE (the source of libace-dev), once per
# work folder.
#
# usage: build-ace-mingw.sh WORK_DIR [JOBS] [ARCH]
# ARCH is x86_64 (the default) or i686, the MinGW-w64 target of the build that uses it.
# Leaves ACE_ROOT in WORK_DIR/ace (headers in WORK_DIR/ace, the library in WORK_DIR/ace/lib)
# and the stamp WORK_DIR/ace.stamp. Code that uses it compiles with ACE_AS_STATIC_LIBS.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${2:-8}
arch=${3:-x86_64}
case "$arch" in
  x86_64 | i686) ;;
  *) echo "build-ace-mingw.sh: ARCH is x86_64 or i686, not '$arch'" >&2; exit 2 ;;
esac
triple=$arch-w64-mingw32

# The sources (ace/NAME.cpp) of the ACE classes that our code uses on Windows: the host's
# ACE_Thread_Mutex and ACE_Time_Value (host/hardware.h); ACE_Guard is a template and ACE_OS's
# calls are inline (__ACE_INLINE__). The other 400 sources of the library are never linked
# (the linker's trace, -Wl,-t,-t, names only these two members), so they are not built. Code
# that starts using another ACE class fails to link with an undefined ACE symbol: add the
# source of that class here.
sources=(Thread_Mutex Time_Value)

stamp=$work/ace.stamp
want="${sources[*]}"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && exit 0

# Unpacked into a fixed path, whatever the version.
if [ ! -d "$work/ace" ]; then
  src=$("$here/debian-source.sh" "$work/debian" ace)
  mv "$src" "$work/ace"
fi
ace_root=$work/ace

# Windows configuration, with the posix-thread compilers of MinGW-w64.
cat >"$ace_root/ace/config.h" <<'CONFIG'
#include "ace/config-win32.h"
CONFIG

# The flags of ACE's own build for this platform (platform_mingw32.GNU, static, optimised).
flags=(-Wnon-virtual-dtor -O3 -mthreads -fno-strict-aliasing -Wall -Wextra -Wpointer-arith -pipe
  -DNDEBUG -DACE_HAS_CUSTOM_EXPORT_MACROS=0 -Wno-unknown-pragmas -I"$ace_root" -DACE_NDEBUG
  -D__ACE_INLINE__ -DACE_AS_STATIC_LIBS)
echo "Building ACE for Windows (MinGW-w64, $arch; ${sources[*]}) in $ace_root ..."
objects=$work/obj
rm -rf "$objects" && mkdir -p "$objects" "$ace_root/lib"
log=$work/ace-build.log
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -I{} "$triple-g++-posix" "${flags[@]}" -c -o "$objects/{}.o" \
    "$ace_root/ace/{}.cpp" >"$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }
rm -f "$ace_root/lib/libACE.a"
"$triple-ar" rcs "$ace_root/lib/libACE.a" "$objects"/*.o
echo "$want" >"$stamp"
