# The demo's calibration tables, made as a technician makes them: the built service program runs
# its three calibrations from the command line, without a desktop, on its simulated scanner (the
# installed demo's Corvan 15/16 USB with its calibration deck), answering "OK" to each prompt.
# What the calibrations write is the demo's tables.
#   cmake -DPROGRAM=<CorvanUtilities> -DMODULES=<module folder> -DWORK=<scratch folder>
#         -DTABLES=<output folder> -P MakeDemoTables.cmake
foreach(var PROGRAM MODULES WORK TABLES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakeDemoTables: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/runtime" "${WORK}/Tables")
# The one-instance lock's folder is the user's own.
file(CHMOD "${WORK}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The store as corvan-demo writes it, a backslash or quote in the path escaped.
string(REPLACE "\\" "\\\\" root "${WORK}/")
string(REPLACE "\"" "\\\"" root "${root}")
set(key "[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan System Files")
set(store
  "[HKEY_LOCAL_MACHINE\\Software\\Pellam]\r\n\"RootDirectory\"=\"${root}\"\r\n"
  "\r\n${key}]\r\n\"Model\"=\"15USB\"\r\n\"ReadHeadType\"=\".200\"\r\n"
  "\"TransportPrinterInstalled\"=dword:00000000\r\n\"Port\"=\"COM5\"\r\n"
  # The firmware is named, as the settings require, though a ".200" head calibrates without it.
  "\r\n${key}\\Files\\Software]\r\n\"Bed\"=\"${root}Firmware/Bed.hex\"\r\n"
  "\"TopReadHead\"=\"${root}Firmware/TopReadHead.hex\"\r\n\"BottomReadHead\"=\"${root}Firmware/BottomReadHead.hex\"\r\n"
  "\r\n${key}\\Files\\Calibration Tables]\r\n"
  "\"ThicknessSensorConversion\"=\"${root}Tables/Thickness.c\"\r\n"
  "\"TopReadHeadGain\"=\"${root}Tables/TopReadHead.g\"\r\n"
  "\"TopReadHeadConversion\"=\"${root}Tables/TopReadHead.c\"\r\n"
  "\"BottomReadHeadGain\"=\"${root}Tables/BottomReadHead.g\"\r\n"
  "\"BottomReadHeadConversion\"=\"${root}Tables/BottomReadHead.c\"\r\n")
string(CONCAT store ${store})
file(WRITE "${WORK}/settings.reg" "${store}")
file(WRITE "${WORK}/answer" "OK\n")

# The program's own terminal mode: no desktop, and nothing of the caller's settings for the
# programs (a trace, a replay, a simulator fault, the demo's): every CORVAN_ and VETRA_ variable of
# the build's environment is cleared before the run's own are set.
foreach(var DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM)
  unset(ENV{${var}})
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E environment OUTPUT_VARIABLE environment)
string(REGEX MATCHALL "(^|\n)(CORVAN|VETRA)_[A-Za-z0-9_]*=" names "${environment}")
foreach(name IN LISTS names)
  string(REGEX REPLACE "^\n?([^=]*)=$" "\\1" name "${name}")
  unset(ENV{${name}})
endforeach()
set(ENV{CORVAN_SETTINGS_STORE} "${WORK}/settings.reg")
set(ENV{CORVAN_MODULE_DIR} "${MODULES}")
set(ENV{CORVAN_SIMULATOR} 1)
# Unpaced: the tables are the same, and the build need not wait a real scanner's time.
set(ENV{CORVAN_SIMULATOR_UNPACED} 1)
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")

foreach(option CalibrateThicknessSensor CalibrateTopReadHead CalibrateBottomReadHead)
  execute_process(COMMAND "${PROGRAM}" /${option}
    INPUT_FILE "${WORK}/answer" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 300)
  if(NOT code STREQUAL "0" OR NOT err MATCHES "Calibration complete\\.")
    message(FATAL_ERROR "MakeDemoTables: CorvanUtilities /${option} ended with ${code}:\n${err}${out}")
  endif()
endforeach()

# Each table as long as the download reads it.
set(sizes Thickness.c 66 TopReadHead.g 48 TopReadHead.c 3008 BottomReadHead.g 48 BottomReadHead.c 3008)
file(MAKE_DIRECTORY "${TABLES}")
while(sizes)
  list(POP_FRONT sizes name size)
  file(SIZE "${WORK}/Tables/${name}" got)
  if(NOT got EQUAL size)
    message(FATAL_ERROR "MakeDemoTables: ${name} holds ${got} bytes, not ${size}")
  endif()
  file(COPY_FILE "${WORK}/Tables/${name}" "${TABLES}/${name}")
endwhile()
