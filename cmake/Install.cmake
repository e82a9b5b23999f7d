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

# The library's object files, one to a line. A host's build compares its view of the installed
# headers with the library's, which it takes from the compile lines of these objects; the file
# belongs to the build tree and is not installed.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/library-objects.txt
  CONTENT "$<JOIN:$<TARGET_PROPERTY:mirrorlink_objects,INTERFACE_SOURCES>,\n>\n")
