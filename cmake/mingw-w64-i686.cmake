# Cross-compiling for 32-bit Windows with MinGW-w64 (see mingw-w64.cmake).
set(CARDLINK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
