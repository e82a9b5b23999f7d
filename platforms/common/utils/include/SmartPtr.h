#pragma once

#include <cstdint>
#include <utility>

#include "PlatformMutex.h"

// Shares the ownership of one object; the last holder deletes it.
//
// Different holders of one object may be copied and released on different threads. A single holder
// is no more thread-safe than a plain pointer.
template <class T>
class SmartPtr {
 public:
  SmartPtr() : SmartPtr(nullptr) {}
  explicit SmartPtr(T* pointee) : mBlock(new RefCountBlock), mPointee(pointee) {}

  SmartPtr(const SmartPtr& other) : mBlock(other.mBlock), mPointee(other.mPointee) {
    ScopedLock lock(mBlock->mutex);
    ++mBlock->count;
  }

  SmartPtr& operator=(SmartPtr other) {
    std::swap(mBlock, other.mBlock);
    std::swap(mPointee, other.mPointee);
    return *this;
  }

  virtual ~SmartPtr() {
    if (!release()) return;
    delete mPointee;
    delete mBlock;
  }

  T* get() const { return mPointee; }
  T* operator->() const { return mPointee; }

 private:
  struct RefCountBlock {
    PlatformMutex mutex{lock_order::kReferenceCount};
    uint32_t count GUARDED_BY(mutex) = 1;
  };

  // Returns whether this was the last holder.
  bool release() {
    ScopedLock lock(mBlock->mutex);
    return --mBlock->count == 0;
  }

  RefCountBlock* mBlock;
  T* mPointee;
};
