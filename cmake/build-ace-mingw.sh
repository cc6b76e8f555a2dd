#!/usr/bin/env bash
# Builds ACE's core library (libACE.a) for Windows with MinGW-w64, from Debian's own source
# package of ACE (the source of libace-dev), once per work folder.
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
stamp=$work/ace.stamp
[ -f "$stamp" ] && exit 0

# Unpacked into a fixed path, whatever the version.
if [ ! -d "$work/ace" ]; then
  src=$("$here/debian-source.sh" "$work/debian" ace)
  mv "$src" "$work/ace"
fi
export ACE_ROOT=$work/ace
export MPC_ROOT=$ACE_ROOT/MPC

# Windows configuration, with the posix-thread compilers of MinGW-w64.
cat >"$ACE_ROOT/ace/config.h" <<'CONFIG'
#include "ace/config-win32.h"
CONFIG
cat >"$ACE_ROOT/include/makeinclude/platform_macros.GNU" <<MACROS
CROSS_COMPILE = $triple-
static_libs_only = 1
debug = 0
optimize = 1
include \$(ACE_ROOT)/include/makeinclude/platform_mingw32.GNU
CC = $triple-gcc-posix
CXX = $triple-g++-posix
DLD = \$(CXX)
LD = \$(CXX)
MACROS

cd "$ACE_ROOT/ace"
perl "$ACE_ROOT/bin/mpc.pl" -type gnuace ace.mpc >"$work/ace-mpc.log" 2>&1 ||
  { cat "$work/ace-mpc.log" >&2; exit 1; }
echo "Building ACE for Windows (MinGW-w64, $arch) in $ACE_ROOT ..."
# Without the calling make's variables (BUILD, for one, means something else to ACE's).
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u MAKEOVERRIDES -u BUILD make -f GNUmakefile.ACE -j"$jobs" >"$work/ace-build.log" 2>&1 ||
  { tail -n 40 "$work/ace-build.log" >&2; exit 1; }
ls "$ACE_ROOT/lib/libACE.a" >/dev/null
touch "$stamp"
