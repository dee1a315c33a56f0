# The demo tables are made the same whatever the builder's shell holds for the programs: a trace
# folder, the simulator off, a silent controller, a replay. They are made, and nothing is traced.
#   cmake -DPROGRAM=... -DMODULES=... -DWORK=<scratch folder> -DSCRIPT=<MakeDemoTables.cmake> -P this
file(REMOVE_RECURSE "${WORK}")
set(ENV{CORVAN_SERIAL_TRACE} "${WORK}/trace")
set(ENV{CORVAN_SIMULATOR} 0)
set(ENV{CORVAN_SIMULATOR_SILENT} bed)
set(ENV{CORVAN_REPLAY} "${WORK}/no-session")
execute_process(COMMAND "${CMAKE_COMMAND}" -DPROGRAM=${PROGRAM} -DMODULES=${MODULES} -DWORK=${WORK}/make
                        -DTABLES=${WORK}/tables -P "${SCRIPT}" RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "the tables were not made: ${err}")
endif()
if(EXISTS "${WORK}/trace")
  message(FATAL_ERROR "the build's calibrations were traced into the caller's trace folder")
endif()
file(REMOVE_RECURSE "${WORK}")
