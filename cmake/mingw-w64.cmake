# Cross-compiling for Windows with MinGW-w64 (posix thread model, for std::thread and
# std::mutex). 64-bit (x86_64) unless CARDLINK_MINGW_ARCH is i686 (cmake/mingw-w64-i686.cmake).
#
# The GCC runtime:
#   x86_64  every program and library links libgcc, libstdc++ and winpthread statically, so
#           the .exe and .dll files need no MinGW runtime DLL beside them. Exceptions unwind
#           through Windows' own table-based unwinder (SEH), which crosses every module.
#   i686    the 32-bit compiler unwinds with DWARF tables that each copy of libgcc registers
#           for its own module only: an exception thrown in one DLL and caught in another ends
#           the process when libgcc is linked into each. So every module links the shared
#           runtime (libgcc_s_dw2-1.dll, libstdc++-6.dll, libwinpthread-1.dll), one unwinder for
#           the whole process, and the build copies those DLLs into bin/ and the program folder.
if(NOT CARDLINK_MINGW_ARCH)
  set(CARDLINK_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${CARDLINK_MINGW_ARCH})

set(MINGW_TRIPLE ${CARDLINK_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(CARDLINK_MINGW_ARCH STREQUAL "i686")
  set(CARDLINK_SHARED_GCC_RUNTIME ON)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-shared-libgcc")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-shared-libgcc")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "-shared-libgcc")
else()
  set(CARDLINK_SHARED_GCC_RUNTIME OFF)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  # A DLL exports none of the static runtime's symbols, also when it exports all of its own.
  set(CARDLINK_RUNTIME_ARCHIVES
      libgcc.a:libgcc_eh.a:libstdc++.a:libsupc++.a:libwinpthread.a:libpthread.a:libmingwex.a)
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,${CARDLINK_RUNTIME_ARCHIVES}")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,${CARDLINK_RUNTIME_ARCHIVES}")
endif()

# Test programs run under Wine (ctest, and gtest discovery at build time), through a runner
# that gives each build folder its own Wine prefix and picks Wine's 32- or 64-bit loader.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
