#pragma once

#include <cstddef>
#include <optional>
#include <ostream>

// What this process holds, to show that something left nothing behind.
struct ProcessResources {
  int threads = 0;
  int descriptors = 0;

  static ProcessResources now();

  // As now(), but gives what is still being torn down the time to reach `expected`.
  static ProcessResources settledAt(const ProcessResources& expected);

  bool operator==(const ProcessResources& other) const {
    return threads == other.threads && descriptors == other.descriptors;
  }
};

// Known only under a sanitizer: the C library's own count includes its caches.
std::optional<size_t> exactHeapInUse();
// The C library's count where there is no better.
size_t heapInUse();

std::ostream& operator<<(std::ostream& out, const ProcessResources& resources);
