#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

// How long to wait for something that is expected to happen. Only a failing run waits this long.
inline constexpr std::chrono::seconds kPatience{20};

// A value that threads share and can wait on.
template <class T>
class Monitor {
 public:
  Monitor() = default;
  explicit Monitor(T value) : mValue(std::move(value)) {}

  // Calls change(T&) under the lock and wakes the waiters.
  template <class Change>
  auto update(Change change) {
    const std::lock_guard lock(mMutex);
    mChanged.notify_all();
    return change(mValue);
  }

  // Calls look(const T&) under the lock.
  template <class Look>
  auto read(Look look) const {
    const std::lock_guard lock(mMutex);
    return look(mValue);
  }

  void set(T value) {
    update([&](T& current) { current = std::move(value); });
  }

  T get() const {
    return read([](const T& value) { return value; });
  }

  // Returns whether holds(const T&) came true in time.
  template <class Predicate>
  [[nodiscard]] bool waitUntil(Predicate holds,
                               std::chrono::milliseconds patience = kPatience) const {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, patience, [&] { return holds(mValue); });
  }

  [[nodiscard]] bool waitFor(const T& expected) const {
    return waitUntil([&](const T& value) { return value == expected; });
  }

 private:
  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  T mValue{};
};

// Things that happened on some thread, in order, for another thread to wait for.
template <class T>
class Recorder : public Monitor<std::vector<T>> {
 public:
  void add(T entry) {
    this->update([&](std::vector<T>& entries) { entries.push_back(std::move(entry)); });
  }

  // Waits for at least `count` entries; returns all that there are, and forgets them.
  std::vector<T> take(size_t count = 0) {
    (void)this->waitUntil([&](const std::vector<T>& entries) { return entries.size() >= count; });
    return this->update([](std::vector<T>& entries) { return std::exchange(entries, {}); });
  }

  // Waits for the oldest entry and removes it; nothing when none came in time. A wait also ends
  // once gaveUp() holds, if whoever makes it hold then calls update().
  template <class GaveUp>
  std::optional<T> next(GaveUp gaveUp) {
    (void)this->waitUntil(
        [&](const std::vector<T>& entries) { return !entries.empty() || gaveUp(); });
    return this->update([](std::vector<T>& entries) -> std::optional<T> {
      if (entries.empty()) return std::nullopt;
      T oldest = std::move(entries.front());
      entries.erase(entries.begin());
      return oldest;
    });
  }
  std::optional<T> next() {
    return next([] { return false; });
  }
};

}  // namespace sim
