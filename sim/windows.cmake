# The simulated reader on Windows (included by sim/CMakeLists.txt under WIN32).
# The virtual serial reader is a pseudo-terminal, which Windows does not have: it and its test
# stay in the POSIX build.
get_target_property(sdtsim_sources sdtsim SOURCES)
list(REMOVE_ITEM sdtsim_sources virtual_serial.cc)
set_target_properties(sdtsim PROPERTIES SOURCES "${sdtsim_sources}")
# The simulator's API has no export declarations: the DLL exports all of its own symbols.
target_link_options(sdtsim PRIVATE -Wl,--export-all-symbols)
# A DLL is a run-time file on Windows: the stand-ins go to hardware/sdt/ through the run-time
# output folder. Their entries are exported under their plain names, as GetProcAddress looks
# them up (no @N decoration of __stdcall names).
foreach(standin sdtapi WltRS)
  set_target_properties(${standin} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CARDLINK_STANDIN_DIR})
  target_link_options(${standin} PRIVATE -Wl,--kill-at)
endforeach()
