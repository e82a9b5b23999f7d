#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// What this process holds, to show that something left nothing behind.
struct ProcessResources {
  int threads = 0;
  int descriptors = 0;
  // Of the threads counted, in rising order.
  std::vector<int> threadIds;

  static ProcessResources now();
  // The names that the system shows for the threads that are alive, as top -H and a debugger do.
  static std::multiset<std::string> threadNames();

  // As now(), but gives what is still being torn down the time to reach `expected`.
  static ProcessResources settledAt(const ProcessResources& expected);

  // What the process holds beyond `before`, once what is still being torn down has had the time to
  // go: the threads that `before` did not have, and the descriptors above its count. A thread of
  // `before` that has ended since is no part of it: under an emulator a thread can still be listed
  // for a while after it was joined, so `before` may count one that was already on its way out.
  static ProcessResources leftSince(const ProcessResources& before);

  bool operator==(const ProcessResources& other) const {
    return threads == other.threads && descriptors == other.descriptors;
  }
};

// The bytes that the heap holds, to the byte, counted from each block that a sanitizer's runtime
// hands out and takes back. None without one: the C library's count includes its caches.
std::optional<size_t> exactHeapInUse();
// As exactHeapInUse() where it is known, or else the C library's count, caches and all.
size_t heapInUse();

std::ostream& operator<<(std::ostream& out, const ProcessResources& resources);
