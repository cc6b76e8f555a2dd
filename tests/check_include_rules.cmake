# Fails when a source file includes a header across a line the layout draws:
#   cards/   the facts about the kinds of card stand alone, for every layer to include: it
#            includes only cards/;
#   vendor/  the vendor's interface stands alone: it includes only vendor/;
#   sim/     the simulated vendor knows the vendor's interface, never the module's folders or
#            the host side;
#   plugin/  the class includes no other module folder: device/, init/ and read/ implement
#            members of the class, so the dependency runs from them to plugin/ (the vendor's
#            types come from vendor/); its tests may reach the other folders, never device/;
#   module   the module's own sources (plugin/ device/ init/ read/, not their *_test.cc)
#            reach neither the simulator, test support, nor the host side;
#   session/ the host side, shared by the command line and the service, uses neither;
#   serve/   the service uses the host side, never the command line (cli/ uses both);
#   capi/    the C library uses the host side and the service's photo, never the command line;
#   host side of the module (session/ cli/ serve/ capi/) only the two libraries that it links,
#            the key table (init/device_config.h) and the module's texts (device/module_texts.h): it
#            reaches the reader through the host interfaces.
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

# Appends to `violations` every quoted include of the files of `folder` that names a header of
# the module's folders other than those in `allowed`.
function(check_module_headers folder)
  set(allowed ${ARGN})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cc)
  foreach(file ${files})
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      list(FIND allowed "${header}" position)
      if(header MATCHES "^(plugin|device|init|read)/" AND position EQUAL -1)
        list(APPEND violations "${file} includes ${header}")
      endif()
    endforeach()
  endforeach()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

set(host_side session/ cli/ serve/ capi/)
check_folder(cards FALSE vendor/ platform/ host/ plugin/ device/ init/ read/ sim/ tests/
             ${host_side})
check_folder(vendor FALSE platform/ host/ plugin/ device/ init/ read/ sim/ tests/ ${host_side})
check_folder(sim FALSE plugin/ device/ init/ read/ ${host_side})
check_folder(plugin FALSE device/)
check_folder(plugin TRUE init/ read/)
foreach(module plugin device init read)
  check_folder(${module} TRUE sim/ tests/ ${host_side})
endforeach()
check_folder(session FALSE cli/ serve/ capi/)
check_folder(serve FALSE cli/ capi/)
check_folder(capi FALSE cli/)
foreach(side session cli serve capi)
  check_module_headers(${side} init/device_config.h device/module_texts.h)
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that cross the layout's lines:\n  ${text}")
endif()
