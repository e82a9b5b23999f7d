#include "ProcessResources.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "Monitor.h"

// The sanitizers' allocator interface, declared here since GCC ships no header for it. Weak, so
// that a build without a sanitizer's runtime finds them null and counts no heap of its own.
extern "C" {
__attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();
__attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void* block);
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocation)(const volatile void* block, size_t size),
    void (*onRelease)(const volatile void* block));
}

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

// The bytes of the blocks handed out and not yet taken back, as the runtime announces each one.
// ThreadSanitizer's own count now and then misses a large block that is handed out or taken back as
// another thread exits, and is off by the whole block from then on. Relaxed, so that the count
// orders no thread after another and hides no race from the detector.
//
// ThreadSanitizer announces a block of the aligned C allocators (posix_memalign, aligned_alloc,
// memalign) only as it is taken back, so that a leak of one would go unseen; neither the library
// nor the simulator calls them.
std::atomic<int64_t> gHeapBytes{0};

void countBlock(const volatile void* block, int64_t sign) {
  if (!block) return;
  gHeapBytes.fetch_add(sign * static_cast<int64_t>(__sanitizer_get_allocated_size(block)),
                       std::memory_order_relaxed);
}

void countAllocation(const volatile void* block, size_t) { countBlock(block, 1); }
void countRelease(const volatile void* block) { countBlock(block, -1); }

// From before main, so that nearly every block released was counted as it was handed out; those
// from before it are in the runtime's count at the start.
bool startCounting() {
  if (!__sanitizer_install_malloc_and_free_hooks) return false;
  gHeapBytes = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
  return __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease) != 0;
}

const bool gCounting = startCounting();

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
  if (!gCounting) return std::nullopt;
  return static_cast<size_t>(gHeapBytes.load(std::memory_order_relaxed));
}

size_t heapInUse() {
  if (const std::optional<size_t> count = exactHeapInUse()) return *count;
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

std::ostream& operator<<(std::ostream& out, const ProcessResources& resources) {
  return out << resources.threads << " threads and " << resources.descriptors << " descriptors";
}
