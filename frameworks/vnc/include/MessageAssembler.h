#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ByteReader.h"

// Collects one message from however many chunks it arrives in. Not thread-safe.
class MessageAssembler {
 public:
  // Takes bytes from `chunk` until `length` are held or it runs out. False without the memory.
  bool fillTo(size_t length, ByteReader& chunk);
  // Makes way for the next message.
  void clear();

  const uint8_t* data() const { return mBytes.get(); }
  uint32_t size() const { return mPrevMsgLength; }

 private:
  // Holds every everyday message; a larger buffer is given back after use.
  static constexpr size_t kUsualCapacity = 512;

  bool reserve(size_t capacity);

  std::unique_ptr<uint8_t[]> mBytes;
  size_t mCapacity = 0;
  uint32_t mPrevMsgLength = 0;
};
