# What the library links.

find_package(Threads REQUIRED)

# libcrypto, called through the interface that OpenSSL and BoringSSL have in common.
add_library(mirrorlink_crypto INTERFACE)
if(MIRRORLINK_BORINGSSL)
  # Debian keeps BoringSSL in android/ folders, apart from OpenSSL's files of the same names.
  find_path(BORINGSSL_INCLUDE_DIR openssl/is_boringssl.h PATH_SUFFIXES android REQUIRED)
  find_library(BORINGSSL_CRYPTO_LIBRARY crypto PATH_SUFFIXES android REQUIRED)
  target_include_directories(mirrorlink_crypto SYSTEM INTERFACE ${BORINGSSL_INCLUDE_DIR})
  target_link_libraries(mirrorlink_crypto INTERFACE ${BORINGSSL_CRYPTO_LIBRARY})
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_compile_definitions(mirrorlink_crypto INTERFACE OPENSSL_API_COMPAT=10101)
  target_link_libraries(mirrorlink_crypto INTERFACE OpenSSL::Crypto)
endif()

# The two libraries of the device, or their stand-ins from simulator/. A log library given by name,
# as "log", is also looked for in the android/ folders where Debian keeps its copy of it.
if(MIRRORLINK_LOG_LIBRARY AND NOT IS_ABSOLUTE "${MIRRORLINK_LOG_LIBRARY}")
  find_library(MIRRORLINK_LOG_LIBRARY_FILE ${MIRRORLINK_LOG_LIBRARY} PATH_SUFFIXES android REQUIRED)
  set(MIRRORLINK_LOG_LIBRARY ${MIRRORLINK_LOG_LIBRARY_FILE})
endif()
# The stand-ins that the library links; they are installed with it.
set(MIRRORLINK_STAND_INS)
add_library(mirrorlink_device_libraries INTERFACE)
foreach(kind IN ITEMS log display)
  string(TOUPPER ${kind} setting)
  if(MIRRORLINK_${setting}_LIBRARY)
    target_link_libraries(mirrorlink_device_libraries INTERFACE ${MIRRORLINK_${setting}_LIBRARY})
  else()
    target_link_libraries(mirrorlink_device_libraries INTERFACE sim_${kind})
    list(APPEND MIRRORLINK_STAND_INS sim_${kind})
  endif()
endforeach()
