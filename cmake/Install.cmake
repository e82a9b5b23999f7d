# Installs the library, the headers that a host needs, and a package for find_package().

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(header_folder ${CMAKE_INSTALL_INCLUDEDIR}/mirrorlink_server)
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/mirrorlink_server)

target_compile_features(mirrorlink_server INTERFACE cxx_std_17)
install(TARGETS mirrorlink_server EXPORT mirrorlink_server
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${header_folder}
  INCLUDES DESTINATION ${header_folder})
install(EXPORT mirrorlink_server NAMESPACE mirrorlink::
  FILE mirrorlink_serverConfig.cmake DESTINATION ${package_folder})

write_basic_package_version_file(mirrorlink_serverConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mirrorlink_serverConfigVersion.cmake
  DESTINATION ${package_folder})

# How the library's own sources see the installed headers: the folders and definitions that they
# are compiled with, one argument to a line. A host's build compares its view of the classes with
# this one; the file belongs to the build tree and is not installed.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
separate_arguments(compile_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
list(FILTER compile_flags INCLUDE REGEX "^-D")
list(JOIN compile_flags "\n" compile_flags)
# The system's folder stays last, where the compiler has it.
set(library_folders "$<FILTER:$<TARGET_PROPERTY:mirrorlink_objects,INTERFACE_INCLUDE_DIRECTORIES>,\
EXCLUDE,^/usr/include$>")
set(library_definitions "$<TARGET_PROPERTY:mirrorlink_objects,INTERFACE_COMPILE_DEFINITIONS>")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/library-view.txt CONTENT "\
$<$<BOOL:${library_folders}>:-I$<JOIN:${library_folders},\n-I>\n>\
$<$<BOOL:${library_definitions}>:-D$<JOIN:${library_definitions},\n-D>\n>\
${compile_flags}\n")
