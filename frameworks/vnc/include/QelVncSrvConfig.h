#pragma once

#include <cstdint>

// What a server is started with. Each connection's desktop is built from a copy.
struct QelVncSrvConfig {
  uint32_t fbOrientation;  // a QelFbOrientationE, unchecked
  uint32_t encMode;        // a TMEncoding::eEncMode
};
