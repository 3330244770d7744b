# Checks that the shared library exports exactly the eleven qxtel functions.
# Usage: cmake -DLIB=<path> -DNM=<nm> -P check_exports.cmake
set(expected
  qxtelClose qxtelGetErrorText qxtelGetVersion qxtelOpen qxtelQueryAccount
  qxtelQuickSend qxtelQuickSetup qxtelSend qxtelSendEx qxtelSetMyServer qxtelSetRelay)

execute_process(
  COMMAND "${NM}" -D --defined-only "${LIB}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  # "<address> <type> <name>[@version]"
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^@ ]+)")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT exported)
list(SORT expected)

if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n  exported: ${exported}\n  expected: ${expected}")
endif()
message(STATUS "exports: exactly the 11 qxtel functions")
