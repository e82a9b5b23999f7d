# What the library links.

find_package(Threads REQUIRED)

# The two libraries of the device, or their stand-ins from simulator/.
add_library(mirrorlink_device_libraries INTERFACE)
target_link_libraries(mirrorlink_device_libraries INTERFACE
  $<IF:$<BOOL:${MIRRORLINK_LOG_LIBRARY}>,${MIRRORLINK_LOG_LIBRARY},sim_log>
  $<IF:$<BOOL:${MIRRORLINK_DISPLAY_LIBRARY}>,${MIRRORLINK_DISPLAY_LIBRARY},sim_display>)
