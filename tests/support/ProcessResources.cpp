#include "ProcessResources.h"

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "Monitor.h"

extern "C" __attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();
// Defined by ThreadSanitizer's runtime, and by no other.
extern "C" __attribute__((weak)) void __tsan_init();

namespace {

namespace fs = std::filesystem;

// A joined thread is still listed for a moment, but with the kernel's mark that it is exiting.
bool isAlive(const fs::path& task) {
  constexpr unsigned kExiting = 0x4;
  constexpr int kFieldsBetweenNameAndFlags = 6;
  std::ifstream file(task / "stat");
  std::string stat;
  if (!std::getline(file, stat)) return false;
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::string skipped;
  for (int i = 0; i < kFieldsBetweenNameAndFlags; ++i) fields >> skipped;
  unsigned flags = 0;
  fields >> flags;
  return (flags & kExiting) == 0;
}

ProcessResources count() {
  ProcessResources resources;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    if (isAlive(task)) resources.threadIds.push_back(std::stoi(task.path().filename()));
  }
  std::sort(resources.threadIds.begin(), resources.threadIds.end());
  resources.threads = static_cast<int>(resources.threadIds.size());
  resources.descriptors = static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
  return resources;
}

std::optional<size_t> sanitizerHeapCount() {
  if (!__sanitizer_get_current_allocated_bytes) return std::nullopt;
  return __sanitizer_get_current_allocated_bytes();
}

}  // namespace

ProcessResources ProcessResources::now() {
  // ThreadSanitizer starts a thread of its own along with the process's first.
  [[maybe_unused]] static const bool warmedUp = (std::thread([] {}).join(), true);
  return count();
}

std::multiset<std::string> ProcessResources::threadNames() {
  std::multiset<std::string> names;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream file(task.path() / "comm");
    if (std::string name; isAlive(task) && std::getline(file, name)) names.insert(name);
  }
  return names;
}

ProcessResources ProcessResources::settledAt(const ProcessResources& expected) {
  const auto deadline = std::chrono::steady_clock::now() + sim::kPatience;
  ProcessResources current = now();
  while (!(current == expected) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    current = now();
  }
  return current;
}

ProcessResources ProcessResources::leftSince(const ProcessResources& before) {
  const auto beyond = [&](const ProcessResources& current) {
    ProcessResources left;
    std::set_difference(current.threadIds.begin(), current.threadIds.end(),
                        before.threadIds.begin(), before.threadIds.end(),
                        std::back_inserter(left.threadIds));
    left.threads = static_cast<int>(left.threadIds.size());
    left.descriptors = std::max(0, current.descriptors - before.descriptors);
    return left;
  };
  const auto deadline = std::chrono::steady_clock::now() + sim::kPatience;
  ProcessResources left = beyond(now());
  while (!(left == ProcessResources{}) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    left = beyond(now());
  }
  return left;
}

std::optional<size_t> exactHeapInUse() {
  // ThreadSanitizer's count now and then misses the allocation or release of a large block that
  // meets the exit of another thread, and from then on is off by the whole block.
  if (__tsan_init) return std::nullopt;
  return sanitizerHeapCount();
}

std::optional<size_t> heapInUse() {
  if (__tsan_init) return std::nullopt;
  if (const std::optional<size_t> count = sanitizerHeapCount()) return count;
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

std::ostream& operator<<(std::ostream& out, const ProcessResources& resources) {
  return out << resources.threads << " threads and " << resources.descriptors << " descriptors";
}
