# Fails when a C++ source or header of the tree is not laid out as .clang-format says, and names
# the files; `clang-format -i <file>` lays one out.
# Usage: cmake -DROOT=<source folder> -DCLANG_FORMAT=<program> -P check_format.cmake
set(folders bench cards cli device fuzz host init packaging platform plugin read serve session sim
            tests vendor)
set(files "")
foreach(folder ${folders})
  file(GLOB_RECURSE found ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cc)
  list(APPEND files ${found})
endforeach()
list(SORT files)

# One run over every file; its warnings name the files ("<file>:<line>:<column>: error: ...").
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run -Werror ${files}
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE said)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error:" lines "${said}")
  set(unformatted "")
  foreach(line ${lines})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:$" "" file "${line}")
    file(RELATIVE_PATH relative ${ROOT} ${file})
    list(APPEND unformatted ${relative})
  endforeach()
  list(REMOVE_DUPLICATES unformatted)
  if(NOT unformatted)
    message(FATAL_ERROR "clang-format failed (${result}):\n${said}")
  endif()
  list(JOIN unformatted "\n  " listed)
  message(FATAL_ERROR "Not laid out as .clang-format says (clang-format -i <file>):\n  ${listed}")
endif()
