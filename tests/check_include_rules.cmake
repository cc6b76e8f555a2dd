# Fails when a source file includes a header across a line the layout draws:
#   vendor/  the vendor's interface stands alone: it includes only vendor/;
#   sim/     the simulated vendor knows the vendor's interface, never the module's folders;
#   plugin/  the class never includes device/ (device/ implements members of the class, so
#            the dependency runs from device/ to plugin/; the vendor's types come from vendor/);
#   module   the module's own sources (not their *_test.cc) reach neither the simulator nor
#            test support.
# Usage: cmake -DROOT=<source folder> -P check_include_rules.cmake
set(violations "")

# Appends to `violations` every quoted include of the files of `folder` that starts with one
# of `forbidden` (folder names with a slash). Test files are skipped when `skip_tests` is set.
function(check_folder folder skip_tests)
  set(forbidden ${ARGN})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cc)
  foreach(file ${files})
    if(skip_tests AND file MATCHES "_test\\.cc$")
      continue()
    endif()
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      foreach(prefix ${forbidden})
        string(FIND "${header}" "${prefix}" position)
        if(position EQUAL 0)
          list(APPEND violations "${file} includes ${header}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

check_folder(vendor FALSE platform/ host/ plugin/ device/ init/ read/ sim/ tests/ session/ cli/ serve/)
check_folder(sim FALSE plugin/ device/ init/ read/)
check_folder(plugin FALSE device/)
foreach(module plugin device init read)
  check_folder(${module} TRUE sim/ tests/)
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that cross the layout's lines:\n  ${text}")
endif()
