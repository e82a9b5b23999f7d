# The library is compiled as one object library per module, each of which sees the headers of only
# the modules below it, so that an include pointing upward fails to compile. The shared library is
# linked from all of their objects, as mirrorlink_objects, and so are the tests that need to see
# behind the exported interface.

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# What every module compiles with.
add_library(mirrorlink_base INTERFACE)
target_include_directories(mirrorlink_base INTERFACE ${PROJECT_BINARY_DIR}/generated)
set_target_properties(mirrorlink_base PROPERTIES
  MIRRORLINK_LAYER_PATHS ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(mirrorlink_base INTERFACE Threads::Threads)

# Every module's headers, for a test that compiles a source of its own.
add_library(mirrorlink_headers INTERFACE)
target_link_libraries(mirrorlink_headers INTERFACE mirrorlink_base)

# Every module's objects and headers.
add_library(mirrorlink_objects INTERFACE)

# Whoever links the objects links the device's libraries too, but compiles with none of their
# headers: the modules reach them only through their own declarations.
target_link_libraries(mirrorlink_objects INTERFACE $<LINK_ONLY:mirrorlink_device_libraries>)

add_library(mirrorlink_server SHARED)
target_link_libraries(mirrorlink_server PRIVATE mirrorlink_objects)
set(version_script ${CMAKE_CURRENT_LIST_DIR}/hide-std.map)
target_link_options(mirrorlink_server PRIVATE LINKER:--version-script=${version_script})
set_target_properties(mirrorlink_server PROPERTIES LINK_DEPENDS ${version_script})
if(NOT MIRRORLINK_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  # A sanitizer's runtime may be left for the executable to bring.
  target_link_options(mirrorlink_server PRIVATE LINKER:--no-undefined)
endif()

# Declares the module `name`, which may include the headers of the modules or leaves it USES and of
# those below them.
function(mirrorlink_module_uses name)
  add_library(mirrorlink_${name} OBJECT)
  set_target_properties(mirrorlink_${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(mirrorlink_${name} PRIVATE -fno-exceptions)
  list(TRANSFORM ARGN PREPEND mirrorlink_)
  target_link_libraries(mirrorlink_${name} PUBLIC mirrorlink_base ${ARGN})
  target_sources(mirrorlink_objects INTERFACE $<TARGET_OBJECTS:mirrorlink_${name}>)
  target_link_libraries(mirrorlink_objects INTERFACE mirrorlink_${name})
  set_property(GLOBAL APPEND PROPERTY MIRRORLINK_MODULES mirrorlink_${name})
endfunction()

# Adds a folder with include/ and src/ to the module `name`. HOST_HEADERS are those that a host
# compiles against: they are installed, and include no header that is not.
function(mirrorlink_module name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;HOST_HEADERS")
  cmake_path(ABSOLUTE_PATH folder NORMALIZE)
  list(TRANSFORM arg_SOURCES PREPEND ${folder}/src/)
  list(TRANSFORM arg_HOST_HEADERS PREPEND ${folder}/include/)
  target_sources(mirrorlink_${name} PRIVATE ${arg_SOURCES})
  target_include_directories(mirrorlink_${name} PUBLIC ${folder}/include)
  target_include_directories(mirrorlink_headers INTERFACE ${folder}/include)
  set_property(TARGET mirrorlink_server APPEND PROPERTY PUBLIC_HEADER ${arg_HOST_HEADERS})
  set_property(TARGET mirrorlink_${name} APPEND PROPERTY MIRRORLINK_LAYER_PATHS ${folder})
endfunction()

# Lets any module include the named headers of `folder`/include, a leaf that belongs to a higher
# module, as the leaf `name`; the module's other headers stay out of sight.
function(mirrorlink_leaf name folder)
  cmake_path(ABSOLUTE_PATH folder NORMALIZE)
  list(TRANSFORM ARGN PREPEND ${folder}/include/)
  mirrorlink_header_folder(${name} ${ARGN})
endfunction()

# Makes the headers at the given paths, and no others, the target mirrorlink_`name`. They are linked
# into a folder of their own, so that each one remains a single file to the compiler.
function(mirrorlink_header_folder name)
  set(leaf_folder ${PROJECT_BINARY_DIR}/leaves/${name})
  file(REMOVE_RECURSE ${leaf_folder})
  file(MAKE_DIRECTORY ${leaf_folder})
  foreach(header IN LISTS ARGN)
    cmake_path(GET header FILENAME file)
    file(CREATE_LINK ${header} ${leaf_folder}/${file} SYMBOLIC)
  endforeach()
  add_library(mirrorlink_${name} INTERFACE)
  target_include_directories(mirrorlink_${name} INTERFACE ${leaf_folder})
  set_target_properties(mirrorlink_${name} PROPERTIES MIRRORLINK_LAYER_PATHS "${ARGN}")
endfunction()

# Where the simulator and the tests lie, of which the library takes nothing.
set(MIRRORLINK_OUTSIDE_FOLDERS
  simulator=${PROJECT_SOURCE_DIR}/simulator simulator=${PROJECT_BINARY_DIR}/simulator
  tests=${PROJECT_SOURCE_DIR}/tests tests=${PROJECT_BINARY_DIR}/tests)

# Fails the configuration where a target of the library takes include directories or link libraries
# from the simulator or the tests. It runs once every target is defined, since a target may be
# linked before the folder that defines it has been read.
function(mirrorlink_check_library_targets)
  mirrorlink_target_faults(faults
    ROOTS mirrorlink_server mirrorlink_objects mirrorlink_headers
    FOLDERS ${MIRRORLINK_OUTSIDE_FOLDERS}
    STAND_INS ${MIRRORLINK_STAND_INS})
  if(faults)
    list(JOIN faults "\n  " faults)
    message(FATAL_ERROR "The library takes from the simulator or the tests:\n  ${faults}")
  endif()
endfunction()
cmake_language(DEFER CALL mirrorlink_check_library_targets)
