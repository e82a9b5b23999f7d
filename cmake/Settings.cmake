# The build settings. Each default in this first group is the value that a device uses.

set(MIRRORLINK_LOG_FILE "/data/QelLog.txt" CACHE STRING "Path of the log file")
set(MIRRORLINK_AUDIO_SOCKET_DIR "/dev/socket/mlaudio" CACHE STRING
    "Folder of the audio service's local sockets")
set(MIRRORLINK_WAKE_PORT 0 CACHE STRING
    "Loopback UDP port that wakes the network poller; 0 lets the system choose a free one")
set(MIRRORLINK_DEFAULT_ADDRESS "127.0.0.1" CACHE STRING
    "VNC and RTP address until the host sets one")

set(MIRRORLINK_LOG_LIBRARY "" CACHE STRING
    "The device's log library; empty for the simulated one")
set(MIRRORLINK_DISPLAY_LIBRARY "" CACHE STRING
    "The device's display library; empty for the simulated one")

option(MIRRORLINK_BORINGSSL "Use BoringSSL, as a device does, in place of OpenSSL" OFF)

option(MIRRORLINK_BUILD_TESTS "Build the tests" OFF)
option(MIRRORLINK_BUILD_PEER_TESTS "Also those against libvncclient, tshark and GStreamer" OFF)
option(MIRRORLINK_BUILD_FUZZERS "Build the fuzzers; needs clang" OFF)
option(MIRRORLINK_BUILD_DEMO "Build the demo" OFF)
option(MIRRORLINK_BUILD_BENCH "Build the benchmark" OFF)
option(MIRRORLINK_WERROR "Treat warnings as errors" OFF)
set(MIRRORLINK_SANITIZE "" CACHE STRING "Value for -fsanitize=")

configure_file(cmake/BuildSettings.h.in generated/BuildSettings.h @ONLY)
