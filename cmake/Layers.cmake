# What keeps the layers apart beyond the include paths that each module is given: the configuration
# is checked here, when it is complete, and what the compiler read is checked after the build by
# CheckIncludes.cmake, from the dependency files that it wrote.
#
# A target of the layers carries MIRRORLINK_LAYER_PATHS: the folders, or single headers, that are
# its own. A module may include what its own paths hold and what the targets of the layers that it
# links hold, and the targets that those link in turn; nothing else of the project.

# The names that `item`, a link library or an include directory as CMake holds it, may stand for:
# the item itself, or every word of a generator expression, since any of them may become a target or
# a path once the expression is evaluated.
function(mirrorlink_layer_words item result)
  string(REGEX REPLACE "[$<>:,]+" ";" words "${item}")
  list(REMOVE_ITEM words "")
  set(${result} ${words} PARENT_SCOPE)
endfunction()

# Sets `result` to the name of the first FOLDERS entry, NAME=FOLDER, whose folder holds `path`, taken
# from `base` if relative, by its real path; or to nothing.
function(mirrorlink_layer_folder_of path base result)
  set(${result} "" PARENT_SCOPE)
  file(REAL_PATH "${path}" path BASE_DIRECTORY "${base}")
  foreach(entry IN LISTS ARGN)
    string(REGEX MATCH "^([^=]*)=(.*)$" entry "${entry}")
    file(REAL_PATH "${CMAKE_MATCH_2}" folder)
    cmake_path(IS_PREFIX folder "${path}" NORMALIZE inside)
    if(inside)
      set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Within mirrorlink_target_faults(): adds a fault, `what` `target` takes, where `path` lies in FOLDERS.
macro(mirrorlink_layer_fault_in_folders path what)
  mirrorlink_layer_folder_of("${path}" "${base}" name ${arg_FOLDERS})
  if(name)
    list(APPEND faults "${target}: ${what}, of the ${name}")
  endif()
endmacro()

# Sets `result` to the faults of ROOTS and of every target that they link, directly or not: an
# include directory or a link library inside one of FOLDERS (NAME=FOLDER), or a link to a target
# defined there. The targets of STAND_INS stand in for the device's own libraries: they may be linked
# for linking only, as $<LINK_ONLY:...>, which hands on none of their headers.
function(mirrorlink_target_faults result)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ROOTS;FOLDERS;STAND_INS")
  set(faults)
  set(queue)
  foreach(root IN LISTS arg_ROOTS)
    list(APPEND queue "compile=${root}")
  endforeach()
  set(seen)
  while(queue)
    list(POP_FRONT queue entry)
    if(entry IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${entry})
    string(REGEX MATCH "^([^=]*)=(.*)$" entry "${entry}")
    set(mode ${CMAKE_MATCH_1})
    set(target ${CMAKE_MATCH_2})
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(aliased)
      set(target ${aliased})
    endif()
    get_target_property(base ${target} SOURCE_DIR)

    # A target linked for linking only hands its include directories to nobody.
    if(mode STREQUAL "compile")
      foreach(property IN ITEMS INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES
                                INTERFACE_SYSTEM_INCLUDE_DIRECTORIES)
        get_target_property(folders ${target} ${property})
        foreach(folder IN LISTS folders)
          mirrorlink_layer_words("${folder}" words)
          foreach(word IN LISTS words)
            mirrorlink_layer_fault_in_folders("${word}" "includes from ${folder}")
          endforeach()
        endforeach()
      endforeach()
    endif()

    foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      foreach(item IN LISTS items)
        # CMake marks the links made from another folder with ::@(...) and ::@.
        if(item MATCHES "^::@")
          continue()
        endif()
        set(next ${mode})
        if(item MATCHES "^\\$<LINK_ONLY:")
          set(next link)
        endif()
        mirrorlink_layer_words("${item}" words)
        foreach(word IN LISTS words)
          if(TARGET ${word})
            get_target_property(defined_in ${word} SOURCE_DIR)
            mirrorlink_layer_folder_of("${defined_in}" "${base}" name ${arg_FOLDERS})
            if(NOT name)
              list(APPEND queue "${next}=${word}")
            elseif(NOT (next STREQUAL "link" AND word IN_LIST arg_STAND_INS))
              list(APPEND faults "${target}: links ${word}, of the ${name}")
            endif()
          elseif(word MATCHES "/")
            mirrorlink_layer_fault_in_folders("${word}" "links ${item}")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES faults)
  set(${result} ${faults} PARENT_SCOPE)
endfunction()

# Sets `result` to the targets of the layers that `target` may include from: those that it links,
# and those that they link in turn, for their headers; a link for linking only lends none.
function(mirrorlink_layers_used target result)
  set(used)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    set(property INTERFACE_LINK_LIBRARIES)
    if(current STREQUAL target)
      set(property LINK_LIBRARIES)
    endif()
    get_target_property(items ${current} ${property})
    foreach(item IN LISTS items)
      if(item MATCHES "^(::@|\\$<LINK_ONLY:)")
        continue()
      endif()
      mirrorlink_layer_words("${item}" words)
      foreach(word IN LISTS words)
        if(TARGET ${word} AND NOT word IN_LIST used)
          get_target_property(paths ${word} MIRRORLINK_LAYER_PATHS)
          if(paths)
            list(APPEND used ${word})
            list(APPEND queue ${word})
          endif()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${result} ${used} PARENT_SCOPE)
endfunction()

# Writes to OUTPUT what CheckIncludes.cmake checks: for each of MODULES, its objects, its own paths
# and the targets of the layers that it may include from; every path of those targets; FOLDERS
# (NAME=FOLDER), from which no module may include anything; PROJECT, the folders where a file that
# belongs to no target of the layers lies outside the library; and SYSTEM, folders among them that
# hold the system's files, as a cross build's root does.
function(mirrorlink_layer_description)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT" "MODULES;FOLDERS;PROJECT;SYSTEM")
  set(layers ${arg_MODULES})
  set(content)
  foreach(module IN LISTS arg_MODULES)
    mirrorlink_layers_used(${module} used)
    list(APPEND layers ${used})
    string(APPEND content
      "set(objects_of_${module} \"$<TARGET_OBJECTS:${module}>\")\n"
      "set(uses_of_${module} \"${used}\")\n")
  endforeach()
  list(REMOVE_DUPLICATES layers)
  foreach(layer IN LISTS layers)
    get_target_property(paths ${layer} MIRRORLINK_LAYER_PATHS)
    string(APPEND content "set(paths_of_${layer} \"${paths}\")\n")
  endforeach()
  string(APPEND content
    "set(modules \"${arg_MODULES}\")\n"
    "set(layers \"${layers}\")\n"
    "set(folders \"${arg_FOLDERS}\")\n"
    "set(project \"${arg_PROJECT}\")\n"
    "set(system \"${arg_SYSTEM}\")\n")
  file(GENERATE OUTPUT ${arg_OUTPUT} CONTENT "${content}")
endfunction()
