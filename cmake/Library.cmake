# The library is compiled once, as mirrorlink_objects. The shared library is linked from these
# objects, and so are the tests that need to see behind the exported interface.

add_library(mirrorlink_headers INTERFACE)
target_include_directories(mirrorlink_headers INTERFACE ${PROJECT_BINARY_DIR}/generated)
# Gives the library's own members to the classes whose installed headers declare only what a host
# may call; those members are in the .inc files beside the headers, which are not installed.
target_compile_definitions(mirrorlink_headers INTERFACE MIRRORLINK_INTERNAL)

add_library(mirrorlink_objects OBJECT)
set_target_properties(mirrorlink_objects PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(mirrorlink_objects PRIVATE -fno-exceptions)
target_link_libraries(mirrorlink_objects
  PUBLIC mirrorlink_headers mirrorlink_crypto mirrorlink_device_libraries Threads::Threads)

add_library(mirrorlink_server SHARED)
target_link_libraries(mirrorlink_server PRIVATE mirrorlink_objects)
set(version_script ${CMAKE_CURRENT_LIST_DIR}/hide-std.map)
target_link_options(mirrorlink_server PRIVATE LINKER:--version-script=${version_script})
set_target_properties(mirrorlink_server PROPERTIES LINK_DEPENDS ${version_script})
if(NOT MIRRORLINK_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  # A sanitizer's runtime may be left for the executable to bring.
  target_link_options(mirrorlink_server PRIVATE LINKER:--no-undefined)
endif()

# Adds a module, a folder with include/ and src/, to the library. HOST_HEADERS are those that a
# host compiles against: they are installed, and include no header that is not.
function(mirrorlink_module folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;HOST_HEADERS")
  cmake_path(ABSOLUTE_PATH folder NORMALIZE)
  list(TRANSFORM arg_SOURCES PREPEND ${folder}/src/)
  list(TRANSFORM arg_HOST_HEADERS PREPEND ${folder}/include/)
  target_sources(mirrorlink_objects PRIVATE ${arg_SOURCES})
  target_include_directories(mirrorlink_headers INTERFACE ${folder}/include)
  set_property(TARGET mirrorlink_server APPEND PROPERTY PUBLIC_HEADER ${arg_HOST_HEADERS})
endfunction()
