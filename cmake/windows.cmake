# The dependencies of the Windows build (cross-compiled with cmake/mingw-w64.cmake), under the
# target names that the rest of the build uses on every platform:
#   PkgConfig::ACE   ACE's core library built for Windows by cmake/build-ace-mingw.sh (static);
#   PkgConfig::INIH  the INI parser (host/win/: inih's interface, built with the host);
#   GTest::*         GoogleTest built from Debian's sources in /usr/src/googletest.
set(CARDLINK_ACE_ROOT "" CACHE PATH "ACE_ROOT of ACE built for Windows (cmake/build-ace-mingw.sh)")
if(NOT EXISTS "${CARDLINK_ACE_ROOT}/lib/libACE.a")
  message(FATAL_ERROR "No ACE for Windows in CARDLINK_ACE_ROOT='${CARDLINK_ACE_ROOT}': "
                      "run cmake/build-ace-mingw.sh (make windows does).")
endif()
add_library(PkgConfig::ACE INTERFACE IMPORTED)
set_target_properties(PkgConfig::ACE PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CARDLINK_ACE_ROOT}"
  # Static ACE; our programs keep their own main (ACE would rename it to run its object
  # manager, which nothing of ours needs).
  INTERFACE_COMPILE_DEFINITIONS "ACE_AS_STATIC_LIBS;ACE_DOESNT_DEFINE_MAIN"
  INTERFACE_LINK_LIBRARIES
    "${CARDLINK_ACE_ROOT}/lib/libACE.a;ws2_32;mswsock;iphlpapi;wsock32;netapi32")

add_library(PkgConfig::INIH INTERFACE IMPORTED)
set_target_properties(PkgConfig::INIH PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/host/win"
  INTERFACE_LINK_LIBRARIES cardlink_ini)

find_package(Threads REQUIRED)

# Debugging information of line tables only (-g1, after the build type's -g): a backtrace keeps
# its functions, files and lines, and GCC's code is the same. The descriptions of variables and
# types that -g adds cost MinGW a third of each compile and twelve times the object size (the
# end-to-end test: 20 s and 17.6 MB with -g, 12 s and 5 MB with -g1), and the zips and
# installers are stripped in any case.
add_compile_options(-g1)

# windows.h without the old winsock.h, so that it and ACE's winsock2.h may come in any order.
add_compile_definitions(WIN32_LEAN_AND_MEAN)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Header-only libraries from Debian, seen through a folder that holds only them (the build
# machine's /usr/include must not leak into a Windows build).
set(cardlink_header_only ${CMAKE_BINARY_DIR}/header-only)
foreach(folder nlohmann CLI)
  if(EXISTS /usr/include/${folder} AND NOT EXISTS ${cardlink_header_only}/${folder})
    file(COPY /usr/include/${folder} DESTINATION ${cardlink_header_only})
  endif()
endforeach()
set(nlohmann_json_DIR ${cardlink_header_only}/cmake CACHE PATH "" FORCE)
file(WRITE ${cardlink_header_only}/cmake/nlohmann_jsonConfig.cmake "
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${cardlink_header_only})
endif()
")
file(WRITE ${cardlink_header_only}/cmake/nlohmann_jsonConfigVersion.cmake "
set(PACKAGE_VERSION 3)
set(PACKAGE_VERSION_COMPATIBLE TRUE)
")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cardlink_header_only})

# The shared GCC runtime of the 32-bit build (cmake/mingw-w64.cmake says why): copied into
# bin/ now, so that the test programs find it when they are listed at build time, and into the
# program folder with dist (cmake/windows-targets.cmake).
set(CARDLINK_RUNTIME_DLLS "")
if(CARDLINK_SHARED_GCC_RUNTIME)
  foreach(dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(dll_path "${dll_path}" REALPATH)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll}")
    endif()
    file(COPY ${dll_path} DESTINATION ${CARDLINK_BIN_DIR})
    list(APPEND CARDLINK_RUNTIME_DLLS ${dll_path})
  endforeach()
endif()
