# The include check fails on the fixture's includes that pass the layers, and on those alone.
#
#   cmake -DCHECK=CheckIncludes.cmake -DFIXTURE=FOLDER -DMODULES=FILE -P CheckFixture.cmake

file(WRITE ${MODULES}
  "upper=${FIXTURE}/upper\nupper=${FIXTURE}/upper2\nlower=${FIXTURE}/lower\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DMODULES=${MODULES} -P ${CHECK}
                RESULT_VARIABLE result ERROR_VARIABLE report)
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed the fixture")
endif()

set(faults
  "#include \"../../lower/include/Lower.h\": leaves the module upper"
  "#include \"/usr/include/stdio.h\": leaves the module upper"
  "#include \"simulator/common/Monitor.h\": names the simulator"
  "#include <../../../../simulator/common/Monitor.h>: names the simulator")
foreach(fault IN LISTS faults)
  string(FIND "${report}" "${fault}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "The check missed ${fault}:\n${report}")
  endif()
endforeach()
string(REGEX MATCHALL "\\.cpp: " reported "${report}")
list(LENGTH reported count)
list(LENGTH faults expected)
if(NOT count EQUAL expected)
  message(FATAL_ERROR "The check found ${count} faults, not ${expected}:\n${report}")
endif()
