#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Room for a frame, with more room in front of it, so that a message's headers can be written
// before the frame without moving it. Not thread-safe.
class TMFbBuffer {
 public:
  // What the frame holds at first. Pages that are left as they are cost nothing until used.
  enum class Fill { kZeros, kNothing };

  // Keeps the buffer when it has that capacity already. False, and empty, when memory is short.
  bool resize(size_t capacity, Fill fill);
  void release() { *this = {}; }

  uint8_t* data() const { return mStorage.get() + mHeaderRoom; }
  size_t capacity() const { return mCapacity; }
  size_t headerRoom() const { return mHeaderRoom; }

  // The place `headerBytes` before data(). Should the room there have to grow, the first
  // `keepBytes` of the frame move with data(). Null when memory is short.
  uint8_t* front(size_t headerBytes, size_t keepBytes);

 private:
  bool allocate(size_t room, size_t capacity, Fill fill);

  std::unique_ptr<uint8_t[]> mStorage;
  size_t mHeaderRoom = 0;  // bytes before data()
  size_t mCapacity = 0;
  Fill mFill = Fill::kNothing;
};
