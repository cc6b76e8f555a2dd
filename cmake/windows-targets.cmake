# Windows settings of targets defined in the folders (included last by the top CMakeLists.txt
# under WIN32).

# The module exports every symbol of its own, as its Linux build shows them: the tests and the
# configuration generator reach the module's internals (the key table, the helpers of the
# read and initialisation steps) through the DLL.
target_link_options(cardlink_SDT PRIVATE -Wl,--export-all-symbols)

# Targets whose sources still use POSIX interfaces (dlopen, iconv, sigaction) or names that
# Windows headers take as macros (near, far): left out of the
# Windows build until they use the platform layer (docs/windows.md lists what each needs).
# Their tests show up in ctest as <name>_NOT_BUILT; `make test-windows` leaves those out.
set(CARDLINK_WINDOWS_PENDING
    module_load_test      # dlopen/dlclose: LoadLibraryA/FreeLibrary from platform/windows_api.h
    sim_standin_test      # dlerror in the tests; sim/standin_loader.h: dlopen/dlsym
    sim_cards_test        # sim/standin_loader.h (scenario_test.cc)
    cardlink_e2e_test     # runs the tool (below)
    read_serial_reads_test # the virtual serial reader (a pseudo-terminal): POSIX only
    host_person_info_test # iconv for its UCS-2 fixtures
    cardlink              # tools: sigaction, dlopen
    cardlink_config_gen   # links the module's key table; comes with the tool
    dist)
foreach(target ${CARDLINK_WINDOWS_PENDING})
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endforeach()
