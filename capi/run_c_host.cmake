# Runs the C host (HOST) in a fresh copy (COPY) of the program folder (DIST), through EMULATOR
# when there is one (Wine); fails when the host fails.
# Usage: cmake -DDIST=... -DHOST=... -DCOPY=... [-DEMULATOR=...] -P run_c_host.cmake
file(REMOVE_RECURSE ${COPY})
file(COPY ${DIST}/ DESTINATION ${COPY})
file(REMOVE ${COPY}/hardware/sdt/sim.ini)
file(REMOVE_RECURSE ${COPY}/img)
get_filename_component(name ${HOST} NAME)
file(COPY ${HOST} DESTINATION ${COPY})
execute_process(COMMAND ${EMULATOR} ./${name} WORKING_DIRECTORY ${COPY} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the C host failed: ${result}")
endif()
