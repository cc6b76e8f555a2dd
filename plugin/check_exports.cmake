# Fails unless the built module (MODULE) exports exactly the reader class (its members, the
# thunks to them, its virtual tables and type information) and getVer_sdt, as nm -D lists the
# symbols it defines; the class's constructor, readCard and getVer_sdt must be among them.
# Usage: cmake -DMODULE=<cardlink_SDT.so> -P check_exports.cmake
execute_process(COMMAND nm -D --defined-only -C ${MODULE} OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm -D ${MODULE} failed")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(strays "")
set(seen "")
foreach(line ${lines})
  # "<address> <type> <name>"
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  if(name MATCHES "^(void )?(CCardReader_SDT::|non-virtual thunk to CCardReader_SDT::|virtual thunk to CCardReader_SDT::)"
     OR name MATCHES "^(vtable|VTT|typeinfo|typeinfo name) for CCardReader_SDT$"
     OR name STREQUAL "getVer_sdt[abi:cxx11]()" OR name STREQUAL "getVer_sdt()")
    list(APPEND seen "${name}")
  elseif(NOT name STREQUAL "")
    list(APPEND strays "${name}")
  endif()
endforeach()
if(strays)
  list(JOIN strays "\n  " text)
  message(FATAL_ERROR "${MODULE} exports more than the reader class and getVer_sdt:\n  ${text}")
endif()
foreach(wanted "CCardReader_SDT::CCardReader_SDT()" "CCardReader_SDT::readCard" "getVer_sdt"
               "vtable for CCardReader_SDT" "typeinfo for CCardReader_SDT")
  string(FIND "${seen}" "${wanted}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "${MODULE} does not export ${wanted}")
  endif()
endforeach()
