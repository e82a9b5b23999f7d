# Fails on any include of the library's code that leaves its module by a relative or absolute path,
# or that names the simulator: the include paths that the build gives each module keep the layers,
# and a path of the file's own would slip past them.
#
#   cmake -DMODULES=FILE -P CheckIncludes.cmake
#
# FILE has a line MODULE=FOLDER for each folder of a module; a module may have several.

if(NOT MODULES)
  message(FATAL_ERROR "usage: cmake -DMODULES=FILE -P CheckIncludes.cmake")
endif()

file(STRINGS ${MODULES} entries)
set(modules)
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "=" split)
  string(SUBSTRING "${entry}" 0 ${split} module)
  math(EXPR split "${split} + 1")
  string(SUBSTRING "${entry}" ${split} -1 folder)
  list(APPEND modules ${module})
  list(APPEND folders_of_${module} ${folder})
endforeach()
list(REMOVE_DUPLICATES modules)

# Whether `path` lies inside one of the folders of `module`.
function(inside_module path module result)
  foreach(folder IN LISTS folders_of_${module})
    cmake_path(IS_PREFIX folder "${path}" NORMALIZE inside)
    if(inside)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

set(faults)
foreach(module IN LISTS modules)
  foreach(folder IN LISTS folders_of_${module})
    file(GLOB_RECURSE sources ${folder}/*.h ${folder}/*.cpp)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
      foreach(include IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" named
                             "${include}")
        set(fault)
        if(named MATCHES "(^|/)simulator(/|$)")
          set(fault "names the simulator")
        elseif(named MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${named}")
          cmake_path(GET source PARENT_PATH from)
          cmake_path(ABSOLUTE_PATH named BASE_DIRECTORY "${from}" NORMALIZE OUTPUT_VARIABLE path)
          inside_module("${path}" ${module} inside)
          if(NOT inside)
            set(fault "leaves the module ${module}")
          endif()
        endif()
        if(fault)
          list(APPEND faults "${source}: ${include}: ${fault}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

foreach(fault IN LISTS faults)
  message(NOTICE "${fault}")
endforeach()
list(LENGTH faults count)
if(count GREATER 0)
  message(FATAL_ERROR "Includes that pass the layers: ${count}")
endif()
