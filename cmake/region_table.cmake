# Makes the region table's C++ rows from session/data/regions.tsv (a header line, then one
# code a line: code, name, first revision, last revision, tab-separated; revisions YYYYMM).
# Every line must have that form; a line that does not fails the build rather than drop a
# code. The order of the codes is checked by the compiler (session/regions.cc).
# Usage: cmake -DIN=<regions.tsv> -DOUT=<region_table.inc> -P region_table.cmake
file(STRINGS "${IN}" lines ENCODING UTF-8)
list(LENGTH lines count)
if(count LESS 2)
  message(FATAL_ERROR "${IN}: no codes")
endif()
list(GET lines 0 header)
if(NOT header STREQUAL "code\tname\tfirst\tlast")
  message(FATAL_ERROR "${IN}: the first line is not the header \"code name first last\"")
endif()
list(REMOVE_AT lines 0)
set(rows "// Made by cmake/region_table.cmake from session/data/regions.tsv when it is built: edit the\n// data, not this file.\n")
set(number 1)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(NOT line MATCHES "^([0-9][0-9][0-9][0-9][0-9][0-9])\t([^\t\"\\\\]+)\t((19|20)[0-9][0-9](0[1-9]|1[0-2]))\t((19|20)[0-9][0-9](0[1-9]|1[0-2]))$")
    message(FATAL_ERROR "${IN}:${number}: not a code, a name and two revisions: ${line}")
  endif()
  string(APPEND rows "{${CMAKE_MATCH_1}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_6}, \"${CMAKE_MATCH_2}\"},\n")
endforeach()
file(WRITE "${OUT}" "${rows}")
