# cpp-httplib in its header-only form, from Debian's source package, fetched once per build
# folder: the Windows build needs it (Debian's binary package holds a Linux library), and so does
# the ThreadSanitizer build, which must see the library's own locking compiled with it;
# otherwise it takes the library's worker threads for racing each other.
#
# cardlink_httplib_header_only(DIR [LINK_LIBRARIES...]) defines cpp-httplib::cpp-httplib with
# httplib.h copied into DIR.
function(cardlink_httplib_header_only dir)
  if(NOT EXISTS ${dir}/httplib.h)
    execute_process(
      COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/debian-source.sh ${CMAKE_BINARY_DIR}/cpp-httplib
              cpp-httplib
      OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0 OR NOT EXISTS ${source}/httplib.h)
      message(FATAL_ERROR "Cannot fetch cpp-httplib's source with cmake/debian-source.sh")
    endif()
    file(COPY ${source}/httplib.h DESTINATION ${dir})
  endif()
  add_library(cpp-httplib::cpp-httplib INTERFACE IMPORTED GLOBAL)
  set_target_properties(cpp-httplib::cpp-httplib PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${dir}
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
