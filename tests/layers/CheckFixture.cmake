# The checks find every way round the layers that the fixture takes, and nothing in its clean part:
# the include check in what the compiler read, and the target check in the configuration.
#
#   cmake -DCHECK=CheckIncludes.cmake -DFIXTURE=FOLDER -DNINJA=PROGRAM -DGENERATOR=NAME
#         -DBUILD=FOLDER -DROOT=FOLDER -P CheckFixture.cmake
#
# FOLDER holds the fixture's descriptions and the target check's findings.

cmake_minimum_required(VERSION 3.21)

function(run_check kind result report)
  execute_process(COMMAND ${CMAKE_COMMAND} -DLAYERS=${FIXTURE}/fixture-${kind}.cmake
                          -DNINJA=${NINJA} -DGENERATOR=${GENERATOR} -DBUILD=${BUILD} -DROOT=${ROOT}
                          -P ${CHECK}
                  RESULT_VARIABLE status ERROR_VARIABLE output)
  set(${result} ${status} PARENT_SCOPE)
  set(${report} "${output}" PARENT_SCOPE)
endfunction()

# Fails unless `report` names each of `faults` and no other.
function(expect_exactly report faults pattern)
  foreach(fault IN LISTS faults)
    string(FIND "${report}" "${fault}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "The check missed ${fault}:\n${report}")
    endif()
  endforeach()
  string(REGEX MATCHALL "${pattern}" reported "${report}")
  list(LENGTH reported count)
  list(LENGTH faults expected)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "The check found ${count} faults, not ${expected}:\n${report}")
  endif()
endfunction()

run_check(clean result report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The check failed the fixture's clean modules:\n${report}")
endif()

run_check(full result report)
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed the fixture")
endif()
set(monitor "includes tests/layers/fixture/simulator/common/Monitor.h, of the simulator")
set(ways tests/layers/fixture/ways/src)
expect_exactly("${report}" "\
${ways}/Folder.cpp: ${monitor};\
${ways}/Inline.cpp: ${monitor};\
${ways}/LinkedFolder.cpp: ${monitor};\
${ways}/LinkedHeader.cpp: ${monitor};\
${ways}/Macro.cpp: ${monitor};\
${ways}/Split.cpp: ${monitor};\
${ways}/Sideways.cpp: includes tests/layers/fixture/upper/include/Upper.h, of layers_fixture_upper, \
which layers_fixture_ways does not use;\
${ways}/Outside.cpp: includes tests/layers/fixture/Loose.h, which lies outside the library"
  "\\.cpp: includes ")

file(READ ${FIXTURE}/fixture-targets.txt report)
expect_exactly("${report}" "\
layers_fixture_ways: includes from ${ROOT}/tests/layers/fixture/simulator/common, of the simulator;\
layers_fixture_links: links sim_wire, of the simulator;\
layers_fixture_links: links sim_log, of the simulator"
  "(^|\n)layers_fixture_")
