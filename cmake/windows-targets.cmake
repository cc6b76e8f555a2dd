# Windows settings of targets defined in the folders (included last by the top CMakeLists.txt
# under WIN32).

# The module exports what its declarations mark (the reader class and getVer_sdt), as its Linux
# build does; the tests and the configuration generator link cardlink_SDT_static instead.

# Every target of the folders builds for Windows except those that need a pseudo-terminal
# (the virtual serial reader and the tests that talk to it), which the folders leave out under
# WIN32; docs/windows.md says what runs under Wine.

# The program folder holds the shared GCC runtime where the build uses one (32-bit).
if(CARDLINK_RUNTIME_DLLS)
  add_custom_target(dist_runtime
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CARDLINK_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CARDLINK_RUNTIME_DLLS} ${CARDLINK_DIST_DIR}/
    VERBATIM)
  add_dependencies(dist dist_runtime)
endif()
