#pragma once

#include <unistd.h>

#include <string>

namespace sim {

// A loopback address that no other process uses, on which this one can take fixed ports. A process
// has two of them, numbered 0 and 1: enough for a phone and a car.
inline std::string ownLoopbackAddress(unsigned number = 0) {
  // Process ids have at most 22 bits. The top bit keeps clear of 127.0.0.1 and its neighbours.
  const unsigned host = 1U << 23 | static_cast<unsigned>(getpid()) << 1 | number;
  return "127." + std::to_string(host >> 16) + "." + std::to_string(host >> 8 & 0xFF) + "." +
         std::to_string(host & 0xFF);
}

}  // namespace sim
