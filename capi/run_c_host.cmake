# Runs the C host (HOST) in a fresh copy (COPY) of the program folder (DIST), through EMULATOR
# when there is one (Wine); fails when the host fails. Under Wine the host's .exe lies in a
# folder of its own below the copy, with the copy as its current folder (where Windows finds
# cardlink.dll): the module, which looks for the vendor libraries beside the executable, finds
# them only as the library names its program folder to it.
# Usage: cmake -DDIST=... -DHOST=... -DCOPY=... [-DEMULATOR=...] -P run_c_host.cmake
file(REMOVE_RECURSE ${COPY})
file(COPY ${DIST}/ DESTINATION ${COPY})
file(REMOVE ${COPY}/hardware/sdt/sim.ini)
file(REMOVE_RECURSE ${COPY}/img)
get_filename_component(name ${HOST} NAME)
set(place .)
if(EMULATOR)
  set(place elsewhere)
endif()
file(COPY ${HOST} DESTINATION ${COPY}/${place})
execute_process(COMMAND ${EMULATOR} ./${place}/${name} WORKING_DIRECTORY ${COPY}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the C host failed: ${result}")
endif()
