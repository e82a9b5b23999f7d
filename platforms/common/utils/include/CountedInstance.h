#pragma once

#include <atomic>
#include <utility>

// The one instance of a class that lives from its first reference to its last. `Policy` says what
// the class does besides counting:
//
//   static T* create();              builds the instance for the first reference, or returns null
//                                    when it cannot: then no reference is taken
//   static void destroy(T*);         destroys it with the last
//   static void acquiring(int count) and releasing(int count): told the count before the change
//
// A release without a reference changes nothing, so one too many cannot leave an instance that no
// later release destroys.
//
// Not thread-safe: each class creates and releases on one thread at a time, which its header
// names. get() may be called on any thread while the instance exists.
template <class T, class Policy>
class CountedInstance {
 public:
  // Null when the instance could not be built.
  static T* acquire() {
    Policy::acquiring(sCount);
    if (sCount == 0) sInstance = Policy::create();
    if (sInstance) ++sCount;
    return sInstance;
  }

  static void release() {
    Policy::releasing(sCount);
    if (sCount == 0 || --sCount > 0) return;
    Policy::destroy(sInstance.exchange(nullptr));
  }

  static T* get() { return sInstance; }

 private:
  static inline std::atomic<T*> sInstance = nullptr;
  static inline int sCount = 0;
};

// The parts of a policy that destroy with `delete` and log nothing. A class derives its policy
// from it as a member, so that the policy's create() may call the private constructor.
template <class T>
struct PlainCounting {
  static void destroy(T* instance) { delete instance; }
  static void acquiring(int /*count*/) {}
  static void releasing(int /*count*/) {}
};

// Holds one reference on T's counted instance, taken by T::createInstance() and given back by
// T::releaseInstance() when the holder goes or is reset. It holds none where the instance could not
// be built.
template <class T>
class CountedRef {
 public:
  CountedRef() = default;
  [[nodiscard]] static CountedRef take() { return CountedRef(T::createInstance()); }

  CountedRef(CountedRef&& other) noexcept : mInstance(std::exchange(other.mInstance, nullptr)) {}
  CountedRef& operator=(CountedRef&& other) noexcept {
    if (this != &other) {
      reset();
      mInstance = std::exchange(other.mInstance, nullptr);
    }
    return *this;
  }
  CountedRef(const CountedRef&) = delete;
  CountedRef& operator=(const CountedRef&) = delete;
  ~CountedRef() { reset(); }

  void reset() {
    if (std::exchange(mInstance, nullptr)) T::releaseInstance();
  }

  T* get() const { return mInstance; }
  T* operator->() const { return mInstance; }
  T& operator*() const { return *mInstance; }
  explicit operator bool() const { return mInstance != nullptr; }

 private:
  explicit CountedRef(T* instance) : mInstance(instance) {}

  T* mInstance = nullptr;
};
