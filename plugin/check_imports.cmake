# Fails unless every symbol that the built module (MODULE) imports is either defined by one of
# the libraries it names (the C and C++ runtimes, ACE, a sanitizer's runtime) or one of the host
# interfaces listed in INTERFACES (one per line as c++filt prints it; '#' starts a comment),
# and unless it names no library that defines a host interface. Prints the module's imports
# of host interfaces beside the list.
# Usage: cmake -DMODULE=<cardlink_SDT.so> -DINTERFACES=<host_interfaces.txt> -P check_imports.cmake
function(symbols_of file options out)
  execute_process(COMMAND nm -D ${options} ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm -D ${options} ${file} failed")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    # "<address> <type> <name>[@version]", or "<type> <name>" for an undefined one.
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    string(REGEX REPLACE "@.*$" "" name "${name}")
    if(NOT name STREQUAL "")
      list(APPEND names "${name}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The libraries the module names, as the dynamic linker finds them.
execute_process(COMMAND ldd ${MODULE} OUTPUT_VARIABLE ldd_output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${MODULE} failed")
endif()
# Besides the libraries found ("name => path"), the dynamic loader, listed by its path alone: it
# defines __tls_get_addr, which the C++ runtime's std::call_once needs in an optimised build.
string(REGEX MATCHALL "(=> |\t)/[^ ]+" found "${ldd_output}")
set(provided "")
foreach(entry IN LISTS found)
  string(REGEX REPLACE "^(=> |\t)" "" library "${entry}")
  get_filename_component(library_name ${library} NAME)
  if(library_name MATCHES "^libcardhost")
    message(FATAL_ERROR "${MODULE} names the host library ${library_name}: a host's own "
                        "interfaces would not be the ones bound")
  endif()
  symbols_of(${library} "--defined-only" defined)
  list(APPEND provided ${defined})
endforeach()

symbols_of(${MODULE} "--undefined-only" imports)
set(from_host "")
foreach(name IN LISTS imports)
  list(FIND provided "${name}" at)
  # Weak references of the runtime's start-up code ask for nothing.
  if(at EQUAL -1 AND NOT name MATCHES "^(_ITM_|__gmon_start__|__cxa_finalize)")
    list(APPEND from_host "${name}")
  endif()
endforeach()

# Demangled, one per line, as the list writes them.
string(REPLACE ";" "\n" mangled_text "${from_host}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/module_imports.txt "${mangled_text}\n")
execute_process(COMMAND c++filt INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/module_imports.txt
                OUTPUT_VARIABLE demangled_text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "c++filt failed")
endif()
file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/module_imports.txt)
string(REGEX REPLACE "\n$" "" demangled_text "${demangled_text}")
string(REPLACE ";" "\\;" demangled_text "${demangled_text}")
string(REPLACE "\n" ";" host_imports "${demangled_text}")

file(STRINGS ${INTERFACES} list_lines)
set(interfaces "")
foreach(line IN LISTS list_lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "")
    list(APPEND interfaces "${line}")
  endif()
endforeach()

set(unlisted "")
list(LENGTH host_imports count)
message("${MODULE} imports ${count} symbols from its host:")
foreach(name IN LISTS host_imports)
  # The library's name of std::string's ABI tag does not matter for the comparison.
  string(REPLACE "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"
                 "std::string" short "${name}")
  string(REPLACE "[abi:cxx11]" "" short "${short}")
  string(REPLACE "std::__cxx11::list" "std::list" short "${short}")
  list(FIND interfaces "${short}" at)
  if(at EQUAL -1)
    message("  NOT A HOST INTERFACE  ${short}")
    list(APPEND unlisted "${short}")
  else()
    message("  ${short}")
  endif()
endforeach()
if(unlisted)
  list(JOIN unlisted "\n  " text)
  message(FATAL_ERROR "${MODULE} imports what no host interface declares (or declares "
                      "otherwise):\n  ${text}")
endif()
